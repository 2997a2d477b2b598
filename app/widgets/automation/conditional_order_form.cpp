/*
 * Turns a conditional order into editor text and back, and supplies the words and colours of its
 * row. CoEditorFields::of fills the fields, and after the user's changes coApplyFields checks them
 * and writes them into the working order, stopping at the first failed check with a localisation
 * key. An order that carries a service id takes a narrower path there: of its trigger, only a
 * price target is applied. RefreshPacer stands apart from this; it holds the time of the last
 * rebuild and decides from it whether another may run.
 */
#include "widgets/automation/conditional_order_form.h"

#include "base/app_globals.h"
#include "services/trade/lots_text.h"
#include "services/trade/zoln_symbols.h"
#include "ui/colors.h"
#include "widgets/automation/grid_labels.h"

#include <QRandomGenerator>

#include <cmath>

namespace {

QString decimalOrEmpty(const std::optional<double> &value)
{
    return value ? shortestDecimal(*value) : QString();
}

// Blank text, "5.5" and a number too large for int all give 0, which the period check in
// applyTrigger then rejects.
int wholeOrZero(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// The price trigger's target alone: all a service-held order takes of its trigger.
std::optional<QString> applyTarget(ConditionalOrder &w, const CoEditorFields &f)
{
    // This reads the kind of the order, not of the fields, so coApplyFields has to set `w.kind`
    // before it comes here through applyTrigger. A held order of another kind passes untouched and
    // can still take new lots, stop loss and take profit.
    if (w.kind != TriggerKind::priceCross)
        return std::nullopt;
    const double target = coParse(f.target).value_or(0);
    if (!(target > 0))
        return QStringLiteral("co_err_target");
    w.target = target;
    return std::nullopt;
}

// Writes only the values of the chosen kind; those of the other kinds stay in the order as they
// were. A failed check returns before any value of its kind is written.
std::optional<QString> applyTrigger(ConditionalOrder &w, const CoEditorFields &f,
                                    const QDateTime &now)
{
    switch (f.kind) {
    case TriggerKind::priceCross:
        if (auto key = applyTarget(w, f))
            return key;
        w.direction = f.direction;
        break;
    case TriggerKind::indicatorCross: {
        const int fast = wholeOrZero(f.fast);
        const int slow = wholeOrZero(f.slow);
        // Periods 5 and 20 pass; 20 and 20 fail, as do 0 and 20.
        if (fast < 1 || fast >= slow)
            return QStringLiteral("co_err_ma");
        w.fastPeriod = fast;
        w.slowPeriod = slow;
        w.crossDirection = f.crossDirection;
        break;
    }
    case TriggerKind::timeAt:
        if (!f.daily) {
            // Both sides are compared as moments, whatever their time zones; a time equal to `now`
            // passes.
            if (f.onceAt < now)
                return QStringLiteral("co_err_past");
            // Just one of the two time values stays set. CoEditorFields::of takes the presence of
            // dailyHHmm as the daily mode, so a leftover would reopen a one-time order as a daily
            // one.
            w.onceAtEpoch = f.onceAt.toSecsSinceEpoch();
            w.dailyHHmm.reset();
        } else {
            w.onceAtEpoch.reset();
            // Hour 9 and minute 5 give "09:05", the form CoEditorFields::of splits at the colon.
            w.dailyHHmm = twoDigits(f.dailyHour) + QLatin1Char(':') + twoDigits(f.dailyMinute);
        }
        break;
    }
    return std::nullopt;
}

} // namespace

CoEditorFields CoEditorFields::of(const ConditionalOrder &o, const QDateTime &now)
{
    CoEditorFields f;
    f.kind = o.kind;
    f.symbol = o.symbol;
    f.target = o.target > 0 ? shortestDecimal(o.target) : QString();
    f.lots = shortestDecimal(o.lots);
    f.fast = QString::number(o.fastPeriod);
    f.slow = QString::number(o.slowPeriod);
    f.limitPrice = decimalOrEmpty(o.limitPrice);
    f.sl = decimalOrEmpty(o.sl);
    f.tp = decimalOrEmpty(o.tp);
    f.note = o.note;
    f.side = o.side;
    f.direction = o.direction;
    f.crossDirection = o.crossDirection;
    f.orderType = o.orderType;
    f.daily = o.dailyHHmm.has_value();
    // With no stored moment the proposal lies 600 seconds, ten minutes, after `now`, so it is not
    // already past when the editor opens.
    f.onceAt = o.onceAtEpoch ? QDateTime::fromSecsSinceEpoch(*o.onceAtEpoch).toLocalTime()
                             : now.toLocalTime().addSecs(600);
    if (o.dailyHHmm) {
        // Text that is not two whole numbers in range, such as "24:00" or "9:30:15", leaves the
        // default 09:00. Reading a missing part is no overrun: value() then gives an empty string,
        // and toInt fails on it.
        const QStringList parts = o.dailyHHmm->split(QLatin1Char(':'));
        bool hourOk = false;
        bool minuteOk = false;
        const int hour = parts.value(0).toInt(&hourOk);
        const int minute = parts.value(1).toInt(&minuteOk);
        if (parts.size() == 2 && hourOk && minuteOk && hour >= 0 && hour < 24 && minute >= 0 &&
            minute < 60) {
            f.dailyHour = hour;
            f.dailyMinute = minute;
        }
    }
    return f;
}

std::optional<double> coParse(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || std::isnan(value))
        return std::nullopt;
    return value;
}

