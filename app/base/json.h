// The JSON type of the whole application: member order is kept, 5 and 5.0 stay apart.
#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

using Json = nlohmann::ordered_json;

namespace JsonText {

inline std::string toStd(const QString &text)
{
    return text.toStdString();
}
inline QString fromStd(const std::string &text)
{
    return QString::fromStdString(text);
}

// Containers nested deeper than this make a document malformed.
constexpr int kMaxDepth = 256;

// Parses without throwing; on failure (also a document nested deeper than kMaxDepth) answers a
// discarded value and fills `error`.
Json parse(const QByteArray &bytes, QString *error = nullptr);

// Compact (no spaces or line breaks) or indented by `indent` spaces.
QByteArray dump(const Json &value, int indent = -1);

// The text form of a value: a string as itself, anything else as its JSON text.
QString textOf(const Json &value);

// The value, or null when there is none.
template <typename T> Json optional(const std::optional<T> &value)
{
    return value ? Json(*value) : Json();
}

} // namespace JsonText
