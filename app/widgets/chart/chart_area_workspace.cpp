// The chart area's maps: the chart data map of the active tab, templates, workspaces and the
// chart state map handed to the store.
#include "widgets/chart/chart_area_model.h"

#include "services/desktop/chart_template_service.h"

#include <QDateTime>

namespace {

// Text or null (absent counts as null); anything else is the wrong kind.
bool textOrNull(const Json &map, const char *key, std::optional<QString> *out)
{
    const auto it = map.find(key);
    if (it == map.end() || it->is_null()) {
        out->reset();
        return true;
    }
    if (!it->is_string())
        return false;
    *out = QString::fromStdString(it->get<std::string>());
    return true;
}

QString wrongKind(const char *key)
{
    return QStringLiteral("%1 has the wrong kind").arg(QLatin1String(key));
}

// "symbol" and "period" of a tab or a template: each text or null; the error of another kind.
QString symbolAndPeriod(const Json &map, std::optional<QString> *symbol,
                        std::optional<QString> *period)
{
    if (!textOrNull(map, "symbol", symbol))
        return wrongKind("symbol");
    if (!textOrNull(map, "period", period))
        return wrongKind("period");
    return {};
}

// "showGrid" and "showVolume" are taken only when they are booleans.
void applySwitches(const Json &map, bool *showGrid, bool *showVolume)
{
    for (const auto &[key, flag] : {std::pair{"showGrid", showGrid}, {"showVolume", showVolume}}) {
        const auto it = map.find(key);
        if (it != map.end() && it->is_boolean())
            *flag = it->get<bool>();
    }
}

QList<IndicatorDef> indicatorsOf(const Json &list)
{
    QList<IndicatorDef> indicators;
    for (const Json &element : list)
        if (element.is_object())
            indicators.append(IndicatorDef::fromMap(element));
    return indicators;
}

} // namespace

Json ChartAreaModel::getChartData() const
{
    Json indicators = Json::array();
    for (const IndicatorDef &indicator : _indicators)
        indicators.push_back(indicator.toMap());
    return Json{
        {"symbol", JsonText::toStd(activeSymbol())},
        {"period", JsonText::toStd(activePeriod())},
        {"showGrid", _showGrid},
        {"showVolume", _showVolume},
        {"indicators", indicators},
        {"saved_at", JsonText::toStd(QDateTime::currentDateTime().toString(
                         QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")))},
    };
}

Json ChartAreaModel::exportWorkspaceState() const
{
    Json map = getChartData();
    Json tabs = Json::array();
    for (const ChartTab &tab : _tabs)
        tabs.push_back(
            Json{{"symbol", JsonText::toStd(tab.symbol)}, {"period", JsonText::toStd(tab.period)}});
    map["tabs"] = tabs;
    map["activeTab"] = _activeTab;
    map["drawObjects"] = DrawObjects::forFile(_drawObjects);
    return map;
}

Json ChartAreaModel::_chartStateMap() const
{
    Json map = getChartData();
    map["drawTool"] = JsonText::toStd(_drawTool);
    const Json workspace = exportWorkspaceState();
    for (const char *key : {"drawObjects", "tabs", "activeTab"})
        map[key] = workspace[key];
    return map;
}

QString ChartAreaModel::_applyWorkspace(const Json &map)
{
    if (!map.is_object())
        return wrongKind("workspace");
    const auto tabs = map.find("tabs");
    if (tabs != map.end() && !tabs->is_null() && !tabs->is_array())
        return wrongKind("tabs");
    if (tabs != map.end() && tabs->is_array() && !tabs->empty()) {
        QList<ChartTab> restored;
        for (const Json &element : *tabs) {
            if (!element.is_object())
                return wrongKind("tabs");
            std::optional<QString> symbol;
            std::optional<QString> period;
            if (const QString error = symbolAndPeriod(element, &symbol, &period); !error.isEmpty())
                return error;
            restored.append({symbol.value_or(QStringLiteral("EURUSD")),
                             period.value_or(QStringLiteral("M15"))});
        }
        int active = 0;
        const auto activeTab = map.find("activeTab");
        if (activeTab != map.end() && !activeTab->is_null()) {
            if (!activeTab->is_number_integer())
                return wrongKind("activeTab");
            active = int(std::clamp<qint64>(activeTab->get<qint64>(), 0, restored.size() - 1));
        }
        _tabs = restored;
        _activeTab = active;
    }
    applySwitches(map, &_showGrid, &_showVolume);
    const auto indicators = map.find("indicators");
    if (indicators != map.end() && !indicators->is_null()) {
        if (!indicators->is_array())
            return wrongKind("indicators");
        _indicators = indicatorsOf(*indicators);
    }
    const auto drawObjects = map.find("drawObjects");
    if (drawObjects != map.end() && !drawObjects->is_null()) {
        if (!drawObjects->is_array())
            return wrongKind("drawObjects");
        _drawObjects = Json::array();
        for (const Json &element : *drawObjects)
            if (element.is_object())
                _drawObjects.push_back(element);
    }
    return {};
}

QCoro::Task<QString> ChartAreaModel::loadWorkspaceState(Json workspace)
{
    const Json map = workspace; // a copy: the caller's map may be gone after the wait
    const QString error = _applyWorkspace(map);
    _changed();
    if (!error.isEmpty())
        co_return error;
    _tabLoaded.remove(_activeTab);
    _placeholders();
    _changed();
    QPointer<ChartAreaModel> self(this);
    co_await _fetchKlineFromApi();
    if (!self)
        co_return QString();
    _saveAutoState();
    co_return QString();
}

QString ChartAreaModel::applyTemplate(const Json &templateMap)
{
    if (!templateMap.is_object())
        return wrongKind("template");
    std::optional<QString> symbol;
    std::optional<QString> period;
    if (const QString error = symbolAndPeriod(templateMap, &symbol, &period); !error.isEmpty())
        return error;
    if (symbol && !symbol->isEmpty()) {
        _setActive({*symbol, period.value_or(activePeriod())});
        _regenerateCandles();
    }
    applySwitches(templateMap, &_showGrid, &_showVolume);
    const auto indicators = templateMap.find("indicators");
    if (indicators != templateMap.end() && !indicators->is_null()) {
        if (!indicators->is_array()) {
            _changed();
            return wrongKind("indicators");
        }
        _indicators = indicatorsOf(*indicators);
    }
    _changed();
    return {};
}

void ChartAreaModel::saveChart()
{
    ChartTemplateService::instance().saveTemplate(QStringLiteral("autosave_") + activeSymbol() +
                                                      QLatin1Char('_') + activePeriod(),
                                                  getChartData());
}

std::optional<QString> ChartAreaModel::exportChartPng()
{
    // The picture of the canvas comes with the chart state store; until then nothing is written.
    return std::nullopt;
}
