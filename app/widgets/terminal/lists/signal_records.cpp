/*
 * Reads the facts of a signal from the service's map and turns them into what the lists show: ids,
 * names, status words, times, stars and notes. The functions keep no state and take the signal as
 * an argument, so they can be called in any order. Defaults are set here, "buy" for the side and
 * "active" for the status, so that callers need not repeat them. It also settles how a
 * subscription change shows in a signal and whether the service's answer means that it is done.
 */
#include "widgets/terminal/lists/signal_records.h"

#include "base/line_text.h"
#include "services/trade/trade_api_service.h"
#include "widgets/terminal/lists/envelope_text.h"

#include <QHash>

#include <cmath>

namespace SignalRecords {

namespace {

using ServiceFields::member;

QString textOf(const Json &map, const char *key, const QString &fallback = {})
{
    return ServiceFields::text(map, key, fallback);
}

bool isTrue(const Json &map, const char *key)
{
    // Only a JSON true counts; the number 1 or the text "true" does not.
    const Json *value = member(map, key);
    return value && *value == true;
}

} // namespace

QString signalId(const Json &signal)
{
    return firstText(signal, {"id", "provider_id"});
}

QString providerId(const Json &signal)
{
    return textOf(signal, "provider_id");
}

QString symbol(const Json &signal)
{
    return textOf(signal, "symbol");
}

QString side(const Json &signal)
{
    return textOf(signal, "side", QStringLiteral("buy"));
}

bool isBuy(const Json &signal)
{
    return side(signal) == QLatin1String("buy");
}

std::optional<double> number(const Json &signal, const char *key)
{
    return ServiceFields::number(signal, key);
}

QString status(const Json &signal)
{
    return textOf(signal, "status", QStringLiteral("active"));
}

QString statusWord(const Json &signal, const Translate &t)
{
    // Both spellings of cancelled lead to one wording, and case is ignored, so "Expired" is found
    // too. A status outside the table is shown in the service's own words, cut to fit.
    static const std::pair<const char *, const char *> words[] = {
        {"active", "signal_status_active"},
        {"expired", "signal_status_expired"},
        {"closed", "follow_status_closed"},
        {"cancelled", "cancelled"},
        {"canceled", "cancelled"}};
    const QString state = status(signal);
    for (const auto &[name, key] : words)
        if (state.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return t(QString::fromLatin1(key));
    return LineText::cut(state);
}

QString timeText(const Json &signal, int offsetHours)
{
    const QString text = firstText(signal, {"published_at", "created_at"});
    // A time that cannot be parsed is shown by its first 16 characters, the length of "yyyy-MM-dd
    // HH:mm".
    return shownServiceTime(text, offsetHours, QStringLiteral("yyyy-MM-dd HH:mm"))
        .value_or(text.left(16));
}

QString providerName(const Json &signal)
{
    return textOf(signal, "provider_name");
}

int strength(const Json &signal)
{
    const std::optional<double> value = number(signal, "strength");
    if (!value || *value < 0)
        return 0;
    // The limit is tested before the conversion, because a double too large for an int has no
    // defined result. Fractions are dropped: 3.7 gives 3.
    return *value >= 1000 ? 1000 : int(*value); // a wild value stays a row of stars
}

QString stars(int strength)
{
    if (strength <= 0)
        return {};
    // Hollow stars fill the row up to five: 3 gives three full and two hollow, 7 gives seven full
    // and none hollow. Without max the count would turn negative above five.
    return QString(strength, QChar(0x2605)) + QString(std::max(0, 5 - strength), QChar(0x2606));
}

bool countsSubscribed(const Json &signal)
{
    return isTrue(signal, "subscribed") || isTrue(signal, "followed");
}

Json toggled(Json signal, bool subscribed)
{
    if (!signal.is_object())
        return signal;
    signal["subscribed"] = subscribed;
    // countsSubscribed accepts either flag, so a "followed" left true would keep the signal
    // subscribed after it was switched off.
    signal["followed"] = false;
    return signal;
}

QString displayName(const Json &signal)
{
    for (const char *key : {"provider_name", "name"}) {
        const QString text = textOf(signal, key);
        if (!text.isEmpty())
            return text;
    }
    return providerId(signal);
}

QString noticeName(const Json &signal)
{
    // Unlike displayName, this passes over provider_name and falls back to the signal's id.
    const QString name = textOf(signal, "name");
    return name.isEmpty() ? signalId(signal) : name;
}

int _getPriceDigits(const QString &symbol)
{
    // Metals and oil match anywhere in the symbol, indices only as the whole name. The first match
    // wins: XAUJPY gives 2, US30 gives 1, USDJPY 3 and EURUSD 5.
    const QString upper = symbol.toUpper();
    for (const char *metal : {"XAU", "XAG", "USOIL", "UKOIL", "WTI"})
        if (upper.contains(QLatin1String(metal)))
            return 2;
    for (const char *index : {"US30", "NAS100", "SPX500", "GER40", "JP225"})
        if (upper == QLatin1String(index))
            return 1;
    return upper.contains(QLatin1String("JPY")) ? 3 : 5;
}

QString _localizedReason(const Json &signal, const QString &languageCode)
{
    static const QHash<QString, QString> keys{
        {"zh_CN", "reason"}, {"zh_TW", "reason_zh_tw"}, {"en", "reason_en"}, {"vi", "reason_vi"},
        {"id", "reason_id"}, {"ja", "reason_ja"},       {"ko", "reason_ko"}, {"ms", "reason_ms"},
        {"th", "reason_th"}, {"es", "reason_es"},       {"pt", "reason_pt"}, {"ar", "reason_ar"}};
    const QString key = keys.value(languageCode, QStringLiteral("reason"));
    const Json *value = member(signal, key.toUtf8().constData());
    if (value) {
        const QString text = JsonText::textOf(*value);
        // "--" stands for no text in this language and leads on to the plain "reason". An empty
        // text is returned as it is, and noteLine then turns to the analysis note.
        if (text != QLatin1String("--"))
            return text;
    }
    return textOf(signal, "reason");
}

QString noteLine(const Json &signal, const QString &languageCode)
{
    const QString reason = _localizedReason(signal, languageCode);
    return reason.isEmpty() ? textOf(signal, "analysis_note") : reason;
}

bool toggleDone(bool wasSubscribed, const Json &answer)
{
    if (TradeApiService::succeeded(answer))
        return true;
    // When unsubscribing, 404 means there is nothing left to remove, so the aim is reached; when
    // subscribing it remains a failure.
    return wasSubscribed && EnvelopeText::httpStatus(answer) == 404;
}

QString segmentLabel(const QString &label, int count)
{
    return count > 0 ? label + QStringLiteral(" (%1)").arg(count) : label;
}

} // namespace SignalRecords
