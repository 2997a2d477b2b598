// Reading what the service answers in the terminal's lists: members of its maps, leniently, and
// the response envelopes with their success, HTTP status, texts and the failure notice made of
// them.
#pragma once

#include "widgets/terminal/records/terminal_records.h"

#include <optional>

namespace ServiceFields {

// The member `key` of a map; nullptr when missing, null or `map` is no map.
const Json *member(const Json &map, const char *key);
// Its text form; `fallback` when missing or null.
QString text(const Json &map, const char *key, const QString &fallback = {});
// A finite number, or a text that holds one; none otherwise.
std::optional<double> number(const Json &map, const char *key);

} // namespace ServiceFields

namespace EnvelopeText {

// `_http_status` as a whole number; none when missing.
std::optional<int> httpStatus(const Json &answer);
// The text form of `key`; "" when missing or null.
QString text(const Json &answer, const char *key);
// t(key) + ": " + the server's `message`, else t(fallbackKey).
QString failure(const Translate &t, const QString &key, const Json &answer,
                const QString &fallbackKey = QStringLiteral("unknown_status"));

} // namespace EnvelopeText
