#include "widgets/chart/painter/chart_frame_cache.h"

#include "widgets/chart/painter/chart_painter.h"

#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace {

// The base layer is read and written all over on every repaint: on Linux one of 2 MB or more sits
// on large pages, which spares the processor a page-table walk for nearly every row it touches.
QImage baseImage(QSize pixels)
{
#ifdef Q_OS_LINUX
    constexpr std::size_t page = std::size_t(2) << 20;
    const std::size_t bytes = std::size_t(pixels.width()) * std::size_t(pixels.height()) * 4;
    const std::size_t rounded = (bytes + page - 1) / page * page;
    void *memory = nullptr;
    if (bytes >= page && posix_memalign(&memory, page, rounded) == 0) {
        madvise(memory, rounded, MADV_HUGEPAGE);
        return QImage(static_cast<uchar *>(memory), pixels.width(), pixels.height(),
                      qsizetype(pixels.width()) * 4, QImage::Format_ARGB32_Premultiplied, std::free,
                      memory);
    }
#endif
    return QImage(pixels, QImage::Format_ARGB32_Premultiplied);
}

// The rectangles cut into bands of fewer rows than the raster engine hands a fill to its thread
// pool with, which costs a fill as small as the tooltip's box more than it paints. A narrow strip
// holds no fill and stays whole.
QList<QRect> bands(const QList<QRect> &rects)
{
    constexpr int rows = 64, narrow = 8;
    QList<QRect> cut;
    for (const QRect &r : rects) {
        const int step = r.width() <= narrow ? r.height() : rows;
        for (int top = r.top(); top <= r.bottom(); top += step)
            cut.append(QRect(r.left(), top, r.width(), std::min(step, r.bottom() + 1 - top)));
    }
    return cut;
}

} // namespace

ChartFrameCache::Key ChartFrameCache::Key::of(const ChartPaintInput &in, QSizeF size,
                                              qreal devicePixelRatio)
{
    return {in.candles,      in.showGrid,        in.showVolume,   in.visibleCount,
            in.barOffset,    in.chartShift,      in.period,       in.digits,
            in.indicators,   in.tzOffsetSeconds, in.noVolumeText, in.darkUi,
            in.upIsRed,      in.background,      in.properties,   size,
            devicePixelRatio};
}

bool ChartFrameCache::Key::operator==(const Key &other) const
{
    // Bar lists are replaced, never edited in place, so a list still held here that shares its
    // data with the input's is the same series.
    const bool sameBars = candles.size() == other.candles.size() &&
                          (candles.isEmpty() || candles.constData() == other.candles.constData());
    return sameBars && showGrid == other.showGrid && showVolume == other.showVolume &&
           visibleCount == other.visibleCount && barOffset == other.barOffset &&
           chartShift == other.chartShift && period == other.period && digits == other.digits &&
           indicators == other.indicators && tzOffsetSeconds == other.tzOffsetSeconds &&
           noVolumeText == other.noVolumeText && darkUi == other.darkUi &&
           upIsRed == other.upIsRed && background == other.background &&
           properties == other.properties && size == other.size &&
           devicePixelRatio == other.devicePixelRatio;
}

void ChartFrameCache::paint(QPainter &target, QSizeF size, qreal devicePixelRatio,
                            const ChartPaintInput &input, ChartPainter &painter,
                            const QRegion &area)
{
    Key key = Key::of(input, size, devicePixelRatio);
    const bool newBase = !_key || !(*_key == key);
    const QRect whole = QRectF(QPointF(0, 0), size).toAlignedRect();
    const bool full = area.isEmpty() || (QRegion(whole) - area).isEmpty();
    // A new base painted into the image costs a copy of it on top; straight onto the target as
    // long as the last one was never painted again from the image, for then a pointer hovering
    // between new bars will likely want this one too.
    if (newBase && full && !_reused && _takesStraight(target)) {
        painter.paintBase(target, size, input, true);
        painter.paintTop(target, size, input);
        _key = std::move(key);
        _inImage = false;
        ++_baseRepaints;
        _shownCrosshair = painter.crosshairParts(size, input);
        _moves.clear();
        return;
    }
    if (newBase || !_inImage) {
        const QSize pixels(int(std::ceil(size.width() * devicePixelRatio)),
                           int(std::ceil(size.height() * devicePixelRatio)));
        if (_base.size() != pixels)
            _base = baseImage(pixels);
        _base.setDevicePixelRatio(devicePixelRatio);
        if (!pixels.isEmpty()) {
            QPainter p(&_base);
            painter.paintBase(p, size, input, true);
        }
        _key = std::move(key);
        _inImage = true;
        ++_baseRepaints;
    }
    _reused = !newBase;
    QRegion moved;
    for (const QRect &r : std::as_const(_moves))
        moved += r;
    if (full) {
        _copyBase(target, whole);
        painter.paintTop(target, size, input);
        _shownCrosshair = painter.crosshairParts(size, input);
    } else {
        // The parts asked for when they are all there is to paint, else the area's rectangles:
        // each painted whole on its own.
        const QList<QRect> parts =
            (area - moved).isEmpty() ? _moves : QList<QRect>(area.begin(), area.end());
        _shownCrosshair = painter.paintTopIn(target, size, input, bands(parts),
                                             [&](const QRect &r) { _copyBase(target, r); });
    }
    _moves.clear();
}

bool ChartFrameCache::_takesStraight(QPainter &target)
{
    // A widget under an opaque child or sibling is repainted in a region the direct writer does
    // not keep to, and the engine's own soft edges are not the writer's.
    const QPaintEngine *engine = target.paintEngine();
    return engine && engine->systemClip().rectCount() <= 1 && !target.hasClipping();
}

QList<QRect> ChartFrameCache::moveCrosshair(QSizeF size, const ChartPaintInput &input,
                                            ChartPainter &painter)
{
    const QList<QRect> parts = _shownCrosshair + painter.crosshairParts(size, input);
    _moves += parts;
    return parts;
}

void ChartFrameCache::_copyBase(QPainter &target, const QRect &area) const
{
    const qreal ratio = _base.devicePixelRatio();
    // Whole pixels of the base that cover the area, which the target's clip keeps to.
    const QRect source =
        QRectF(area.x() * ratio, area.y() * ratio, area.width() * ratio, area.height() * ratio)
            .toAlignedRect() &
        _base.rect();
    target.save();
    // The base is opaque: a straight copy, with nothing under it to blend with.
    target.setCompositionMode(QPainter::CompositionMode_Source);
    target.drawImage(QRectF(QPointF(source.topLeft()) / ratio, QSizeF(source.size()) / ratio),
                     _base, source);
    target.restore();
}
