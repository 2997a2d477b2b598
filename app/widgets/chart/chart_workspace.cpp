/*
 * Turns stored JSON maps into typed results, and view settings back into JSON. readWorkspace and
 * readTemplate are strict: a structural value of the wrong kind gives a result holding just an
 * error that names the key. readViewState is lenient and falls back to defaults value by value.
 * The small readers above each of them tell absent from wrong, and the callers decide which of the
 * two ends the read.
 */
#include "widgets/chart/chart_workspace.h"

#include <algorithm>
#include <utility>

namespace ChartWorkspace {

namespace {

QString wrongKind(const char *key)
{
    return QStringLiteral("%1 has the wrong kind").arg(QLatin1String(key));
}

// A read that stops at `key`, nothing else set.
template <typename Result> Result refused(const char *key)
{
    // A fresh result, not the caller's: tabs already stored when a later "drawObjects" fails do
    // not leave with the error.
    Result read;
    read.error = wrongKind(key);
    return read;
}

// Text or null (absent counts as null); false for any other kind.
bool textOrNull(const Json &map, const char *key, std::optional<QString> *out)
{
    const auto it = map.find(key);
    // Reset first, so a value left from before cannot pass for the one read.
    out->reset();
    if (it == map.end() || it->is_null())
        return true;
    if (!it->is_string())
        return false;
    *out = QString::fromStdString(it->get<std::string>());
    return true;
}

// "showGrid" and "showVolume" count only when they are booleans.
std::optional<bool> switchOf(const Json &map, const char *key)
{
    // A wrong kind counts as absent here and refuses nothing: "showGrid": 1 leaves the grid
    // setting alone.
    const auto it = map.find(key);
    if (it != map.end() && it->is_boolean())
        return it->get<bool>();
    return std::nullopt;
}

// An array, or absent (null counts as absent); false for any other kind.
bool arrayOrNull(const Json &map, const char *key, const Json **out)
{
    // The answer points into `map` and copies nothing, so it is usable only while `map` lives
    // unchanged.
    const auto it = map.find(key);
    *out = nullptr;
    if (it == map.end() || it->is_null())
        return true;
    if (!it->is_array())
        return false;
    *out = &*it;
    return true;
}

QList<IndicatorDef> indicatorsOf(const Json &list)
{
    QList<IndicatorDef> indicators;
    // Elements that are not objects are skipped, where tabsOf refuses the whole list for one.
    for (const Json &element : list)
        if (element.is_object())
            indicators.append(IndicatorDef::fromMap(element));
    return indicators;
}

// A point stored as {"x", "y"}: each a number, 0.0 when absent or null.
bool pointOf(const Json &stored, Json *point)
{
    // Built apart from the input because drawObjectsOf passes the same value as `stored` and
    // `point`; writing early would destroy "y" before it is read. Keys other than the two axes are
    // dropped: {"x": 3, "z": 1} becomes {"x": 3.0, "y": 0.0}.
    Json converted = Json::object();
    for (const char *axis : {"x", "y"}) {
        const auto it = stored.find(axis);
        if (it == stored.end() || it->is_null())
            converted[axis] = 0.0;
        else if (it->is_number())
            converted[axis] = it->get<double>();
        else
            return false;
    }
    *point = converted;
    return true;
}

// The records in order; an element that is not an object is skipped, and a record of a kind this
// program does not know is kept as it is.
bool drawObjectsOf(const Json &list, Json *out)
{
    Json records = Json::array();
    for (const Json &element : list) {
        if (!element.is_object())
            continue;
        Json record = element;
        for (const char *key : {"start", "end"}) {
            // A "start" or "end" that is missing or not an object stays as stored; only an object
            // with a bad axis, such as {"x": "3"}, refuses the list.
            const auto it = record.find(key);
            if (it != record.end() && it->is_object() && !pointOf(*it, &*it))
                return false;
        }
        records.push_back(std::move(record));
    }
    *out = std::move(records);
    return true;
}

bool tabsOf(const Json &list, QList<ChartTab> *out)
{
    // On failure `out` may already hold the earlier tabs, so the caller must drop it.
    for (const Json &element : list) {
        if (!element.is_object())
            return false;
        std::optional<QString> symbol;
        std::optional<QString> period;
        if (!textOrNull(element, "symbol", &symbol) || !textOrNull(element, "period", &period))
            return false;
        // The defaults stand in for absent or null only; an empty text is kept as it is.
        out->append(
            {symbol.value_or(QStringLiteral("EURUSD")), period.value_or(QStringLiteral("M15"))});
    }
    return true;
}

} // namespace

Read readWorkspace(const Json &map)
{
    Read read;
    if (!map.is_object()) {
        read.error = wrongKind("workspace");
        return read;
    }
    const Json *tabs = nullptr;
    const Json *indicators = nullptr;
    const Json *drawObjects = nullptr;
    // The three kinds are checked before any contents, in this order, so a map with both "tabs"
    // and "indicators" of the wrong kind reports "tabs".
    if (!arrayOrNull(map, "tabs", &tabs))
        return refused<Read>("tabs");
    if (!arrayOrNull(map, "indicators", &indicators))
        return refused<Read>("indicators");
    if (!arrayOrNull(map, "drawObjects", &drawObjects))
        return refused<Read>("drawObjects");
    // With an empty or absent list "activeTab" is not even looked at and stays 0.
    if (tabs && !tabs->empty()) {
        QList<ChartTab> restored;
        if (!tabsOf(*tabs, &restored))
            return refused<Read>("tabs");
        const auto active = map.find("activeTab");
        if (active != map.end() && !active->is_null()) {
            if (!active->is_number_integer())
                return refused<Read>("activeTab");
            // `restored` has at least one tab here, so the upper bound is never below 0. With
            // three tabs, 7 becomes 2 and -1 becomes 0.
            read.activeTab = int(std::clamp<qint64>(active->get<qint64>(), 0, restored.size() - 1));
        }
        read.tabs = restored;
    }
    if (drawObjects) {
        Json records;
        if (!drawObjectsOf(*drawObjects, &records))
            return refused<Read>("drawObjects");
        read.drawObjects = std::move(records);
    }
    // An empty array still sets an empty list, meaning no indicators, while an absent key leaves
    // the member unset.
    if (indicators)
        read.indicators = indicatorsOf(*indicators);
    read.showGrid = switchOf(map, "showGrid");
    read.showVolume = switchOf(map, "showVolume");
    return read;
}

TemplateRead readTemplate(const Json &map)
{
    TemplateRead read;
    if (!map.is_object())
        return refused<TemplateRead>("template");
    std::optional<QString> symbol;
    std::optional<QString> period;
    if (!textOrNull(map, "symbol", &symbol))
        return refused<TemplateRead>("symbol");
    if (!textOrNull(map, "period", &period))
        return refused<TemplateRead>("period");
    const Json *indicators = nullptr;
    if (!arrayOrNull(map, "indicators", &indicators))
        return refused<TemplateRead>("indicators");
    // A period without a symbol is dropped, though its kind was checked above: {"period": "H1"}
    // sets neither. A symbol without a period leaves the period unset.
    if (symbol && !symbol->isEmpty()) {
        read.symbol = symbol;
        read.period = period;
    }
    if (indicators)
        read.indicators = indicatorsOf(*indicators);
    read.showGrid = switchOf(map, "showGrid");
    read.showVolume = switchOf(map, "showVolume");
    return read;
}

namespace {

// Reading and writing both walk this table, so one row ties a key to its member in both
// directions.
constexpr std::pair<const char *, std::optional<QRgb> ChartProperties::*> colourKeys[] = {
    {"backgroundColor", &ChartProperties::background},
    {"gridColor", &ChartProperties::grid},
    {"candleUpColor", &ChartProperties::candleUp},
    {"candleDownColor", &ChartProperties::candleDown},
};

// One of `choices` as it is stored, else none.
std::optional<QString> choiceOf(const Json &map, const char *key, const QStringList &choices)
{
    const auto it = map.find(key);
    if (it == map.end() || !it->is_string())
        return std::nullopt;
    const QString value = QString::fromStdString(it->get<std::string>());
    // The comparison is exact, including case; anything else gives none and the caller keeps its
    // default.
    return choices.contains(value) ? std::optional(value) : std::nullopt;
}

} // namespace

ViewState readViewState(const Json &map)
{
    ViewState state;
    if (!map.is_object())
        return state;
    state.chartShift = switchOf(map, "chartShift").value_or(state.chartShift);
    state.autoScroll = switchOf(map, "autoScroll").value_or(state.autoScroll);
    for (const auto &[key, colour] : colourKeys) {
        const auto it = map.find(key);
        // Negative and fractional numbers fail the unsigned test. The limit keeps the narrowing to
        // 32 bits lossless: 4294967296 would otherwise turn into 0, so it is ignored and the
        // default stays.
        if (it != map.end() && it->is_number_unsigned() && it->get<quint64>() <= 0xFFFFFFFFu)
            state.properties.*colour = QRgb(it->get<quint64>());
    }
    ChartProperties &p = state.properties;
    p.timeFormat =
        choiceOf(map, "timeFormat", ChartProperties::timeFormats()).value_or(p.timeFormat);
    p.scaleMode = choiceOf(map, "scaleMode", ChartProperties::scaleModes()).value_or(p.scaleMode);
    return state;
}

void writeViewState(Json &map, const ViewState &state)
{
    map["chartShift"] = state.chartShift;
    map["autoScroll"] = state.autoScroll;
    // The cast stores an unsigned number, the only kind readViewState takes for a colour. An unset
    // colour is skipped, not erased, so a key already in `map` stays.
    for (const auto &[key, colour] : colourKeys)
        if (const std::optional<QRgb> &chosen = state.properties.*colour)
            map[key] = quint64(*chosen);
    map["timeFormat"] = JsonText::toStd(state.properties.timeFormat);
    map["scaleMode"] = JsonText::toStd(state.properties.scaleMode);
}

QString savedAtText(const QDateTime &localTime)
{
    // The clock gives milliseconds; the microsecond digits would be written only when not zero.
    return localTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

} // namespace ChartWorkspace
