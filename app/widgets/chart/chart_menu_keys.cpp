// The keys of the chart context menu run on the chart area's state.
#include "widgets/chart/chart_area_model.h"
#include "widgets/chart/indicators/indicator_catalogue.h"
#include "widgets/chart/overlays/chart_menu_items.h"

// The first branch that matches runs and returns, so a whole key has to be tested before a prefix
// that would also match it. A key that matches nothing changes nothing. `position` serves the
// indicator submenu alone.
void ChartAreaModel::_handleChartMenuItem(const QString &key, QPoint position)
{
    if (key == QLatin1String("grid"))
        return toggleGrid();
    if (key == QLatin1String("volume"))
        return toggleVolume();
    if (key == QLatin1String("clear_indicators")) {
        _indicators.clear();
        _changed();
        return _saveAutoState();
    }
    if (key == QLatin1String("clear_draw")) {
        _clearActiveDrawObjects();
        _chooseDrawTool(QStringLiteral("none"));
        // Saved at once: a crash or a close before the next save would bring the objects back.
        return _saveAutoState();
    }
    // Both directions work from the current bar count. This branch announces the new count but
    // does not save it.
    if (key == QLatin1String("zoom_in") || key == QLatin1String("zoom_out")) {
        _visibleBars = key == QLatin1String("zoom_in") ? ChartMenuItems::zoomedIn(_visibleBars)
                                                       : ChartMenuItems::zoomedOut(_visibleBars);
        return _changed();
    }
    if (key == QLatin1String("one_click"))
        return toggleOneClick();
    if (key == QLatin1String("multi_tf"))
        return emit multiTimeframeRequested();
    if (key == QLatin1String("tick_chart"))
        return emit tickChartRequested();
    if (key == QLatin1String("properties"))
        return emit symbolPropsRequested();
    if (key == QLatin1String("add_favorite"))
        return emit addFavoriteRequested();
    if (key == QLatin1String("chart_profiles"))
        return emit chartProfilesRequested();
    // Must stay ahead of the "draw_" test, which would otherwise take this key and choose a tool
    // named "objects".
    if (key == QLatin1String("draw_objects"))
        return emit drawObjectsDialogRequested();
    if (key.startsWith(QLatin1String("ind_"))) {
        // Dropping four characters turns "ind_trend" into the category "trend". A category without
        // indicators opens no submenu.
        const QString category = key.mid(4);
        if (!ChartMenuItems::indicatorsOf(category).isEmpty())
            emit indicatorSubmenuRequested(category, position);
        return;
    }
    if (key.startsWith(QLatin1String("addind_")))
        return showIndicatorByCode(key.mid(7));
    if (key.startsWith(QLatin1String("draw_"))) {
        // As choosing a tool elsewhere, but the menu's choice is not saved.
        return _chooseDrawTool(key.mid(5));
    }
}

// Rebuilds the list without the objects drawn on the active symbol and period, keeping the rest in
// their order. An object of the same symbol on another period stays.
void ChartAreaModel::_clearActiveDrawObjects()
{
    const Json symbol = JsonText::toStd(activeSymbol());
    const Json period = JsonText::toStd(activePeriod());
    Json kept = Json::array();
    // is_object() comes first because value() needs an object, so an entry of another kind is
    // kept. A missing symbol or period reads as null, which equals no text, and that object is
    // kept too.
    for (const Json &object : _drawObjects)
        if (!(object.is_object() && object.value("symbol", Json()) == symbol &&
              object.value("period", Json()) == period))
            kept.push_back(object);
    _drawObjects = std::move(kept);
}
