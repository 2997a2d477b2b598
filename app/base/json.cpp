#include "base/json.h"

namespace JsonText {

Json parse(const QByteArray &bytes, QString *error)
{
    // Copying or writing a value recurses once per level, so a document nested far deeper than
    // any real one (a small file of brackets) would end the program by stack overflow later on.
    bool tooDeep = false;
    const Json::parser_callback_t depthGuard = [&tooDeep](int depth, Json::parse_event_t event,
                                                          Json &) {
        const bool opens =
            event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        if (opens && depth >= kMaxDepth)
            tooDeep = true;
        return !tooDeep;
    };
    Json value = Json::parse(bytes.begin(), bytes.end(), depthGuard, false);
    if (tooDeep)
        value = Json(Json::value_t::discarded);
    if (value.is_discarded() && error)
        *error =
            tooDeep ? QStringLiteral("JSON nested too deeply") : QStringLiteral("invalid JSON");
    return value;
}

QByteArray dump(const Json &value, int indent)
{
    const std::string text = value.dump(indent, ' ', false, Json::error_handler_t::replace);
    return QByteArray::fromStdString(text);
}

QString textOf(const Json &value)
{
    if (value.is_string())
        return fromStd(value.get<std::string>());
    return fromStd(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

} // namespace JsonText
