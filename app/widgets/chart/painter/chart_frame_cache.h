// The chart canvas's frames in two layers: the base (background, grid, volume, candles,
// indicators, axes, last close, time labels) kept as an image for as long as the inputs it is
// painted from stay the same, and the crosshair, tooltip and drawing objects painted over a copy
// of it on every frame. A pointer move therefore copies the image and paints the top layer only,
// and only where the crosshair was and is now. While the pointer rests, a new base goes straight
// onto the target, and into the image only once a frame is painted from it.
#pragma once

#include "widgets/chart/painter/chart_paint_input.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>

#include <optional>

class ChartPainter;
class QPainter;

class ChartFrameCache {
public:
    // One frame of `size` logical pixels onto a device of `devicePixelRatio`; only `area` of it
    // when one is given (in logical pixels), the rest of the target left as it is.
    void paint(QPainter &target, QSizeF size, qreal devicePixelRatio, const ChartPaintInput &input,
               ChartPainter &painter, const QRegion &area = {});
    // What must be painted again when the next frame differs from the last one painted only in
    // the crosshair's position, now `input`'s: the parts of the crosshair, then and now. The next
    // paint of no more than these paints them one by one.
    QList<QRect> moveCrosshair(QSizeF size, const ChartPaintInput &input, ChartPainter &painter);
    int baseRepaints() const { return _baseRepaints; }

private:
    // The inputs of the base layer, the identity of the bar list standing for its contents.
    struct Key {
        CandleList candles; // held, so that the list's identity stays a sound key
        bool showGrid = true;
        bool showVolume = false;
        int visibleCount = 0;
        int barOffset = 0;
        bool chartShift = false;
        QString period;
        int digits = 0;
        QList<IndicatorDef> indicators;
        int tzOffsetSeconds = 0;
        QString noVolumeText;
        bool darkUi = true;
        bool upIsRed = false;
        QColor background;
        ChartProperties properties;
        QSizeF size;
        qreal devicePixelRatio = 1;
        static Key of(const ChartPaintInput &input, QSizeF size, qreal devicePixelRatio);
        bool operator==(const Key &other) const;
    };

    void _copyBase(QPainter &target, const QRect &area) const;
    static bool _takesStraight(QPainter &target);

    QImage _base;
    std::optional<Key> _key;
    bool _inImage = false; // the base of _key is in _base, not only on the target it was painted on
    bool _reused = false;  // a frame has been painted from _base since the base last changed
    QList<QRect> _shownCrosshair; // the parts of the frame last painted
    QList<QRect> _moves;          // asked for since

    int _baseRepaints = 0;
};
