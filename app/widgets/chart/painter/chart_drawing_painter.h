// Paints drawing objects on the chart canvas: the object layer that the chart painter runs through
// its object hook, one record at a time (the preview of an unfinished drawing included).
#pragma once

#include "widgets/chart/painter/chart_painter.h"

class QPainter;

namespace ChartDrawingPainter {

// `_drawSingleObject`: one record, with the colour, width and highlight it carries; a kind it
// does not know paints nothing.
void paintObject(QPainter &p, const Json &record, const ChartObjectContext &context);

// An arrow whose head lies on `tip`, its shaft 24 px back along `direction`.
void drawArrow(QPainter &p, QPointF tip, QPointF direction, const QPen &pen);

} // namespace ChartDrawingPainter
