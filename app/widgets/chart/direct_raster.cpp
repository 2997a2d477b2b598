#include "widgets/chart/direct_raster.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// x × a / 255 on each of the four bytes of x, rounded as the raster engine rounds it.
quint32 byteMul(quint32 x, quint32 a)
{
    quint32 redBlue = (x & 0xff00ff) * a;
    redBlue = ((redBlue + ((redBlue >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    quint32 alphaGreen = ((x >> 8) & 0xff00ff) * a;
    alphaGreen = (alphaGreen + ((alphaGreen >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return alphaGreen | redBlue;
}

// A premultiplied source over a premultiplied destination.
quint32 over(quint32 source, quint32 destination)
{
    return source + byteMul(destination, 255 - (source >> 24));
}

// A device coordinate as a pixel index, kept just outside lo … hi so that far-off shapes cannot
// overflow the conversion.
// Clamped first, so that the conversion stays in range; a NaN ends up at lo - 1.
double kept(double value, int lo, int hi)
{
    return std::max(double(lo) - 1, std::min(value, double(hi) + 1));
}

int pixelFloor(double value, int lo, int hi)
{
    const double inRange = kept(value, lo, hi);
    const int truncated = int(inRange);
    return truncated - (inRange < truncated);
}

int pixelRound(double value, int lo, int hi)
{
    return int(std::lround(kept(value, lo, hi)));
}

} // namespace

std::optional<DirectRaster> DirectRaster::of(QPainter &painter, const QRectF &clip)
{
    const QPaintEngine *engine = painter.paintEngine();
    QPaintDevice *device = painter.device();
    if (!engine || engine->type() != QPaintEngine::Raster || !device ||
        device->devType() != QInternal::Image)
        return std::nullopt;
    auto *image = static_cast<QImage *>(device);
    // A shared image would be copied by bits(), away from the buffer the painter writes.
    if ((image->format() != QImage::Format_ARGB32_Premultiplied &&
         image->format() != QImage::Format_RGB32) ||
        !image->isDetached())
        return std::nullopt;
    const QTransform transform = painter.deviceTransform();
    // Moved by whole pixels only: the engine rounds a fractional move apart from the shape.
    if (transform.type() > QTransform::TxScale || transform.m11() != transform.m22() ||
        !(transform.m11() > 0) || transform.dx() != std::floor(transform.dx()) ||
        transform.dy() != std::floor(transform.dy()))
        return std::nullopt;
    if (painter.opacity() != 1.0 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return std::nullopt;

    DirectRaster raster;
    raster._scale = transform.m11();
    raster._dx = transform.dx();
    raster._dy = transform.dy();
    const QRectF area = transform.mapRect(clip);
    const QRect bounds = image->rect();
    raster._clip = QRect(QPoint(pixelRound(area.left(), bounds.left(), bounds.right()),
                                pixelRound(area.top(), bounds.top(), bounds.bottom())),
                         QPoint(pixelRound(area.right(), bounds.left(), bounds.right()) - 1,
                                pixelRound(area.bottom(), bounds.top(), bounds.bottom()) - 1))
                       .intersected(bounds);
    raster._bits = image->bits();
    raster._stride = image->bytesPerLine();
    return raster;
}

void DirectRaster::strokeLines(std::span<const QLineF> lines, const QColor &colour, double width,
                               Qt::PenCapStyle cap)
{
    const quint32 premultiplied = qPremultiply(colour.rgba());
    const double halfWidth = width * _scale / 2;
    if (premultiplied == 0 || !(halfWidth > 0) || _clip.isEmpty())
        return;
    // A square cap runs half the width on past each end.
    const double capLength = cap == Qt::SquareCap ? halfWidth : 0;
    // Flat-ended segments that follow on from each other left to right, none steeper than
    // 45°, are swept as one: the column where two meet is then covered once, as by one stroke.
    // The rest, and those on their own, are swept one by one.
    const auto shallow = [&](const QLineF &line) {
        return cap == Qt::FlatCap && line.dx() > 0 && std::abs(line.dy()) <= line.dx();
    };
    for (std::size_t k = 0; k < lines.size();) {
        std::size_t end = k;
        while (end < lines.size() && shallow(lines[end]) &&
               (end == k || lines[end - 1].p2() == lines[end].p1()))
            ++end;
        if (end > k) {
            _strokeRun(lines.subspan(k, end - k), premultiplied, halfWidth);
            k = end;
        } else {
            _strokeLine(lines[k], premultiplied, halfWidth, capLength);
            ++k;
        }
    }
}

void DirectRaster::_strokeRun(std::span<const QLineF> run, quint32 colour, double halfWidth)
{
    const auto device = [&](QPointF point) {
        return QPointF(point.x() * _scale + _dx, point.y() * _scale + _dy);
    };
    const double x0 = device(run.front().p1()).x(), x1 = device(run.back().p2()).x();
    if (!std::isfinite(x0) || !std::isfinite(x1))
        return;
    const int l = _clip.left(), r = _clip.right();
    const int first = std::max(l, pixelFloor(x0, l, r)), last = std::min(r, pixelFloor(x1, l, r));
    std::size_t k = 0;
    QPointF a, b;
    double slope = 0, halfThickness = 0;
    const auto enter = [&](std::size_t index) {
        k = index;
        a = device(run[k].p1()), b = device(run[k].p2());
        slope = (b.y() - a.y()) / (b.x() - a.x());
        halfThickness = halfWidth * std::sqrt(1 + slope * slope);
    };
    enter(0);
    for (int m = first; m <= last; ++m) {
        // Each column takes the segment under its middle, as far as the run reaches.
        const double middle = std::clamp(m + 0.5, x0, x1);
        if (middle > b.x() && k + 1 < run.size()) {
            std::size_t next = k + 1;
            while (next + 1 < run.size() && middle > device(run[next].p2()).x())
                ++next;
            enter(next);
        }
        const double centre = a.y() + (middle - a.x()) * slope;
        if (!std::isfinite(centre))
            continue;
        const double along = std::min(m + 1.0, x1) - std::max(double(m), x0);
        _cross(m, false, centre - halfThickness, centre + halfThickness, along, colour);
    }
}

void DirectRaster::_strokeLine(QLineF line, quint32 colour, double halfWidth, double capLength)
{
    double ax = line.x1() * _scale + _dx, ay = line.y1() * _scale + _dy;
    double bx = line.x2() * _scale + _dx, by = line.y2() * _scale + _dy;
    const double dx = bx - ax, dy = by - ay;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0) || !std::isfinite(length) || !std::isfinite(ax) || !std::isfinite(ay))
        return;
    // A square cap lengthens the segment by half the width at each end.
    const double cap = capLength / length, ex = dx * cap, ey = dy * cap;
    ax -= ex, ay -= ey, bx += ex, by += ey;
    // Swept along its longer side, one pixel at a time: each step across it covers the band
    // between the two edges, as thick there as the width over the cosine of the slope.
    if (std::abs(dx) >= std::abs(dy)) {
        const double perStep = 1 / dx;
        _sweep({ax, ay, bx, by, dy * perStep, halfWidth * length * std::abs(perStep)}, colour,
               false);
    } else {
        const double perStep = 1 / dy;
        _sweep({ay, ax, by, bx, dx * perStep, halfWidth * length * std::abs(perStep)}, colour,
               true);
    }
}

void DirectRaster::_sweep(Sweep s, quint32 colour, bool steep)
{
    if (s.major0 > s.major1)
        std::swap(s.major0, s.major1), std::swap(s.minor0, s.minor1);
    const int majorLo = steep ? _clip.top() : _clip.left();
    const int majorHi = steep ? _clip.bottom() : _clip.right();
    const int first = std::max(majorLo, pixelFloor(s.major0, majorLo, majorHi));
    const int last = std::min(majorHi, pixelFloor(s.major1, majorLo, majorHi));
    for (int m = first; m <= last; ++m) {
        // The part of this step the segment spans, and its centre line in the middle.
        const double along = std::min(m + 1.0, s.major1) - std::max(double(m), s.major0);
        const double middle = std::clamp(m + 0.5, s.major0, s.major1);
        const double centre = s.minor0 + (middle - s.major0) * s.slope;
        _cross(m, steep, centre - s.halfThickness, centre + s.halfThickness, along, colour);
    }
}

void DirectRaster::_cross(int m, bool steep, double lo, double hi, double along, quint32 colour)
{
    const int minorLo = steep ? _clip.left() : _clip.top();
    const int minorHi = steep ? _clip.right() : _clip.bottom();
    const int from = std::max(minorLo, pixelFloor(lo, minorLo, minorHi));
    const int to = std::min(minorHi, pixelFloor(hi, minorLo, minorHi));
    if (to < from)
        return;
    // One step across is a row of an x-major stroke, a pixel of a steep one.
    const qsizetype step = steep ? 1 : _stride / 4;
    quint32 *pixel = steep ? &_pixel(from, m) : &_pixel(m, from);
    const double scale = along * 255;
    for (int n = from; n <= to; ++n, pixel += step) {
        // [n, n + 1] meets [lo, hi] here, so the overlap is never negative.
        const double cover = std::min(n + 1.0, hi) - std::max(double(n), lo);
        // No branch: full cover of an opaque colour gives the colour, none the pixel.
        const auto alpha = std::min(quint32(cover * scale + 0.5), 255u);
        *pixel = over(byteMul(colour, alpha), *pixel);
    }
}

void DirectRaster::fillRects(std::span<const QRectF> rects, const QColor &colour)
{
    const quint32 premultiplied = qPremultiply(colour.rgba());
    if (premultiplied == 0 || _clip.isEmpty())
        return;
    const int l = _clip.left(), r = _clip.right(), t = _clip.top(), b = _clip.bottom();
    for (const QRectF &rect : rects) {
        const QRectF shape = rect.normalized();
        _fill(std::max(l, pixelRound(shape.left() * _scale + _dx, l, r)),
              std::min(r, pixelRound(shape.right() * _scale + _dx, l, r) - 1),
              std::max(t, pixelRound(shape.top() * _scale + _dy, t, b)),
              std::min(b, pixelRound(shape.bottom() * _scale + _dy, t, b) - 1), premultiplied);
    }
}

bool DirectRaster::drawAliasedAxisLines(std::span<const QLineF> lines, const QColor &colour)
{
    if (_scale != 1)
        return false;
    for (const QLineF &line : lines)
        if (line.dx() != 0 && line.dy() != 0)
            return false;
    const quint32 premultiplied = qPremultiply(colour.rgba());
    if (premultiplied == 0 || _clip.isEmpty())
        return true;
    const int l = _clip.left(), r = _clip.right(), t = _clip.top(), b = _clip.bottom();
    for (const QLineF &line : lines) {
        const double x1 = line.x1() + _dx, x2 = line.x2() + _dx;
        const double y1 = line.y1() + _dy, y2 = line.y2() + _dy;
        // The pixels the engine sets: the row (or column) the line runs in, and the span
        // between its rounded ends.
        if (line.dy() == 0)
            _fill(std::max(l, pixelRound(std::min(x1, x2), l, r)),
                  std::min(r, pixelRound(std::max(x1, x2), l, r) - 1),
                  std::max(t, pixelFloor(y1, t, b)), std::min(b, pixelFloor(y1, t, b)),
                  premultiplied);
        else
            _fill(std::max(l, pixelFloor(x1, l, r)), std::min(r, pixelFloor(x1, l, r)),
                  std::max(t, pixelRound(std::min(y1, y2), t, b)),
                  std::min(b, pixelRound(std::max(y1, y2), t, b) - 1), premultiplied);
    }
    return true;
}

void DirectRaster::_fill(int x0, int x1, int y0, int y1, quint32 colour)
{
    if (x1 < x0 || y1 < y0)
        return;
    const qsizetype step = _stride / 4;
    quint32 *row = &_pixel(x0, y0);
    const int width = x1 - x0 + 1;
    if (colour >> 24 == 255) {
        for (int y = y0; y <= y1; ++y, row += step)
            std::fill(row, row + width, colour);
        return;
    }
    for (int y = y0; y <= y1; ++y, row += step)
        for (int x = 0; x < width; ++x)
            row[x] = over(colour, row[x]);
}
