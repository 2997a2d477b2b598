// What the follow-trade list reads of the service's follow trades and statistics, and the texts of
// its rows, its statistics line and its journal lines, apart from any widget.
#pragma once

#include "widgets/terminal/records/terminal_records.h"

#include <QColor>

#include <optional>

namespace FollowRecords {

// The trades of a list answer that succeeded, newest first by `fired_at`, else `created_at` (as
// text); none when the answer did not succeed.
std::optional<Json> tradesOf(const Json &answer);

QString tradeId(const Json &trade);
QString symbol(const Json &trade);
QString side(const Json &trade);   // "buy" when missing
QString status(const Json &trade); // "open" when missing
// The side's word: t("buy") for a buy, else t("sell").
QString sideWord(const Json &trade, const Translate &t);

// "EURUSD Buy 0.10 @1.0845 · Slippage -0.0001 · Demo"
QString title(const Json &trade, const Translate &t);
// "2024-03-05 18:00 · Closed · -12.50": the time in the account's zone, `offsetHours` east of UTC
// (a text that does not parse cut to 16 characters), and the status's word.
QString subtitle(const Json &trade, int offsetHours, const Translate &t);
// The status's label key, or the status itself.
QString _statusFollowLabel(const QString &status);
// Grey for "closed", orange for any other status.
QColor statusColour(const QString &status);

// The statistics line; "" for an empty map.
QString statsLine(const Json &stats, const Translate &t);

// The blocked reason's label key; "" for a reason outside the table.
QString _followBlockedReasonLabel(const QString &reason);
// The journal line of a "signal_blocked" event; none without a symbol.
std::optional<QString> blockedLine(const Json &event, const Translate &t);

// The close confirmation's text: symbol, the side's word and lot as received ("-" for a missing
// one).
QString closeQuestion(const Json &trade, const Translate &t);

} // namespace FollowRecords