QString coNewId(qint64 epochMs, int random)
{
    // 36 milliseconds and random 7 give "co107", since 36 is "10" in base 36.
    return QStringLiteral("co") + QString::number(epochMs, 36) + QString::number(random);
}

QString coNewId()
{
    // bounded(9999) leaves out its upper end. Ids made within one millisecond differ only by this
    // draw.
    return coNewId(QDateTime::currentMSecsSinceEpoch(),
                   int(QRandomGenerator::global()->bounded(9999)));
}

std::optional<QString> coApplyFields(ConditionalOrder &w, const CoEditorFields &f, bool isNew,
                                     const QDateTime &now, const std::function<QString()> &newId)
{
    // What the service would not learn of stays as it is: its engine fires the order.
    const bool locked = !isNew && coHeldByService(w);
    // A held order keeps its symbol exactly as stored, without trimming or upper case.
    const QString symbol = locked ? w.symbol : f.symbol.trimmed().toUpper();
    if (symbol.isEmpty())
        return QStringLiteral("co_err_symbol");
    const double lots = coParse(f.lots).value_or(0);
    if (!(lots > 0))
        return QStringLiteral("co_err_lots");
    // This comes before the trigger step, which reads `w.kind`, and before the stop loss check,
    // which reads `w.side`.
    if (!locked) {
        w.kind = f.kind;
        w.symbol = symbol;
        w.side = f.side;
    }
    w.lots = lots;
    if (auto key = locked ? applyTarget(w, f) : applyTrigger(w, f, now))
        return key;
    if (!locked) {
        w.orderType = f.orderType;
        if (f.orderType == QLatin1String("limit")) {
            const std::optional<double> limit = coParse(f.limitPrice);
            if (!limit || !(*limit > 0))
                return QStringLiteral("co_err_limit");
            w.limitPrice = limit;
        } else {
            // A change from limit to another type drops the old price, so none stays behind in the
            // order.
            w.limitPrice.reset();
        }
    }
    const std::optional<double> sl = coParse(f.sl);
    const std::optional<double> tp = coParse(f.tp);
    // The two are compared only when both are given. For a buy, 1990 as stop loss and 2010 as take
    // profit pass; a sell needs them the other way round, and equal values fail for both sides.
    if (sl && tp) {
        const bool buy = w.side == QLatin1String("buy");
        if ((buy && !(*tp > *sl)) || (!buy && !(*tp < *sl)))
            return QStringLiteral("co_err_sltp");
    }
    w.sl = sl;
    w.tp = tp;
    w.note = f.note.trimmed();
    // Last, so a failed check uses up no id. An edited order keeps its id and status.
    if (isNew) {
        w.assignId(newId ? newId() : coNewId());
        w.status = TriggerStatus::armed;
    }
    return std::nullopt;
}

bool coHeldByService(const ConditionalOrder &order)
{
    // An id that is present but empty counts as not held.
    return order.cloudId.has_value() && !order.cloudId->isEmpty();
}

