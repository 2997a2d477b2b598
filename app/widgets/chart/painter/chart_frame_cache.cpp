#include "widgets/chart/painter/chart_frame_cache.h"

#include "widgets/chart/painter/chart_painter.h"

#include <QPainter>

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

} // namespace

ChartFrameCache::Key ChartFrameCache::Key::of(const ChartPaintInput &in, QSizeF size,
                                              qreal devicePixelRatio)
{
    return {
        in.candles,    in.showGrid,   in.showVolume,      in.visibleCount, in.barOffset, in.period,
        in.digits,     in.indicators, in.tzOffsetSeconds, in.noVolumeText, in.darkUi,    in.upIsRed,
        in.background, size,          devicePixelRatio};
}

bool ChartFrameCache::Key::operator==(const Key &other) const
{
    // Bar lists are replaced, never edited in place, so a list still held here that shares its
    // data with the input's is the same series.
    const bool sameBars = candles.size() == other.candles.size() &&
                          (candles.isEmpty() || candles.constData() == other.candles.constData());
    return sameBars && showGrid == other.showGrid && showVolume == other.showVolume &&
           visibleCount == other.visibleCount && barOffset == other.barOffset &&
           period == other.period && digits == other.digits && indicators == other.indicators &&
           tzOffsetSeconds == other.tzOffsetSeconds && noVolumeText == other.noVolumeText &&
           darkUi == other.darkUi && upIsRed == other.upIsRed && background == other.background &&
           size == other.size && devicePixelRatio == other.devicePixelRatio;
}

void ChartFrameCache::paint(QPainter &target, QSizeF size, qreal devicePixelRatio,
                            const ChartPaintInput &input, ChartPainter &painter)
{
    Key key = Key::of(input, size, devicePixelRatio);
    if (!_key || !(*_key == key)) {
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
        ++_baseRepaints;
    }
    target.save();
    // The base is opaque: a straight copy, with nothing under it to blend with.
    target.setCompositionMode(QPainter::CompositionMode_Source);
    target.drawImage(QPointF(0, 0), _base);
    target.restore();
    painter.paintTop(target, size, input);
}
