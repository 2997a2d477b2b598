#include "base/json.h"

namespace JsonText {

namespace {

// Whether any bracket outside the strings opens at a depth of kMaxDepth or more. Up to the first
// fault this reads the text as the parser does, so a text it passes is one the parser's own guard
// would pass too, and that text is parsed without a call per token.
bool mayNestTooDeep(const QByteArray &bytes)
{
    int depth = 0;
    bool inString = false;
    for (qsizetype i = 0, n = bytes.size(); i < n; ++i) {
        const char c = bytes[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (depth++ >= kMaxDepth)
                return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

} // namespace

Json parse(const QByteArray &bytes, QString *error)
{
    if (!mayNestTooDeep(bytes)) {
        Json value = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
        if (value.is_discarded() && error)
            *error = QStringLiteral("invalid JSON");
        return value;
    }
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
