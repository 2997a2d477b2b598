// Everything one frame of the chart canvas is painted from, as one value: the bars, the window,
// the switches, the crosshair, the drawings and the look. The view makes one from the chart
// area's state; the PNG export and the frame benchmark make their own.
#pragma once

#include "base/json.h"
#include "widgets/chart/indicators/indicator_def.h"
#include "widgets/chart/painter/candle.h"
#include "widgets/chart/painter/chart_properties.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

struct ChartPaintInput {
    CandleList candles; // empty while the active tab is loading
    std::optional<QPointF> crosshairPos;
    bool showGrid = true;
    bool showVolume = false;
    bool showCrosshair = true;
    int visibleCount = 60;
    int barOffset = 0;
    bool chartShift = false; // a margin of empty slots after the newest bar
    std::optional<Json> highlightedObject;
    QString period;
    Json drawObjects = Json::array(); // of the active symbol and period, in list order
    QString drawTool = QStringLiteral("none");
    std::optional<QPointF> drawStart;
    std::optional<QPointF> drawEnd;
    int digits = 5;
    QList<IndicatorDef> indicators;
    QString symbol;
    int tzOffsetSeconds = 0;
    // The text of "no_volume_data" in the current language, shown in place of OBV and MFI on bars
    // without volume.
    QString noVolumeText = QStringLiteral("no_volume_data");
    // The process-wide look at the time the input was made.
    bool darkUi = true;
    bool upIsRed = false;
    // The chosen colours, time format and price scale.
    ChartProperties properties;
    // What the canvas is cleared to before the painter runs. The volume bars sit on it alone, so
    // their translucent colour is blended over it once and filled opaque.
    QColor background = Qt::black;
};
