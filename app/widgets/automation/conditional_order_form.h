// What the conditional-order editor holds and decides: the field values taken from an order, the
// checks of its emphasised button as one function, the labels and colours of the tab's rows and
// the rule that keeps the service's copy and the terminal's alike. No widget.
#pragma once

#include "services/automation/conditional_order.h"

#include <QColor>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

// The editor's fields of one order.
struct CoEditorFields {
    TriggerKind kind = TriggerKind::priceCross;
    QString symbol;
    QString target, lots, fast, slow, limitPrice, sl, tp, note;
    QString side, direction, crossDirection, orderType;
    bool daily = false; // time mode "daily", else "once"
    QDateTime onceAt;   // local
    int dailyHour = 9;
    int dailyMinute = 0;

    // The first values of the editor for `order`; `now` places a missing one-time value.
    static CoEditorFields of(const ConditionalOrder &order, const QDateTime &now);
};

// Trimmed, read as a decimal number (no comma); none when it does not read or is not a number.
std::optional<double> coParse(const QString &text);
// "co" + the epoch milliseconds in base 36 + `random` (0 to 9998) in decimal.
QString coNewId(qint64 epochMs, int random);
QString coNewId();

// The checks of the emphasised button, in order: none when they all pass, else the key of the
// first failure. `working` takes the values checked before it, so a failure keeps them.
std::optional<QString> coApplyFields(ConditionalOrder &working, const CoEditorFields &fields,
                                     bool isNew, const QDateTime &now,
                                     const std::function<QString()> &newId = {});

// The service holds this order and takes from an edit only target, lots, stop loss and take
// profit: the editor keeps its other order fields as they are.
bool coHeldByService(const ConditionalOrder &order);

QString coStatusLabel(TriggerStatus status); // the localisation key
QColor coStatusColor(TriggerStatus status);
QString coKindKey(TriggerKind kind);
// "XAUUSD Bid>=2000.00 → Buy", "EURUSD MA5↑ MA20 → Sell", "Daily 09:30 → Buy XAUUSD": what the
// order waits for and what it does, in the language of `t`; right to left, the arrow points the
// way the line reads.
QString coLabelLine(const ConditionalOrder &order, const std::function<QString(QString)> &t,
                    bool rightToLeft = false);
// "Price · 0.05 lots · Armed · 03-14 09:30 · error · note"; `t` translates keys.
QString coDetailLine(const ConditionalOrder &order, const std::function<QString(QString)> &t);

// The engine's change hook is called in bursts: one rebuild at once, then none for 300 ms, and
// one more at the end of that time when a call came within it, so the last change always shows.
class RefreshPacer {
public:
    static constexpr qint64 gapMs = 300;
    // Answers true when the caller rebuilds now; else, when a rebuild is due later, how long
    // from `nowMs` until it (`later`).
    bool admit(qint64 nowMs, qint64 *later);
    // The trailing rebuild ran at `nowMs`.
    void ran(qint64 nowMs) { _last = nowMs; }

private:
    std::optional<qint64> _last;
};
