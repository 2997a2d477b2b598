// The small candle charts of the multi-timeframe cards and the short-interval chart, as geometry
// built from a candle list and a size (pure, tested offscreen), and the one routine that paints
// it. The canvas rebuilds the sketch when its candles or its size change; paint only replays it.
#pragma once

#include "base/json.h"

#include <QColor>
#include <QFont>
#include <QLineF>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>

class QPainter;

struct CandleGlyph {
    QLineF wick;
    QRectF body;
    bool rising = true; // close ≥ open: always green, whatever upIsRed says
};

struct PriceGridLine {
    QLineF line;
    QPointF labelAt; // top left of its price label
    QString label;
};

struct CandleSketch {
    QList<CandleGlyph> candles;
    QList<PriceGridLine> grid;       // the short-interval chart only
    std::optional<QLineF> lastClose; // likewise
    QFont labelFont;                 // the grid's labels, and how wide their box is
    double labelWidth = 0;
    bool isEmpty() const { return candles.isEmpty(); }
};

namespace CandleSketches {

// The multi-timeframe card: the last 40 candles over the whole size.
CandleSketch mini(const Json &candles, QSizeF size);
// The short-interval chart: every candle over a plot area with six price lines and the
// last-close line; at least 50 px at the right hold the price labels (more when the widest label
// needs it, so that none loses a digit), 22 px at the bottom stay free.
CandleSketch tick(const Json &candles, QSizeF size);
// The font of the short-interval chart's price labels.
QFont tickLabelFont();

void paint(QPainter &painter, const CandleSketch &sketch);

} // namespace CandleSketches

// A canvas that shows one sketch of its candles.
class CandleSketchView : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<CandleSketch(const Json &candles, QSizeF size)>;
    CandleSketchView(Builder builder, Json candles, QWidget *parent = nullptr);
    const CandleSketch &sketch() const { return _sketch; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Builder _builder;
    Json _candles;
    CandleSketch _sketch;
};
