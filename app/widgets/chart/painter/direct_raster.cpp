#include "widgets/chart/painter/direct_raster.h"

#include "widgets/chart/painter/pixel_blend.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>

using PixelBlend::byteMul;
using PixelBlend::over;

namespace {

// A device coordinate kept just outside lo … hi, so that converting a far-off shape's to a pixel
// index cannot overflow; a NaN ends up at lo - 1.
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

// Where step `m` of a span covers across it (lo … hi), and how much of the step it spans.
struct Across {
    double lo, hi, along;
};

template <class Span> Across across(const Span &s, int m)
{
    // The part of this step the span reaches, and its centre line in the middle.
    const double along = std::min(m + 1.0, s.to) - std::max(double(m), s.from);
    const double middle = std::clamp(m + 0.5, s.from, s.to);
    const double centre = s.minor + (middle - s.major) * s.slope;
    return {centre - s.halfThickness, centre + s.halfThickness, along};
}

#ifdef ZOLN_PIXEL_BLEND_SSE2
// The covers of four pixels across a step from `first`, the one under lo moved back inside
// minorLo … minorHi, with no loop whose length varies: those past lo … hi get no cover, and
// blending none leaves them as they are. Kept at or above the clip's first pixel, never below 0,
// the conversion is the floor. Only for a step that covers something (hi > lo).
__m128i fourCovers(const Across &a, int minorLo, int minorHi, int &first)
{
    first = int(std::clamp(a.lo, double(minorLo), double(minorHi - 3)));
    const __m128 n = _mm_setr_ps(0, 1, 2, 3);
    const __m128 from = _mm_set1_ps(float(a.lo - first)), to = _mm_set1_ps(float(a.hi - first));
    const __m128 one = _mm_set1_ps(1);
    __m128 cover = _mm_sub_ps(_mm_min_ps(_mm_add_ps(n, one), to), _mm_max_ps(n, from));
    cover = _mm_min_ps(_mm_max_ps(cover, _mm_setzero_ps()), one);
    return _mm_cvttps_epi32(
        _mm_add_ps(_mm_mul_ps(cover, _mm_set1_ps(float(a.along * 255))), _mm_set1_ps(0.5f)));
}
#endif

template <int Width> void fillRows(quint32 *row, qsizetype step, int rows, quint32 colour)
{
    for (int y = 0; y < rows; ++y, row += step)
        for (int x = 0; x < Width; ++x)
            row[x] = colour;
}

} // namespace

// What a recording writer keeps, and the order of it in each band of rows; kept from frame to
// frame, so that recording allocates nothing once it has grown.
struct DirectRaster::Recording {
    std::vector<Recorded> shapes;
    std::vector<Span> spans;
    std::vector<std::vector<quint32>> bands;
};

DirectRaster::Recording &DirectRaster::_recorded()
{
    thread_local Recording kept;
    return kept;
}

std::optional<DirectRaster> DirectRaster::of(QPainter &painter, const QRectF &clip)
{
    QPaintEngine *engine = painter.paintEngine();
    // The engine's device, not the painter's: a widget's painter writes to its window's backing
    // store.
    const int painted = painter.device() ? painter.device()->devType() : 0;
    QPaintDevice *device = engine ? engine->paintDevice() : nullptr;
    if (!engine || engine->type() != QPaintEngine::Raster || !device ||
        device->devType() != QInternal::Image ||
        (painted != QInternal::Image && painted != QInternal::Widget))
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
    // A widget's painter keeps to the part of the backing store being repainted, in device
    // pixels; the writer keeps to one rectangle of it.
    const QRegion system = engine->systemClip();
    if (system.rectCount() > 1)
        return std::nullopt;
    const QRect bounds = system.isEmpty() ? image->rect() : system.boundingRect() & image->rect();

    QRectF within = clip;
    if (painter.hasClipping()) {
        // The writer keeps to one rectangle; a frame painted in part has a region.
        const QRegion region = painter.clipRegion();
        if (region.rectCount() != 1)
            return std::nullopt;
        within &= QRectF(region.boundingRect());
    }

    DirectRaster raster;
    raster._scale = transform.m11();
    raster._dx = transform.dx();
    raster._dy = transform.dy();
    const QRectF area = transform.mapRect(within);
    raster._clip = QRect(QPoint(pixelRound(area.left(), bounds.left(), bounds.right()),
                                pixelRound(area.top(), bounds.top(), bounds.bottom())),
                         QPoint(pixelRound(area.right(), bounds.left(), bounds.right()) - 1,
                                pixelRound(area.bottom(), bounds.top(), bounds.bottom()) - 1))
                       .intersected(bounds);
    raster._bounds = bounds;
    raster._bits = image->bits();
    raster._stride = image->bytesPerLine();
    return raster;
}