QString coStatusLabel(TriggerStatus status)
{
    switch (status) {
    case TriggerStatus::armed:
        return QStringLiteral("co_armed");
    case TriggerStatus::done:
        return QStringLiteral("co_done");
    case TriggerStatus::fired:
        return QStringLiteral("co_fired");
    case TriggerStatus::paused:
        return QStringLiteral("co_paused");
    case TriggerStatus::disabled:
        break;
    }
    return QStringLiteral("co_disabled");
}

QColor coStatusColor(TriggerStatus status)
{
    switch (status) {
    case TriggerStatus::armed:
        return Colors::rising();
    case TriggerStatus::done:
        return isDarkUi ? QColor::fromRgba(0xFF888888) : QColor::fromRgba(0xFF8A90A0);
    // Fired and paused share one colour; the status word in coDetailLine tells them apart.
    case TriggerStatus::fired:
    case TriggerStatus::paused:
        return Colors::warning;
    case TriggerStatus::disabled:
        break;
    }
    return Colors::falling();
}

QString coKindKey(TriggerKind kind)
{
    switch (kind) {
    case TriggerKind::priceCross:
        return QStringLiteral("co_kind_price");
    case TriggerKind::indicatorCross:
        return QStringLiteral("co_kind_indicator");
    case TriggerKind::timeAt:
        break;
    }
    return QStringLiteral("co_kind_time");
}

QString coLabelLine(const ConditionalOrder &o, const std::function<QString(QString)> &t,
                    bool rightToLeft)
{
    const QString arrow = rightToLeft ? QStringLiteral(" ← ") : QStringLiteral(" → ");
    const QString side =
        t(o.side == QLatin1String("sell") ? QStringLiteral("sell") : QStringLiteral("buy"));
    switch (o.kind) {
    case TriggerKind::priceCross:
        // The symbol is put in upper case only to look up its number of decimals; the line shows
        // it as stored.
        return o.symbol + QLatin1Char(' ') + t(QStringLiteral("bid")) +
               (o.direction == QLatin1String("above") ? QStringLiteral(">=")
                                                      : QStringLiteral("<=")) +
               QString::number(o.target, 'f', int(ZolnSymbols::digits(o.symbol.toUpper()))) +
               arrow + side;
    case TriggerKind::indicatorCross:
        return o.symbol + QStringLiteral(" MA") + QString::number(o.fastPeriod) +
               (o.crossDirection == QLatin1String("up") ? QStringLiteral("↑")
                                                        : QStringLiteral("↓")) +
               QStringLiteral(" MA") + QString::number(o.slowPeriod) + arrow + side;
    case TriggerKind::timeAt:
        break;
    }
    // A one-time order shows only the translated word, not its moment.
    const QString when = o.dailyHHmm
                             ? t(QStringLiteral("co_time_daily")) + QLatin1Char(' ') + *o.dailyHHmm
                             : t(QStringLiteral("co_time_once"));
    return when + arrow + side + QLatin1Char(' ') + o.symbol;
}

QString coDetailLine(const ConditionalOrder &o, const std::function<QString(QString)> &t)
{
    const QString dot = QStringLiteral(" · ");
    QString line = t(coKindKey(o.kind)) + dot + Lots::text(o.lots) +
                   t(QStringLiteral("co_lots_unit")) + dot + t(coStatusLabel(o.status));
    // Fired time, error and note each bring their own separator, so a missing one leaves no gap.
    if (o.firedEpoch)
        line += dot + QDateTime::fromSecsSinceEpoch(*o.firedEpoch)
                          .toLocalTime()
                          .toString(QStringLiteral("MM-dd HH:mm"));
    if (o.lastError)
        line += dot + *o.lastError;
    if (!o.note.isEmpty())
        line += dot + o.note;
    return line;
}

bool RefreshPacer::admit(qint64 nowMs, qint64 *later)
{
    // With the last rebuild at 1000, a call at 1120 is refused with `later` = 1000 + 300 - 1120 =
    // 180, and one at 1300 is admitted. A clock set back below `_last` also admits; otherwise
    // rebuilds would stall until it caught up.
    if (_last && nowMs - *_last < gapMs && nowMs >= *_last) {
        if (later)
            *later = *_last + gapMs - nowMs;
        return false;
    }
    // Admission already counts as the rebuild, so the caller has to run it when the answer is
    // true.
    _last = nowMs;
    return true;
}
