// Paints one frame of the chart canvas from a ChartPaintInput on any QPainter: grid, volume,
// candles, indicator overlays, the sub-chart pane, axes, the last close, time labels, the
// crosshair with its tooltip, and the drawing objects through a hook. It keeps only what makes the
// next frame cheaper: the indicator series (recomputed when the bars or the indicator list change)
// and the geometry buffers, so a frame allocates nothing per bar. A frame splits into a base layer
// and a top layer, so that ChartFrameCache can keep the base as an image.
#pragma once

#include "widgets/chart/painter/chart_geometry.h"
#include "widgets/chart/painter/chart_indicator_cache.h"
#include "widgets/chart/painter/chart_paint_input.h"
#include "widgets/chart/painter/direct_raster.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QLineF>
#include <QList>
#include <QPen>
#include <QRect>
#include <QRectF>
#include <QStaticText>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <utility>

class QPainter;

// The chart's colours for one frame, from the dark/light look, the rising-is-red switch and the
// colours the user chose.
struct ChartPalette {
    QColor rising, falling;      // exchanged while up is red
    QColor candleUp, candleDown; // green and red unless chosen, whatever up-is-red says
    QColor accent;
    QColor text; // the look's own text colour
    QColor grid, tick, axisText, lastClose, lastCloseText;
    QColor tooltipBox, tooltipBorder, tooltipHeader, tooltipText;
    QColor volumeUpText, volumeDownText;
    QColor volumeUp, volumeDown; // the translucent bar colours blended over the background
    static ChartPalette of(bool darkUi, bool upIsRed, QColor background,
                           const ChartProperties &chosen = {});
};

// What a drawing object is painted with: the frame's geometry and scale.
struct ChartObjectContext {
    ChartGeometry::Frame frame;
    ChartGeometry::WindowRange window;
    double slotWidth = 0;
    ChartGeometry::PriceScale scale; // priceToY and yToPrice
    const ChartPaintInput *input = nullptr;
    bool isPreview = false;
};

class ChartPainter {
public:
    // Paints one drawing object record (the preview of an unfinished one with isPreview set).
    using ObjectHook = std::function<void(QPainter &, const Json &, const ChartObjectContext &)>;

    ChartPainter();

    // Every step of the frame straight onto `painter`, which the caller has cleared to the
    // input's background.
    void paint(QPainter &painter, QSizeF size, const ChartPaintInput &input);
    // The frame's two layers, which together paint what paint() paints. The base is everything
    // up to the time labels; the top is the crosshair with its tooltip and the drawing objects,
    // the only steps that a pointer move or a drawing changes.
    // With `clear`, the whole device is first filled with the input's background, as
    // QImage::fill does; on a raster image that fill is painted with the rest, band by band.
    void paintBase(QPainter &painter, QSizeF size, const ChartPaintInput &input,
                   bool clear = false);
    void paintTop(QPainter &painter, QSizeF size, const ChartPaintInput &input);
    // The top layer within each of `areas` (logical pixels) on its own, clipped to it as a whole
    // frame is clipped to the canvas, so that its pixels there are those of a whole frame;
    // `under` first lays what lies beneath the top layer in the area. Answers the crosshair's
    // parts, as crosshairParts.
    QList<QRect> paintTopIn(QPainter &painter, QSizeF size, const ChartPaintInput &input,
                            const QList<QRect> &areas,
                            const std::function<void(const QRect &)> &under);
    // Where paintTop's crosshair paints for `input` on a canvas of `size`, in whole logical
    // pixels: its lines, its two tags and its tooltip, one rectangle each; none when no crosshair
    // is shown.
    QList<QRect> crosshairParts(QSizeF size, const ChartPaintInput &input);
    void setObjectHook(ObjectHook hook) { _objectHook = std::move(hook); }
    const ChartIndicatorCache &indicatorCache() const { return _cache; }

    // Whether `code` is drawn in the sub-chart pane, which is then reserved.
    static bool reservesPane(const ChartPaintInput &input);

private:
    struct Pane {
        ChartGeometry::Frame frame;
        double slot = 0;
        double top() const { return frame.paneTop(); }
        double height() const { return frame.paneContentHeight(); }
    };
    using Values = std::span<const double>;
    // y = offset + scale × value, the value first limited to lo … hi; of its logarithm on a
    // logarithmic price scale.
    struct LinearY {
        double offset = 0;
        double scale = 1;
        double lo = -std::numeric_limits<double>::infinity();
        double hi = std::numeric_limits<double>::infinity();
        bool log = false;
        double operator()(double value) const
        {
            const double v = std::clamp(value, lo, hi);
            return offset + scale * (log ? std::log(v) : v);
        }
        // The line through (from, fromY) and (to, toY).
        static LinearY through(double from, double fromY, double to, double toY);
    };
    // A label of the sub-chart pane, placed once every indicator of the pane has been drawn.
    struct PaneLabel {
        QString text;
        QColor colour;
        double dx = 0; // its own place: this far left of the price axis
    };

    // What the crosshair paints for the pointer's position: the dashed lines through it, the
    // price tag, the bar number and the tooltip with its rows, texts in painting order.
    struct CrosshairText {
        QString text;
        QPointF topLeft;
        QColor colour;
        int size = 10;
        QRectF box; // what its glyphs may cover, once measured
    };
    struct Crosshair {
        QLineF across, down;
        QRectF priceTag, tooltip;
        QList<CrosshairText> tagTexts, tooltipTexts;
        QList<QRect> parts; // once measured
    };