bool DirectRaster::_beginStroke(const QColor &colour, double halfWidth)
{
    const quint32 premultiplied = qPremultiply(colour.rgba());
    if (premultiplied == 0 || !(halfWidth > 0) || _clip.isEmpty())
        return false;
    _colour = premultiplied;
    // A step across covers at most the width over the cosine of 45° and meets one pixel more;
    // up to four are blended at once where the processor and the clip allow it.
#ifdef ZOLN_PIXEL_BLEND_SSE2
    const int across = int(std::ceil(2 * halfWidth * std::sqrt(2.0))) + 1;
    _fourAcross = across <= 4 && std::min(_clip.width(), _clip.height()) >= 4;
    if (_fourAcross)
        return true;
#endif
    // Otherwise pixel by pixel and at once (after what was recorded), from the colour at each of
    // the 256 covers and what it leaves of the pixel under it: one look-up and one multiply a
    // pixel.
    replay();
    for (quint32 alpha = 0; alpha < 256; ++alpha) {
        _ink.source[alpha] = byteMul(premultiplied, alpha);
        _ink.keep[alpha] = 255 - (_ink.source[alpha] >> 24);
    }
    return true;
}

void DirectRaster::strokeLines(std::span<const QLineF> lines, const QColor &colour, double width,
                               Qt::PenCapStyle cap)
{
    const double halfWidth = width * _scale / 2;
    if (!_beginStroke(colour, halfWidth))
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
            _strokeRun(lines.subspan(k, end - k), halfWidth);
            k = end;
        } else {
            _strokeLine(lines[k], halfWidth, capLength);
            ++k;
        }
    }
}

void DirectRaster::strokeDashes(std::span<const QLineF> segments, const QColor &colour,
                                double width, double on, double off)
{
    const double halfWidth = width * _scale / 2;
    if (!(on > 0) || !(off >= 0) || !_beginStroke(colour, halfWidth))
        return;
    for (const QLineF &segment : segments) {
        const double ax = segment.x1() * _scale + _dx, ay = segment.y1() * _scale + _dy;
        const double dx = segment.dx() * _scale, dy = segment.dy() * _scale;
        const double length = std::sqrt(dx * dx + dy * dy);
        if (!(length > 0) || !std::isfinite(length) || !std::isfinite(ax) || !std::isfinite(ay))
            continue;
        // The dashes share the segment's slope and thickness; only their ends differ. The
        // pattern is measured in logical pixels.
        const bool steep = std::abs(dy) > std::abs(dx);
        const double major = steep ? ay : ax, minor = steep ? ax : ay;
        const double majorSpan = steep ? dy : dx, minorSpan = steep ? dx : dy;
        const double slope = minorSpan / majorSpan;
        const double halfThickness = halfWidth * length / std::abs(majorSpan);
        const double logical = length / _scale;
        // Only the dashes that reach into the clip along the major side: a far-off segment
        // costs no more than the part of it that can be seen.
        const double lo = (steep ? _clip.top() : _clip.left()) - 1.0;
        const double hi = (steep ? _clip.bottom() : _clip.right()) + 2.0;
        const double tA = (lo - major) / majorSpan, tB = (hi - major) / majorSpan;
        const double seenFrom = std::max(0.0, std::min(tA, tB)) * logical;
        const double seenTo = std::min(1.0, std::max(tA, tB)) * logical;
        if (!(seenFrom <= seenTo))
            continue;
        const double period = on + off;
        for (double from = std::floor(seenFrom / period) * period; from < seenTo; from += period) {
            const double t0 = from / logical, t1 = std::min(from + on, logical) / logical;
            _sweep({major + majorSpan * t0, minor + minorSpan * t0, major + majorSpan * t1,
                    minor + minorSpan * t1, slope, halfThickness},
                   steep);
        }
    }
}

