// The draw object record and its rules, without painting: its points, colour, width and
// visibility with their defaults, the records the placing tools make, the hit test, the identity
// that follows a record through edits, and the geometry and texts the painter draws from.
// A record is a JSON map; its points are {"x", "y"} maps in canvas pixels, as in the stored state.
#pragma once

#include "base/json.h"

#include <QColor>
#include <QLineF>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace DrawObjects {

// The 13 kinds, in the order of the draw-tools menu.
const QStringList &kinds();

// Record fields, each with its default when absent or of the wrong kind.
std::optional<QPointF> point(const Json &record, const char *key); // "start" or "end"
Json pointJson(QPointF point);
QString type(const Json &record);         // empty when absent
QColor colour(const Json &record);        // 0xFF7B68EE
double width(const Json &record);         // 1.5
double channelOffset(const Json &record); // 40
bool visible(const Json &record);         // anything but false counts as shown
bool belongsTo(const Json &record, const QString &symbol, const QString &period);

// The record a tool places from a press at `start` and a release at `end` ("note" is made by
// noteRecord once its text is known).
Json placed(const QString &tool, QPointF start, QPointF end, const QString &symbol,
            const QString &period);
Json noteRecord(QPointF start, const QString &text, const QString &symbol, const QString &period);

// The grabbed point of a shown object of the symbol and period: the newest within 10 px wins;
// "hline" and "vline" are grabbed anywhere along their level.
struct Hit {
    int index = -1;
    QString handle; // "start" or "end"
    bool operator==(const Hit &) const = default;
};
std::optional<Hit> hitTest(const Json &list, QPointF p, const QString &symbol,
                           const QString &period);

// Identity. Records are values, so an edit that must find "the same object" after a wait (the
// highlight, the drawing-objects dialog) goes by a number kept in the record in memory only:
// identify() gives one to every record that lacks one or shares it, forFile() leaves it out.
void identify(Json &list);
qint64 idOf(const Json &record); // 0 when it has none
std::optional<int> indexOfId(const Json &list, qint64 id);
bool sameObject(const Json &a, const Json &b); // both identified and the same number
Json forFile(const Json &list);

// Geometry and texts of the painted kinds.
struct ArrowLines {
    QLineF shaft, barb1, barb2; // each ends at the tip
};
ArrowLines arrowLines(QPointF tip, QPointF direction);
// The fibonacci levels between the two y's: each level's y and its label ("23.6%").
struct FibLevel {
    double y;
    QString label;
};
std::array<FibLevel, 5> fibonacciLevels(double y0, double y1);
// "+0.00120 (+0.11%)" from the prices at the start's and the end's y.
QString measureLabel(double p0, double p1, int digits);

} // namespace DrawObjects
