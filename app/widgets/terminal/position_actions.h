// The rules behind the position and pending-order actions and their dialogs, apart from any
// widget: reading the position map the dialogs receive, the close dialog's decision, the
// stop-loss and take-profit input, the trailing stop, the pending-order edit and its request
// body, and the reading of the service's answers.
#pragma once

#include "base/json.h"
#include "widgets/terminal/records/terminal_records.h"

#include <QString>

#include <optional>

// ---- Answers of the trade client ----
namespace ActionAnswers {

// "error", else "message", else t("unknown_status").
QString reasonOf(const Json &envelope, const Translate &t);
// "error", else "".
QString errorTextOf(const Json &envelope);

} // namespace ActionAnswers

// ---- The position map of `Position::toMap` as the dialogs read it ----
namespace PositionMap {

// The value as text (a number as its plain number text), `fallback` when missing or null.
QString get(const Json &map, const char *key, const QString &fallback = QStringLiteral("-"));
// A price as a number in the digits of the map's "symbol"; else as `get` gives it.
QString priceText(const Json &map, const char *key, const QString &fallback);
// "lots" as a number, a text read as a decimal number, else 0.
double maxLots(const Json &map);
// "lots" as the lots text when it is a number; else as `get` gives it.
QString lotsText(const Json &map, const QString &fallback);
// "type", lower-cased, is "buy".
bool isBuy(const Json &map);
// "+" for zero and above and two decimals when "profit" is a number; else its text or "0.00".
QString profitText(const Json &map);
// The profit text without its "+" reads as zero or above (a text that does not read counts as 0).
bool profitRises(const QString &profitText);
// A level prefilled in the stop-loss and take-profit fields: its plain number text above 0,
// else empty (also for a missing key or a text that does not read).
QString levelText(const Json &map, const char *key);

} // namespace PositionMap

// ---- Close-position dialog ----
struct CloseDecision {
    enum Kind {
        Full,    // the lots are within 0.0001 of the position's
        Partial, // fewer lots than the position holds
        Invalid, // no finite number above 0: "enter_valid_lots"
        Exceeds, // more than the position holds: "exceeds_position_lots"
    };
    Kind kind;
    double lots = 0;
};
CloseDecision decideClose(const QString &lotsText, double maxLots);

// ---- Stop-loss and take-profit dialog ----
struct LevelInput {
    std::optional<double> stopLoss;   // none: the field was empty and is not sent
    std::optional<double> takeProfit; // likewise
    QString errorKey;                 // "enter_sl_or_tp" or "invalid_price"; "" when valid
};
LevelInput readLevels(const QString &stopLossText, const QString &takeProfitText);

// ---- Trailing stop ----
// The distance typed: a whole number with an optional sign, 50 for any other text.
int trailingPoints(const QString &text);
// The stop loss `points` points behind `currentPrice` (below for a "buy", above otherwise), in
// the symbol's decimals, so the service receives the price the user can see.
double trailingStopLoss(const QString &type, double currentPrice, int points, int digits);

// ---- Pending-order edit (cancel, then create) ----
struct PendingEdit {
    QString orderNo;
    QString apiOrderId;
    QString symbol;
    QString side;      // "buy" when the type's part before the first "_" is "buy", else "sell"
    QString orderType; // what follows the side ("limit", "stop_limit")
    double lots = 0, price = 0, stopLoss = 0, takeProfit = 0;
    double stopPrice = 0; // a stop-limit's trigger, kept as it is; 0 for none
    QString timeInForce;  // the old order's: "day", "week", the service's own word, or ""

    static PendingEdit fromRow(const Json &row);
};
// What the edit dialog's fields hold: prefilled from the row, read when it is confirmed.
struct PendingEditTexts {
    QString price, stopLoss, takeProfit;

    // The price as plain number text, each level only when above 0.
    static PendingEditTexts of(const PendingEdit &edit);
};
struct PendingEditValues {
    double price = 0;
    double stopLoss = 0; // 0: none
    double takeProfit = 0;
};
// None when the price is not a finite number above 0; a level that is empty or does not read is 0.
std::optional<PendingEditValues> readPendingEdit(const PendingEditTexts &texts);
// The create-order body of the new order: the old order's time in force (so that a day order
// still ends with its day) and stop price (without which a stop-limit order is refused), no
// leverage.
Json pendingOrderBody(const PendingEdit &edit, const PendingEditValues &values,
                      std::optional<qint64> userId, const QString &accountType);
// What the notice and the journal say when the new order was not placed after the old one was
// cancelled: the order's number and symbol, then that it is gone and was not replaced.
QString cancelledNotReplacedText(const PendingEdit &edit, const Translate &t);
