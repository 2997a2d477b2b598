// Anti-aliased strokes and flat fills written straight into the pixels of a raster image, for
// the shapes a chart frame paints by the thousand: series segments, dashes and histogram bars.
// The raster engine spends most of such a frame setting up each small shape (a 1.2 px line of
// 500 segments costs it about 0.3 ms); these loops blend with the engine's own arithmetic, so a
// fill gives the same pixels and a stroke differs only by a step of rounding at its soft edges.
#pragma once

#include <QColor>
#include <QLineF>
#include <QRect>
#include <QRectF>

#include <array>
#include <optional>
#include <span>
#include <vector>

class QPainter;

class DirectRaster {
public:
    // The painter's image when it may be written directly: a raster QImage of its own (not shared)
    // in a 32-bit premultiplied or opaque format, or the backing store a widget's painter writes
    // to, only scaled and moved by whole pixels, painted at full opacity with source-over, clipped
    // to one rectangle at most (a widget's repainted part too). The writer keeps to `clip` (in the
    // painter's coordinates) within that. Empty otherwise, and the caller paints through the
    // painter.
    static std::optional<DirectRaster> of(QPainter &painter, const QRectF &clip);

    // As QPainter::drawLines with an anti-aliased solid pen of `width` and flat or square caps.
    // Flat-ended segments that follow on from each other left to right at 45° or less are one
    // stroke, covering the column where two meet once; any other segment is blended on its own.
    void strokeLines(std::span<const QLineF> lines, const QColor &colour, double width,
                     Qt::PenCapStyle cap = Qt::FlatCap);
    // As strokeLines with flat caps over the dashes of each segment: `on` pixels of ink and `off`
    // pixels of gap, the pattern starting anew at the start of every segment.
    void strokeDashes(std::span<const QLineF> segments, const QColor &colour, double width,
                      double on, double off);
    // As QPainter::drawRects without anti-aliasing or pen: each rectangle's edges rounded to
    // whole device pixels.
    void fillRects(std::span<const QRectF> rects, const QColor &colour);
    // As QPainter::drawLines with a 1 px flat- or square-capped pen and no anti-aliasing, when
    // every line is horizontal or vertical and the device is not scaled; false, with nothing
    // painted, otherwise. (A square-capped line shorter than a 64th of a pixel may differ from
    // the engine's by its one pixel.)
    bool drawAliasedAxisLines(std::span<const QLineF> lines, const QColor &colour,
                              Qt::PenCapStyle cap = Qt::FlatCap);

    // The whole device, clip or none: as QImage::fill on an image, the repainted part of a
    // widget.
    void fillAll(const QColor &colour);

    // From record() on, fills and strokes are kept instead of painted, and replay() paints them
    // in order one band of rows at a time, each band while it sits in the processor's cache: an
    // image of 8 MB does not, and every shape painted at once would fetch its pixels from memory.
    // Painting through the QPainter must wait for replay(). Stops with replay() or the end of the
    // writer.
    void record();
    void replay();

private:
    DirectRaster() = default;
    // A segment in device pixels along its longer side (major) and across it (minor).
    struct Sweep {
        double major0, minor0, major1, minor1, slope, halfThickness;
    };
    // Steps `first` … `last` of a stroke swept one pixel at a time along its major side: at each,
    // the centre line through (major, minor) at `slope` covers `halfThickness` either side, as
    // far as the stroke reaches from `from` to `to`.
    struct Span {
        double major, minor, from, to, slope, halfThickness;
        int first, last;
        bool steep;
    };
    // A fill, or steps of a span, with the rows they may reach.
    struct Recorded {
        enum Kind : quint8 { Fill, Steps } kind;
        int x, y;       // a fill's first pixel; the first step and the first row reached
        int x1, y1;     // the last ones
        quint32 colour; // premultiplied
        quint32 span;   // of steps, in the recording's spans
    };
    struct Recording;
    static Recording &_recorded();
    void _replaySteps(const Recorded &r, const Span &span, int top, int bottom);
    bool _beginStroke(const QColor &colour, double halfWidth); // false: nothing to paint
    // The steps of a stroke, painted with _ink
    void _strokeLine(QLineF line, double halfWidth, double capLength);
    void _sweep(Sweep segment, bool steep);
    void _strokeRun(std::span<const QLineF> run, double halfWidth);
    void _paintSpan(const Span &span); // or recorded, while recording
    void _recordSpan(const Span &span);
    // The pixels across step `m` of a stroke, where it covers lo … hi and `along` of the step.
    void _cross(int m, bool steep, double lo, double hi, double along);
    quint32 &_pixel(int x, int y) { return reinterpret_cast<quint32 *>(_bits + y * _stride)[x]; }
    void _fill(int x0, int x1, int y0, int y1, quint32 colour); // inclusive, clipped
    void _fillNow(int x0, int x1, int y0, int y1, quint32 colour);

    uchar *_bits = nullptr;
    qsizetype _stride = 0;
    QRect _clip; // device pixels
    double _scale = 1, _dx = 0, _dy = 0;
    // The stroke's colour at each cover of a pixel, premultiplied, and the share of the pixel
    // under it that it keeps.
    struct Ink {
        std::array<quint32, 256> source;
        std::array<quint32, 256> keep;
    } _ink;
    quint32 _colour = 0;      // of the stroke, premultiplied
    bool _fourAcross = false; // a step across the stroke meets at most four pixels
    QRect _bounds;            // of the device
    bool _recording = false;
};
