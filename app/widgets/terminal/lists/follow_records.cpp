/*
 * Turns the service's answers into a sorted list of trades, and trades, statistics and events into
 * the texts shown for them. `tradesOf()` comes first and yields maps; the other functions then
 * read one map at a time, with a fallback for what is missing. Nothing is kept between calls, and
 * the words come from the `t` passed in, so a text is made anew in whatever language `t` gives.
 */
#include "widgets/terminal/lists/follow_records.h"

#include "services/trade/lots_text.h"
#include "services/trade/trade_api_service.h"
#include "widgets/terminal/lists/envelope_text.h"

#include "base/line_text.h"

#include <algorithm>
#include <cmath>

namespace FollowRecords {

namespace {

using ServiceFields::member;
using ServiceFields::number;

QString textOf(const Json &map, const char *key, const QString &fallback = {})
{
    return ServiceFields::text(map, key, fallback);
}

// The first key that is present and not null decides, even when its value is no number. With `lot`
// "abc" and `quantity` 2 the result is 0, not 2.
double firstNumber(const Json &map, std::initializer_list<const char *> keys)
{
    for (const char *key : keys)
        if (member(map, key))
            return number(map, key).value_or(0);
    return 0;
}

// Both the order of the list and the time in `subtitle()` come from this text, so the two agree.
QString sortKey(const Json &trade)
{
    return firstText(trade, {"fired_at", "created_at"});
}

} // namespace

std::optional<Json> tradesOf(const Json &answer)
{
    // No value stands for a failed answer and an empty array for a good one without trades; the
    // tab shows a different message for each.
    if (!TradeApiService::succeeded(answer))
        return std::nullopt;
    Json items = Json::array();
    const Json *data = member(answer, "data");
    // `data` may be the array itself or a map that holds it under one of three names, of which the
    // first that is not null is taken. Any other shape leaves an empty result, not a failure.
    const Json *list = nullptr;
    if (data && data->is_array())
        list = data;
    else if (data && data->is_object())
        for (const char *key : {"items", "trades", "list"})
            if ((list = member(*data, key)))
                break;
    if (list && list->is_array())
        for (const Json &item : *list)
            if (item.is_object())
                items.push_back(item);
    // The times are compared as text, which is the order of time only while they share one layout,
    // as "2024-03-05" and "2024-03-04" do. Trades with equal times keep the service's order.
    std::stable_sort(items.begin(), items.end(),
                     [](const Json &a, const Json &b) { return sortKey(a) > sortKey(b); });
    return items;
}

QString tradeId(const Json &trade)
{
    return textOf(trade, "id");
}

QString symbol(const Json &trade)
{
    return textOf(trade, "symbol");
}

QString side(const Json &trade)
{
    return textOf(trade, "side", QStringLiteral("buy"));
}

QString status(const Json &trade)
{
    return textOf(trade, "status", QStringLiteral("open"));
}

QString sideWord(const Json &trade, const Translate &t)
{
    return t(side(trade) == QLatin1String("buy") ? QStringLiteral("buy") : QStringLiteral("sell"));
}

QString title(const Json &trade, const Translate &t)
{
    const double lot = firstNumber(trade, {"lot", "quantity"});
    // The price the trade was filled at goes before the entry price; with neither, the price is 0.
    const double price = firstNumber(trade, {"filled_price", "entry_price"});
    QString text = symbol(trade) + QLatin1Char(' ') + sideWord(trade, t) + QLatin1Char(' ') +
                   Lots::text(lot) + QStringLiteral(" @") + TerminalNumbers::plain(price);
    const double slippage = number(trade, "slippage").value_or(0);
    // A residue such as 1e-9 counts as no slippage, while -0.0001 is shown. A missing slippage
    // reads as 0 and adds nothing.
    if (std::fabs(slippage) > 1e-7)
        text += QStringLiteral(" · ") + t(QStringLiteral("follow_slippage")) + QLatin1Char(' ') +
                QString::number(slippage, 'f', 4);
    const QString account = textOf(trade, "account_type");
    if (account == QLatin1String("simulated"))
        text += QStringLiteral(" · ") + t(QStringLiteral("follow_acct_sim"));
    else if (account == QLatin1String("real"))
        text += QStringLiteral(" · ") + t(QStringLiteral("follow_acct_real"));
    return text;
}

QString subtitle(const Json &trade, int offsetHours, const Translate &t)
{
    const QString state = status(trade);
    const QString time = sortKey(trade);
    QString text = shownServiceTime(time, offsetHours, QStringLiteral("yyyy-MM-dd HH:mm"))
                       .value_or(time.left(16)) +
                   QStringLiteral(" · ") + t(_statusFollowLabel(state));
    const std::optional<double> profit = number(trade, "profit");
    // The test is for a value, not for a non-zero one, so a closed trade that broke even still
    // shows its 0.
    if (state == QLatin1String("closed") && profit)
        text += QStringLiteral(" · ") + TerminalNumbers::signedFixed(*profit);
    return text;
}

QString _statusFollowLabel(const QString &status)
{
    if (status == QLatin1String("open"))
        return QStringLiteral("follow_status_open");
    if (status == QLatin1String("closed"))
        return QStringLiteral("follow_status_closed");
    if (status == QLatin1String("failed"))
        return QStringLiteral("follow_status_failed");
    if (status == QLatin1String("pending"))
        return QStringLiteral("waiting_status");
    // The callers pass the result through `t()`, so an unknown status is looked up like a key.
    return status;
}

QColor statusColour(const QString &status)
{
    return status == QLatin1String("closed") ? QColor(Qt::gray) : QColor::fromRgba(0xFFFFA500);
}

QString statsLine(const Json &stats, const Translate &t)
{
    if (!stats.is_object() || stats.empty())
        return {};
    // The counts stay text, so 12 and "12" read the same, and a missing one reads "0".
    const auto shown = [&](const char *key) {
        const Json *value = member(stats, key);
        return value ? JsonText::textOf(*value) : QStringLiteral("0");
    };
    const auto part = [&](const char *key, const QString &value) {
        return t(QLatin1String(key)) + QStringLiteral(": ") + value;
    };
    // The win rate is printed without scaling: 62.5 gives "62.5%". It and the profit go through
    // `number()`, so a value that is no number shows as 0.
    const QString line = part("follow_stat_total", shown("total")) + QStringLiteral(" · ") +
                         part("follow_stat_open", shown("open")) + QStringLiteral(" · ") +
                         part("follow_stat_closed", shown("closed")) + QStringLiteral(" · ") +
                         part("follow_stat_win_rate",
                              QString::number(number(stats, "win_rate").value_or(0), 'f', 1)) +
                         QStringLiteral("% · ") +
                         part("follow_stat_profit",
                              QString::number(number(stats, "total_profit").value_or(0), 'f', 2));
    return LineText::cut(line); // the counts come as the service wrote them
}

QString _followBlockedReasonLabel(const QString &reason)
{
    // "blocked_max_lot" becomes "follow_blocked_max_lot". For a reason not listed here the empty
    // result makes `blockedLine()` show the event's `detail` instead.
    for (const char *known : {"blocked_max_lot", "blocked_max_amount", "blocked_daily_limit",
                              "blocked_insufficient_margin"})
        if (reason == QLatin1String(known))
            return QStringLiteral("follow_") + reason;
    return {};
}

std::optional<QString> blockedLine(const Json &event, const Translate &t)
{
    const QString eventSymbol = textOf(event, "symbol");
    if (eventSymbol.isEmpty())
        return std::nullopt;
    const QString label = _followBlockedReasonLabel(textOf(event, "reason"));
    // The symbol and the detail come from the service and go through `LineText::cut()`; the
    // translated words do not.
    return t(QStringLiteral("follow_blocked_log")) + QStringLiteral(": ") +
           LineText::cut(eventSymbol) + QLatin1Char(' ') +
           (label.isEmpty() ? LineText::cut(textOf(event, "detail")) : t(label));
}

QString closeQuestion(const Json &trade, const Translate &t)
{
    // Read here with an empty fallback and not through `side()`, whose default "buy" would make a
    // missing side look like a known one in a question the user has to confirm.
    const QString rawSide = textOf(trade, "side", QString());
    return LineText::cut(textOf(trade, "symbol", QStringLiteral("-"))) + QLatin1Char(' ') +
           (rawSide.isEmpty() ? QStringLiteral("-") : sideWord(trade, t)) + QLatin1Char(' ') +
           LineText::cut(textOf(trade, "lot", QStringLiteral("-")));
}

} // namespace FollowRecords
