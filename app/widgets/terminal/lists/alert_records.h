// What the alerts tab reads of a price alert map of the service, the entries it hands to the
// alert checker, and its time text, decided apart from any widget.
#pragma once

#include "base/json.h"

#include <QString>

#include <optional>
#include <vector>

namespace AlertRecords {

// `symbol` as text, "" when missing.
QString symbol(const Json &alert);
// `target_price` as a number, or its text read as a decimal number; 0 when missing or unreadable.
double targetPrice(const Json &alert);
// `direction` as text; `fallback` when missing ("" for the list, "above" for the edit dialog).
QString direction(const Json &alert, const QString &fallback = {});
// `id` as an integer, or its text read as one; 0 when that fails. None when `id` is missing.
std::optional<qint64> alertId(const Json &alert);
// `created_at` as text, "" when missing.
QString createdAt(const Json &alert);

// One alert sync entry per alert, in list order: {"id" as received (left out when missing),
// "symbol" upper case, "target", "direction"}.
std::vector<Json> syncEntries(const Json &alerts);

// "2024-03-05 14:07" in the account's zone, `offsetHours` east of UTC (the service's times are
// UTC, also those written without a zone); "-" for an empty text; an unparsable one unchanged up
// to 16 characters.
QString _formatAlertTime(const QString &text, int offsetHours);

// The target price with the symbol's digits of the built-in table (5 for any other symbol).
QString priceText(const Json &alert);
// The price field's start in the edit dialog: the shortest text, whole numbers with ".0".
QString editPriceText(double price);
// A trimmed decimal number ("1.5", "-2", ".5"); none for anything else ("1,5", "", "abc").
std::optional<double> parsePriceText(const QString &text);

// The alert of `alerts` whose id is `id`; -1 when none is.
int indexOfId(const Json &alerts, qint64 id);

} // namespace AlertRecords
