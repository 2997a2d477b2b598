/*
 * Converts between bytes, JSON and text without exceptions for bad input: malformed JSON comes
 * back discarded, and invalid UTF-8 is replaced in the output.
 */
#include "services/desktop/json.h"

namespace JsonText {

Json parse(const QByteArray &bytes, QString *error)
{
    Json value = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (value.is_discarded() && error)
        *error = QStringLiteral("invalid JSON");
    return value;
}

QByteArray dump(const Json &value, int indent)
{
    const std::string text = value.dump(indent, ' ', false, Json::error_handler_t::replace);
    return QByteArray::fromStdString(text);
}

QString textOf(const Json &value)
{
    // Without this case, dump() would put quotes around the text.
    if (value.is_string())
        return fromStd(value.get<std::string>());
    return fromStd(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

} // namespace JsonText
