// The chart's stored maps read whole: the chart state file, a workspace (a chart profile) and a
// template. Every value is checked before any of it is used, so that a map with one value of the
// wrong kind changes nothing.
#pragma once

#include "base/json.h"
#include "widgets/chart/indicators/indicator_def.h"
#include "widgets/chart/painter/chart_properties.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// One chart tab: a symbol and a period code; a change makes a new one.
struct ChartTab {
    QString symbol;
    QString period;
    bool operator==(const ChartTab &other) const = default;
};

namespace ChartWorkspace {

// What a workspace or chart state map sets; each member is absent when the map leaves it alone.
struct Read {
    QString error; // the first value of the wrong kind; nothing else is set then
    std::optional<QList<ChartTab>> tabs; // only for a non-empty "tabs"
    int activeTab = 0;                   // clamped into `tabs`
    std::optional<bool> showGrid;
    std::optional<bool> showVolume;
    std::optional<QList<IndicatorDef>> indicators;
    std::optional<Json> drawObjects; // the records, their points as {"x", "y"} numbers
    bool ok() const { return error.isEmpty(); }
};

// What a template sets.
struct TemplateRead {
    QString error;
    std::optional<QString> symbol; // only a non-empty text
    std::optional<QString> period; // only with a symbol
    std::optional<bool> showGrid;
    std::optional<bool> showVolume;
    std::optional<QList<IndicatorDef>> indicators;
    bool ok() const { return error.isEmpty(); }
};

Read readWorkspace(const Json &map);
TemplateRead readTemplate(const Json &map);

// What only the chart state file keeps besides the workspace: the chart shift and auto-scroll
// switches and the chart's properties. A value that is missing or of the wrong kind keeps its
// default, so a file written before they existed loads with the look it had.
struct ViewState {
    bool chartShift = false;
    bool autoScroll = true;
    ChartProperties properties;
};
ViewState readViewState(const Json &map);
// Adds them to a chart state map; a colour that was not chosen is left out.
void writeViewState(Json &map, const ViewState &state);

// Local time as "2025-01-31T09:05:07.123": the "saved_at" of the maps and "savedAt" of profiles.
QString savedAtText(const QDateTime &localTime);

} // namespace ChartWorkspace
