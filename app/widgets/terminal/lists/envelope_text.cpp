/*
 * Reads loosely typed maps: `member()` turns a missing key, a null and a non-map into the same
 * nullptr, and the text, number and failure readers build on it.
 */
#include "widgets/terminal/lists/envelope_text.h"

#include <cmath>

namespace ServiceFields {

const Json *member(const Json &map, const char *key)
{
    if (!map.is_object())
        return nullptr;
    const auto it = map.find(key);
    return it == map.end() || it->is_null() ? nullptr : &*it;
}

QString text(const Json &map, const char *key, const QString &fallback)
{
    const Json *value = member(map, key);
    return value ? JsonText::textOf(*value) : fallback;
}

std::optional<double> number(const Json &map, const char *key)
{
    const Json *value = member(map, key);
    if (!value)
        return std::nullopt;
    double n = 0;
    if (value->is_number()) {
        n = value->get<double>();
    } else if (value->is_string()) {
        bool ok = false;
        // " 1.25 " gives 1.25, while "1.25x" and an empty text give no number.
        n = JsonText::fromStd(value->get<std::string>()).trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    return std::isfinite(n) ? std::optional<double>(n) : std::nullopt;
}

} // namespace ServiceFields

namespace EnvelopeText {

std::optional<int> httpStatus(const Json &answer)
{
    if (!answer.is_object())
        return std::nullopt;
    const auto it = answer.find("_http_status");
    // 404 passes; the text "404" and the fraction 404.5 do not.
    if (it == answer.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<int>();
}

QString text(const Json &answer, const char *key)
{
    return ServiceFields::text(answer, key);
}

QString failure(const Translate &t, const QString &key, const Json &answer,
                const QString &fallbackKey)
{
    // An empty `message` counts as a missing one, so the notice does not end at the colon.
    const QString message = text(answer, "message");
    return t(key) + QStringLiteral(": ") + (message.isEmpty() ? t(fallbackKey) : message);
}

} // namespace EnvelopeText
