// The chart area's maps: the chart data map of the active tab, templates, workspaces and the
// chart state map handed to the store.
#include "widgets/chart/chart_area_model.h"

#include "services/desktop/chart_template_service.h"

#include "widgets/chart/chart_png_export.h"
#include "widgets/chart/chart_workspace.h"

#include <QDateTime>

// The shared base of the chart's maps: exportWorkspaceState adds tabs and drawings to it,
// _chartStateMap adds the tool and view state, and saveChart stores it as it stands. A key added
// here reaches all three.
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
        {"saved_at", JsonText::toStd(ChartWorkspace::savedAtText(QDateTime::currentDateTime()))},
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
    // An index into the "tabs" list of the same map, so the two have to be written together.
    map["activeTab"] = _activeTab;
    map["drawObjects"] = DrawObjects::forFile(_drawObjects);
    return map;
}

Json ChartAreaModel::_chartStateMap() const
{
    Json map = getChartData();
    map["drawTool"] = JsonText::toStd(_drawTool);
    const Json workspace = exportWorkspaceState();
    // Copied from the workspace map, so both maps hold these values in the same form.
    for (const char *key : {"drawObjects", "tabs", "activeTab"})
        map[key] = workspace[key];
    ChartWorkspace::writeViewState(map, {_chartShift, _autoScroll, _properties});
    return map;
}

// Reads the whole map before assigning, and keeps the current value of whatever the map leaves
// out. It neither reloads nor saves; loadWorkspaceState does both.
QString ChartAreaModel::_applyWorkspace(const Json &map)
{
    const ChartWorkspace::Read read = ChartWorkspace::readWorkspace(map);
    if (!read.ok())
        return read.error; // nothing of a map with a value of the wrong kind is applied
    // The tabs and their index change together, because activeSymbol and activePeriod index the
    // list without a check.
    if (read.tabs) {
        _tabs = *read.tabs;
        _activeTab = read.activeTab;
    }
    _showGrid = read.showGrid.value_or(_showGrid);
    _showVolume = read.showVolume.value_or(_showVolume);
    if (read.indicators)
        _indicators = *read.indicators;
    if (read.drawObjects)
        _drawObjects = *read.drawObjects;
    return {};
}

QCoro::Task<QString> ChartAreaModel::loadWorkspaceState(Json workspace)
{
    const QString error = _applyWorkspace(workspace);
    if (!error.isEmpty())
        co_return error;
    // The flag is kept by tab index, and that index may now stand for another symbol or period.
    _tabLoaded.remove(_activeTab);
    _placeholders();
    _changed();
    // The model can be deleted while the load is awaited, so no member may be touched afterwards
    // until this pointer is checked.
    QPointer<ChartAreaModel> self(this);
    co_await _fetchKlineFromApi();
    if (!self)
        co_return QString();
    _saveAutoState();
    co_return QString();
}

QString ChartAreaModel::applyTemplate(const Json &templateMap)
{
    const ChartWorkspace::TemplateRead read = ChartWorkspace::readTemplate(templateMap);
    if (!read.ok())
        return read.error; // the chart stays as it was
    _showGrid = read.showGrid.value_or(_showGrid);
    _showVolume = read.showVolume.value_or(_showVolume);
    if (read.indicators)
        _indicators = *read.indicators;
    // A period counts only together with a symbol; a symbol without one keeps the active tab's
    // period. The tab is set first, so that _regenerateCandles works on the new series.
    if (read.symbol) {
        _setActive({*read.symbol, read.period.value_or(activePeriod())});
        _regenerateCandles(); // tells of the change
    } else {
        _changed();
    }
    return {}; // not saved: the next change that saves writes it
}

void ChartAreaModel::saveChart()
{
    ChartTemplateService::instance().saveTemplate(QStringLiteral("autosave_") + activeSymbol() +
                                                      QLatin1Char('_') + activePeriod(),
                                                  getChartData());
}

std::optional<QString> ChartAreaModel::exportChartPng()
{
    if (!_canvasPicture)
        return std::nullopt;
    const QImage picture = _canvasPicture();
    if (picture.isNull())
        return std::nullopt; // no canvas is shown
    return ChartPngExport::write(picture, ChartPngExport::folder(), activeSymbol(), activePeriod(),
                                 QDateTime::currentDateTime());
}
