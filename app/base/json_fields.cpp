/*
 * Reads typed members of a service answer. The typed readers go through find, which merges absent,
 * null and not-an-object into nullptr, and then check the type before converting, so a mismatch
 * surfaces as JsonFieldError rather than as the library's own exception. boundedInt stands apart
 * and narrows a plain double.
 */
#include "base/json_fields.h"

#include <cmath>

namespace JsonFields {

const Json *find(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    // Points into `object`: it dangles once that value is destroyed or changed.
    return &*it;
}

std::optional<QString> text(const Json &object, const char *key)
{
    const Json *value = find(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw JsonFieldError(key);
    return JsonText::fromStd(value->get<std::string>());
}

std::optional<QString> textOrNumber(const Json &object, const char *key)
{
    const Json *value = find(object, key);
    if (!value)
        return std::nullopt;
    // Only whole numbers turn into text: 1001 gives "1001", while 10.5 falls through to text() and
    // throws.
    if (value->is_number_integer())
        return JsonText::textOf(*value);
    return text(object, key);
}

std::optional<qint64> integer(const Json &object, const char *key)
{
    const Json *value = find(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_number_integer())
        throw JsonFieldError(key);
    return value->get<qint64>();
}

std::optional<bool> boolean(const Json &object, const char *key)
{
    const Json *value = find(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_boolean())
        throw JsonFieldError(key);
    return value->get<bool>();
}

std::optional<Json> object(const Json &object, const char *key)
{
    const Json *value = find(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_object())
        throw JsonFieldError(key);
    return *value;
}

int boundedInt(double value, int lowest, int highest)
{
    // Compared as doubles first: converting a value outside int's range is undefined.
    if (!(value > lowest))
        return lowest;
    if (value >= highest)
        return highest;
    return int(std::trunc(value));
}

} // namespace JsonFields
