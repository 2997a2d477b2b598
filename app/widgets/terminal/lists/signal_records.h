// What a signal card reads of a signal map of the service, and what the subscribe toggle decides,
// apart from any widget.
#pragma once

#include "widgets/terminal/records/terminal_records.h"

#include <optional>

namespace SignalRecords {

// `id`, else `provider_id`, as text; "" when both are missing.
QString signalId(const Json &signal);
QString providerId(const Json &signal);
QString symbol(const Json &signal);
// `side` as text, "buy" when missing; only "buy" is a buy.
QString side(const Json &signal);
bool isBuy(const Json &signal);
// A number, or a text that holds one; none otherwise.
std::optional<double> number(const Json &signal, const char *key);
// `status`, "active" when missing.
QString status(const Json &signal);
// The status's word: of "active", "expired", "closed" and "cancelled"; another status as it came.
QString statusWord(const Json &signal, const Translate &t);
// `published_at`, else `created_at`, as "2024-03-05 14:07" in the account's zone (`offsetHours`
// east of UTC); a text that does not parse cut to 16 characters.
QString timeText(const Json &signal, int offsetHours);
QString providerName(const Json &signal);
// The whole number of `strength`, fraction dropped; 0 when absent.
int strength(const Json &signal);
// s filled stars and 5 - s empty ones (none when s >= 5); "" for s <= 0.
QString stars(int strength);
// `subscribed` or `followed` is true.
bool countsSubscribed(const Json &signal);
// The signal after a done toggle: `subscribed` is the new state, `followed` no longer counts.
Json toggled(Json signal, bool subscribed);
// `provider_name`, else `name`, else the provider id.
QString displayName(const Json &signal);
// `name`, else the signal id.
QString noticeName(const Json &signal);

// 2 for metals and oils, 1 for the five index names, 3 for a yen pair, else 5.
int _getPriceDigits(const QString &symbol);
// The reason in the language of `languageCode`, `reason` when that one is missing or "--".
QString _localizedReason(const Json &signal, const QString &languageCode);
// The card's third line: the localised reason, else `analysis_note`.
QString noteLine(const Json &signal, const QString &languageCode);

// Whether a toggle's answer counts as done: a real success, or a 404 for an unsubscribe (there is
// nothing left to end). A 404 never makes a subscription.
bool toggleDone(bool wasSubscribed, const Json &answer);

// The label of a segment button: the label, then " (n)" for a list of n > 0 entries.
QString segmentLabel(const QString &label, int count);

} // namespace SignalRecords