void DirectRaster::_strokeRun(std::span<const QLineF> run, double halfWidth)
{
    const auto device = [&](QPointF point) {
        return QPointF(point.x() * _scale + _dx, point.y() * _scale + _dy);
    };
    const double x0 = device(run.front().p1()).x(), x1 = device(run.back().p2()).x();
    if (!std::isfinite(x0) || !std::isfinite(x1))
        return;
    const int l = _clip.left(), r = _clip.right();
    const int first = std::max(l, pixelFloor(x0, l, r)), last = std::min(r, pixelFloor(x1, l, r));
    // Each column takes the segment under its middle, as far as the run reaches: the columns of
    // one segment are one span.
    std::size_t k = 0;
    double end = 0; // of the segment, along the run
    Span span{};
    const auto enter = [&](std::size_t index, int m) {
        k = index;
        const QPointF a = device(run[k].p1()), b = device(run[k].p2());
        end = b.x();
        const double slope = (b.y() - a.y()) / (b.x() - a.x());
        span = {a.x(), a.y(), x0, x1, slope, halfWidth * std::sqrt(1 + slope * slope), m, m, false};
    };
    enter(0, first);
    for (int m = first; m <= last; ++m) {
        const double middle = std::clamp(m + 0.5, x0, x1);
        if (middle > end && k + 1 < run.size()) {
            std::size_t next = k + 1;
            while (next + 1 < run.size() && middle > device(run[next].p2()).x())
                ++next;
            span.last = m - 1;
            _paintSpan(span);
            enter(next, m);
        }
    }
    span.last = last;
    _paintSpan(span);
}

void DirectRaster::_strokeLine(QLineF line, double halfWidth, double capLength)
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
        _sweep({ax, ay, bx, by, dy * perStep, halfWidth * length * std::abs(perStep)}, false);
    } else {
        const double perStep = 1 / dy;
        _sweep({ay, ax, by, bx, dx * perStep, halfWidth * length * std::abs(perStep)}, true);
    }
}

void DirectRaster::_sweep(Sweep s, bool steep)
{
    if (s.major0 > s.major1)
        std::swap(s.major0, s.major1), std::swap(s.minor0, s.minor1);
    const int majorLo = steep ? _clip.top() : _clip.left();
    const int majorHi = steep ? _clip.bottom() : _clip.right();
    const int first = std::max(majorLo, pixelFloor(s.major0, majorLo, majorHi));
    const int last = std::min(majorHi, pixelFloor(s.major1, majorLo, majorHi));
    _paintSpan(
        {s.major0, s.minor0, s.major0, s.major1, s.slope, s.halfThickness, first, last, steep});
}

void DirectRaster::_paintSpan(const Span &span)
{
    if (span.last < span.first)
        return;
    if (_recording)
        return _recordSpan(span);
    for (int m = span.first; m <= span.last; ++m) {
        const Across a = across(span, m);
        _cross(m, span.steep, a.lo, a.hi, a.along);
    }
}

void DirectRaster::_recordSpan(const Span &span)
{
    // Kept whole and swept band by band at replay: a steep span's steps are rows, so each band
    // takes its own; an x-major one is cut into chunks of a few columns, each kept with the rows
    // its steps reach (they move one way along a segment).
    Recording &kept = _recorded();
    const auto index = quint32(kept.spans.size());
    kept.spans.push_back(span);
    if (span.steep) {
        kept.shapes.push_back(
            {Recorded::Steps, span.first, span.first, span.last, span.last, _colour, index});
        return;
    }
    constexpr int chunk = 16;
    const int minorLo = _clip.top(), minorHi = _clip.bottom();
    const auto firstRow = [&](const Across &a) {
        return int(std::clamp(a.lo, double(minorLo), double(minorHi - 3)));
    };
    for (int m0 = span.first; m0 <= span.last; m0 += chunk) {
        const int m1 = std::min(span.last, m0 + chunk - 1);
        const Across a = across(span, m0), b = across(span, m1);
        int y0 = minorLo, y1 = minorHi;
        if (a.hi > a.lo && b.hi > b.lo) {
            y0 = std::min(firstRow(a), firstRow(b));
            y1 = std::max(firstRow(a), firstRow(b)) + 3;
        }
        kept.shapes.push_back({Recorded::Steps, m0, y0, m1, y1, _colour, index});
    }
}

