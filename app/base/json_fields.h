// Typed reads of one member of a JSON object from the service: absent and null answer none, a
// value of another type throws JsonFieldError, whose text names the key and never the value.
#pragma once

#include "base/json.h"

#include <QString>

#include <optional>
#include <stdexcept>

class JsonFieldError : public std::runtime_error {
public:
    explicit JsonFieldError(const std::string &key)
        : std::runtime_error("unexpected type of " + key)
    {
    }
};

namespace JsonFields {

// The member itself, or nullptr when `object` is no object or lacks it.
const Json *find(const Json &object, const char *key);

std::optional<QString> text(const Json &object, const char *key);
// A number or a text of the service's identifiers ("A-1001", 1001): both read as text.
std::optional<QString> textOrNumber(const Json &object, const char *key);
std::optional<qint64> integer(const Json &object, const char *key);
std::optional<bool> boolean(const Json &object, const char *key);
// An object member, or none (a member of another type throws).
std::optional<Json> object(const Json &object, const char *key);

// A number from a file or an answer as an int within [lowest, highest]: the fraction is dropped and
// a value past either end (1e30, an infinity) stops there, so the conversion is always defined. NaN
// gives `lowest`.
int boundedInt(double value, int lowest, int highest);

} // namespace JsonFields