    // Steps of a frame, in painting order
    bool _layout(QSizeF size, const ChartPaintInput &input);             // false: nothing to draw
    bool _begin(QPainter &p, QSizeF size, const ChartPaintInput &input); // false: nothing to draw
    void _end(QPainter &p);
    // The painter, once what the direct writer has recorded is painted: every drawing through
    // the QPainter goes through here, so that it lands over what was drawn before it.
    QPainter &_qt(QPainter &p);
    void _drawGrid(QPainter &p);
    void _drawVolume(QPainter &p);
    void _drawCandles(QPainter &p);
    void _drawIndicators(QPainter &p);
    void _drawPriceAxis(QPainter &p);
    // The newest bar's close at its height (pinned to the edges of the main area), and the box of
    // its tag on the price axis; none when it is not a number.
    std::optional<std::pair<double, QRectF>> _lastCloseTag() const;
    void _drawLastClose(QPainter &p);
    void _drawTimeLabels(QPainter &p);
    std::optional<Crosshair> _crosshair() const; // none: not shown
    void _measure(Crosshair &crosshair);
    // Only what may reach into `within` when one is given.
    void _drawCrosshair(QPainter &p, const Crosshair &crosshair, const QRectF *within = nullptr);
    void _drawObjects(QPainter &p);

    // Overlays on the price area
    void _drawOverlay(QPainter &p, IndicatorLines &entry);
    void _drawSupertrend(QPainter &p, Values line, const IndicatorMath::Directions &direction);
    void _drawPsar(QPainter &p, Values line, QColor colour);
    void _drawVolumeProfile(QPainter &p, IndicatorLines &entry, QColor colour);
    void _drawNoVolumeNotice(QPainter &p);

    // The sub-chart pane's renderers
    void _drawPaneIndicator(QPainter &p, IndicatorLines &entry);
    void _drawRsiSubChart(QPainter &p, Values rsi, QColor colour, const Pane &pane);
    void _drawMacdSubChart(QPainter &p, Values macd, Values signal, Values histogram,
                           const Pane &pane);
    void _drawStochSubChart(QPainter &p, Values k, Values d, QColor colour, const Pane &pane);
    void _drawKdjSubChart(QPainter &p, Values k, Values d, Values j, QColor colour,
                          const Pane &pane);
    void _drawAdxSubChart(QPainter &p, Values plusDi, Values minusDi, Values adx, QColor colour,
                          const Pane &pane);
    void _drawGenericSubChart(QPainter &p, Values series, QColor colour, const QString &label,
                              const Pane &pane, std::optional<double> lower,
                              std::optional<double> upper);
    void _paneReference(QPainter &p, const Pane &pane, double y, const QString &text = {});
    void _paneLabel(const Pane &pane, double dx, const QString &text, QColor colour);
    void _drawPaneLabels(QPainter &p); // side by side, the last one at its own place

    // Strokes and texts
    void _drawSeries(QPainter &p, Values values, LinearY toY, const QPen &pen, bool dashed);
    void _drawIndicatorLine(QPainter &p, Values values, QColor colour, bool dashed);
    // Into _dashes: 4 px on, 3 px off, from the start; only those that may reach into `within`.
    void _addDashes(QLineF segment, const QRectF *within = nullptr);
    void _flushDashes(QPainter &p, const QPen &pen);
    // Anti-aliased segments of a solid pen, each blended on its own.
    void _strokeLines(QPainter &p, const QList<QLineF> &lines, const QPen &pen);
    bool _strokesDirectly(const QPainter &p, const QPen &pen) const;
    void _drawAliasedLines(QPainter &p, const QList<QLineF> &lines, const QPen &pen);
    void _drawTranslucentRects(QPainter &p, QList<QRectF> &rects, const QColor &colour);
    void _fillRects(QPainter &p, const QList<QRectF> &rects, const QColor &colour); // opaque

    void _drawText(QPainter &p, const QString &text, QPointF topLeft, QColor colour, int size);
    QRectF _textBox(const CrosshairText &text);
    const QFont &_font(int size);
    double _textHeight(int size) const;
    Values _cut(const Series &series) const; // entries of the window

    const ChartPaintInput *_in = nullptr;
    ChartPalette _palette;
    struct PaletteKey {
        bool darkUi = true;
        bool upIsRed = false;
        QColor background;
        ChartProperties chosen;
        bool operator==(const PaletteKey &other) const = default;
    };
    std::optional<PaletteKey> _paletteKey;
    ChartGeometry::Frame _frame;
    ChartGeometry::WindowRange _window;
    ChartGeometry::PriceScale _scale;
    // What _scale was worked out for
    struct ScaleKey {
        ChartGeometry::WindowRange window;
        double mainHeight = -1;
        bool log = false;
        bool operator==(const ScaleKey &other) const = default;
    };
    CandleList _scaledBars;
    std::optional<ScaleKey> _scaleKey;
    double _slot = 0;
    std::optional<DirectRaster> _direct; // while the frame's target allows it

    ChartIndicatorCache _cache;
    ObjectHook _objectHook;
    QList<QRectF> _upRects, _downRects;
    QList<QLineF> _upLines, _downLines;
    QList<QLineF> _dashes;
    QList<QLineF> _segments;
    QList<QRectF> _slices;
    QList<QRect> _pixelRects;
    static constexpr double sliceRows = 64;
    QList<QPointF> _points;
    QList<PaneLabel> _paneLabels;
    std::array<QFont, 3> _fonts; // 9, 10 and 11 px
    std::array<double, 3> _ascents{};
    std::array<double, 3> _heights{};
    std::array<QHash<QString, QRectF>, 3> _textBoxes; // the glyphs' box of each text, by font
    std::array<QHash<QString, QStaticText>, 3> _staticTexts; // each text laid out, by font
};