void DirectRaster::_cross(int m, bool steep, double lo, double hi, double along)
{
    if (!(hi > lo)) // nothing across, or a NaN
        return;
    const int minorLo = steep ? _clip.left() : _clip.top();
    const int minorHi = steep ? _clip.right() : _clip.bottom();
    // One step across is a row of an x-major stroke, a pixel of a steep one.
    const qsizetype step = steep ? 1 : _stride / 4;
#ifdef ZOLN_PIXEL_BLEND_SSE2
    if (_fourAcross) {
        int first = 0;
        const __m128i alpha = fourCovers({lo, hi, along}, minorLo, minorHi, first);
        quint32 *pixel = steep ? &_pixel(first, m) : &_pixel(m, first);
        PixelBlend::storeFour(pixel, step,
                              PixelBlend::coverFour(PixelBlend::loadFour(pixel, step),
                                                    _mm_set1_epi32(int(_colour)), alpha));
        return;
    }
#endif
    const int from = std::max(minorLo, pixelFloor(lo, minorLo, minorHi));
    const int to = std::min(minorHi, pixelFloor(hi, minorLo, minorHi));
    if (to < from)
        return;
    quint32 *pixel = steep ? &_pixel(from, m) : &_pixel(m, from);
    const double scale = along * 255;
    for (int n = from; n <= to; ++n, pixel += step) {
        // [n, n + 1] meets [lo, hi] here, so the overlap is never negative.
        const double cover = std::min(n + 1.0, hi) - std::max(double(n), lo);
        const auto alpha = std::min(quint32(cover * scale + 0.5), 255u);
        *pixel = _ink.source[alpha] + byteMul(*pixel, _ink.keep[alpha]);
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

bool DirectRaster::drawAliasedAxisLines(std::span<const QLineF> lines, const QColor &colour,
                                        Qt::PenCapStyle cap)
{
    if (_scale != 1 || (cap != Qt::FlatCap && cap != Qt::SquareCap))
        return false;
    for (const QLineF &line : lines)
        if (line.dx() != 0 && line.dy() != 0)
            return false;
    const quint32 premultiplied = qPremultiply(colour.rgba());
    if (premultiplied == 0 || _clip.isEmpty())
        return true;
    const int l = _clip.left(), r = _clip.right(), t = _clip.top(), b = _clip.bottom();
    // A square cap runs half a pixel on past each end.
    const double reach = cap == Qt::SquareCap ? 0.5 : 0;
    for (const QLineF &line : lines) {
        const double x1 = line.x1() + _dx, x2 = line.x2() + _dx;
        const double y1 = line.y1() + _dy, y2 = line.y2() + _dy;
        // The pixels the engine sets: the row (or column) the line runs in, and the span
        // between its rounded ends; a square-capped point is the pixel nearest to it.
        if (line.dx() == 0 && line.dy() == 0) {
            if (reach > 0) {
                const int x = pixelFloor(x1 + 0.5, l, r), y = pixelFloor(y1 + 0.5, t, b);
                _fill(std::max(l, x), std::min(r, x), std::max(t, y), std::min(b, y),
                      premultiplied);
            }
        } else if (line.dy() == 0) {
            _fill(std::max(l, pixelRound(std::min(x1, x2) - reach, l, r)),
                  std::min(r, pixelRound(std::max(x1, x2) + reach, l, r) - 1),
                  std::max(t, pixelFloor(y1, t, b)), std::min(b, pixelFloor(y1, t, b)),
                  premultiplied);
        } else {
            _fill(std::max(l, pixelFloor(x1, l, r)), std::min(r, pixelFloor(x1, l, r)),
                  std::max(t, pixelRound(std::min(y1, y2) - reach, t, b)),
                  std::min(b, pixelRound(std::max(y1, y2) + reach, t, b) - 1), premultiplied);
        }
    }
    return true;
}

void DirectRaster::fillAll(const QColor &colour)
{
    if (!_bounds.isEmpty())
        _fill(_bounds.left(), _bounds.right(), _bounds.top(), _bounds.bottom(),
              qPremultiply(colour.rgba()));
}

void DirectRaster::record()
{
    _recording = true;
}

void DirectRaster::replay()
{
    if (!_recording)
        return;
    _recording = false;
    Recording &kept = _recorded();
    // Bands of 128 to 256 kB, with room in the cache for the shapes' own records; a power of two
    // rows, so that a row's band is a shift rather than a division.
    int shift = 3;
    while ((qsizetype(2) << shift) * _stride <= (256 << 10))
        ++shift;
    const int rows = 1 << shift;
    const int count = _bounds.isEmpty() ? 0 : (_bounds.bottom() >> shift) + 1;
    if (int(kept.bands.size()) < count)
        kept.bands.resize(std::size_t(count));
    for (int band = 0; band < count; ++band)
        kept.bands[std::size_t(band)].clear();
    for (std::size_t k = 0; k < kept.shapes.size(); ++k)
        for (int band = kept.shapes[k].y >> shift; band <= kept.shapes[k].y1 >> shift; ++band)
            kept.bands[std::size_t(band)].push_back(quint32(k));
    for (int band = 0; band < count; ++band)
        for (quint32 k : kept.bands[std::size_t(band)]) {
            const Recorded &r = kept.shapes[k];
            const int top = band * rows, bottom = top + rows - 1;
            if (r.kind == Recorded::Fill)
                _fillNow(r.x, r.x1, std::max(r.y, top), std::min(r.y1, bottom), r.colour);
            else
                _replaySteps(r, kept.spans[r.span], top, bottom);
        }
    kept.shapes.clear();
    kept.spans.clear();
}

void DirectRaster::_replaySteps(const Recorded &r, const Span &span, int top, int bottom)
{
#ifdef ZOLN_PIXEL_BLEND_SSE2
    // The steps of the span that reach into the band: a steep span's rows in it, every column of
    // an x-major one's chunk, its four pixels in the band.
    const int m0 = span.steep ? std::max(r.x, top) : r.x;
    const int m1 = span.steep ? std::min(r.x1, bottom) : r.x1;
    const int minorLo = span.steep ? _clip.left() : _clip.top();
    const int minorHi = span.steep ? _clip.right() : _clip.bottom();
    const qsizetype step = span.steep ? 1 : _stride / 4;
    const __m128i colour = _mm_set1_epi32(int(r.colour));
    for (int m = m0; m <= m1; ++m) {
        const Across a = across(span, m);
        if (!(a.hi > a.lo))
            continue;
        int first = 0;
        const __m128i alpha = fourCovers(a, minorLo, minorHi, first);
        if (span.steep || (first >= top && first + 3 <= bottom)) {
            quint32 *pixel = span.steep ? &_pixel(first, m) : &_pixel(m, first);
            PixelBlend::storeFour(
                pixel, step,
                PixelBlend::coverFour(PixelBlend::loadFour(pixel, step), colour, alpha));
            continue;
        }
        if (first + 3 < top || first > bottom)
            continue;
        // A column step across the edge of the band: its pixels in this band, one by one.
        alignas(16) quint32 covers[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(covers), alpha);
        for (int n = std::max(0, top - first); n <= std::min(3, bottom - first); ++n) {
            quint32 &pixel = _pixel(m, first + n);
            pixel = over(byteMul(r.colour, covers[n]), pixel);
        }
    }
#else
    Q_UNUSED(r)
    Q_UNUSED(span)
    Q_UNUSED(top)
    Q_UNUSED(bottom)
#endif
}

void DirectRaster::_fill(int x0, int x1, int y0, int y1, quint32 colour)
{
    if (x1 < x0 || y1 < y0)
        return;
    if (_recording) {
        _recorded().shapes.push_back({Recorded::Fill, x0, y0, x1, y1, colour, 0});
        return;
    }
    _fillNow(x0, x1, y0, y1, colour);
}

void DirectRaster::_fillNow(int x0, int x1, int y0, int y1, quint32 colour)
{
    if (x1 < x0 || y1 < y0)
        return;
    const qsizetype step = _stride / 4;
    quint32 *row = &_pixel(x0, y0);
    const int width = x1 - x0 + 1;
    if (colour >> 24 == 255) {
        // Bars are a few pixels wide: a row of a known width is a store or two.
        const int rows = y1 - y0 + 1;
        switch (width) {
        case 1:
            return fillRows<1>(row, step, rows, colour);
        case 2:
            return fillRows<2>(row, step, rows, colour);
        case 3:
            return fillRows<3>(row, step, rows, colour);
        case 4:
            return fillRows<4>(row, step, rows, colour);
        default:
            for (int y = 0; y < rows; ++y, row += step)
                std::fill(row, row + width, colour);
            return;
        }
    }
#ifdef ZOLN_PIXEL_BLEND_SSE2
    const __m128i four = _mm_set1_epi32(int(colour));
    if (width < 4) {
        // Narrow bars and vertical dashes: four rows of a column at a time.
        const int rows = y1 - y0 + 1;
        for (int x = 0; x < width; ++x) {
            quint32 *pixel = row + x;
            int y = 0;
            for (; y + 4 <= rows; y += 4, pixel += 4 * step)
                PixelBlend::storeFour(
                    pixel, step, PixelBlend::overFour(four, PixelBlend::loadFour(pixel, step)));
            for (; y < rows; ++y, pixel += step)
                *pixel = over(colour, *pixel);
        }
        return;
    }
#endif
    for (int y = y0; y <= y1; ++y, row += step) {
        int x = 0;
#ifdef ZOLN_PIXEL_BLEND_SSE2
        for (; x + 4 <= width; x += 4) {
            auto *at = reinterpret_cast<__m128i *>(row + x);
            _mm_storeu_si128(at, PixelBlend::overFour(four, _mm_loadu_si128(at)));
        }
#endif
        for (; x < width; ++x)
            row[x] = over(colour, row[x]);
    }
}
