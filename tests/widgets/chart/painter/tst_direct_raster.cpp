// Direct writes into a raster image next to what QPainter paints for the same shapes: fills and
// aliased axis lines pixel for pixel, anti-aliased strokes within rounding of their soft edges.
#include "widgets/chart/painter/direct_raster.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

// Opaque, so a translucent colour blends into an opaque result and the alpha of a canvas pixel
// never needs comparing. Its red of 20 is low on purpose of the ink count in compare(), which
// reads ink as red above this value.
const QColor background(20, 24, 30);
const QSize canvas(240, 160);

QImage blank(QImage::Format format = QImage::Format_ARGB32_Premultiplied)
{
    QImage image(canvas, format);
    image.fill(background);
    return image;
}

// Paints on a blank image moved by `offset` and scaled by `scale`.
template <typename Paint> QImage engine(double scale, QPointF offset, Paint paint)
{
    QImage image = blank();
    QPainter p(&image);
    // Translation comes before scaling, so the offset stays in device pixels: a point lands at
    // offset + scale * point. With offset (3, -2) and scale 2, (10, 10) would land on (23, 18).
    p.translate(offset);
    p.scale(scale, scale);
    paint(p);
    return image;
}

// The same through the direct writer, clipped to the whole image as the engine is.
template <typename Paint> QImage direct(double scale, QPointF offset, Paint paint)
{
    return engine(scale, offset, [&](QPainter &p) {
        const QRectF whole(QPointF(0, 0), QSizeF(canvas));
        // The clip is given in the painter's own coordinates, so the device rectangle is mapped
        // back through the transform: at scale 2 the 240 x 160 canvas becomes 120 x 80, and at
        // offset (3, -2) it starts at (-3, 2).
        std::optional<DirectRaster> raster =
            DirectRaster::of(p, p.deviceTransform().inverted().mapRect(whole));
        if (!raster)
            qFatal("no direct writer on a plain image");
        paint(*raster);
    });
}

// The red ink above the background, summed, and the share of inked pixels whose channels differ
// by more than a third of the full step.
struct Difference {
    // Our ink over theirs, 1 when equal. It is 0 when the second image has no ink, so a comparison
    // against an empty picture fails the tolerance checks rather than passing.
    double inkRatio;
    double farOff;
};

Difference compare(const QImage &ours, const QImage &theirs)
{
    // The ink sums are signed: a pixel less red than the background takes ink away, so the shapes
    // compared need a colour well above red 20.
    qint64 ourInk = 0, theirInk = 0, inked = 0, farOff = 0;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            const QRgb a = ours.pixel(x, y), b = theirs.pixel(x, y);
            ourInk += qRed(a) - background.red();
            theirInk += qRed(b) - background.red();
            // A pixel counts once if either image has ink there, so a stroke painted in two
            // different places enlarges the share's base as well as its count of differing pixels.
            inked += a != background.rgb() || b != background.rgb();
            int largest = 0;
            // Blue, green and red in turn; the largest of the three differences decides. Alpha, at
            // shift 24, is left out.
            for (int shift : {0, 8, 16})
                largest = std::max(largest,
                                   std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)));
            // 80 is just over a third of 235, the step from the background's red of 20 to the 255
            // of the stroke colours.
            farOff += largest > 80;
        }
    return {theirInk > 0 ? double(ourInk) / double(theirInk) : 0,
            inked > 0 ? double(farOff) / double(inked) : 0};
}

// A joined polyline from x = 10 around y = 80. Each segment starts at the exact point where the
// one before ended, and points stop once k * step reaches 220: a step of 3.3 gives k = 0 to 66, so
// 66 segments ending at x = 227.8. `amplitude` sets a slow swing of about 44 points a period,
// `wobble` a fast one of under 4 points.
QList<QLineF> wave(double step, double amplitude, double wobble)
{
    QList<QLineF> lines;
    QPointF previous;
    for (int k = 0; k * step < 220; ++k) {
        const QPointF point(10 + k * step,
                            80 + amplitude * std::sin(k / 7.0) + wobble * std::sin(k * 1.7));
        if (k > 0)
            lines.append(QLineF(previous, point));
        previous = point;
    }
    return lines;
}

// Each segment cut to its first `length` pixels, as a dashed series is.
QList<QLineF> dashes(QList<QLineF> lines, double length)
{
    for (QLineF &line : lines)
        if (line.length() > length)
            line.setLength(length);
    return lines;
}

} // namespace

// QTest runs the private slots one by one and calls a test once for each row of the slot with the
// same name plus `_data`. Tests share no images, so they don't depend on their order.
class TestDirectRaster : public QObject {
    Q_OBJECT
private slots:
    void fillsAsTheEngine_data();
    void fillsAsTheEngine();
    void axisLinesAsTheEngine_data();
    void axisLinesAsTheEngine();
    void onlyAxisLinesOnAnUnscaledDevice();
    void strokesFollowTheEngine_data();
    void strokesFollowTheEngine();
    void dashesAsTheirOwnStrokes_data();
    void dashesAsTheirOwnStrokes();
    void recordedShapesReplayAsPainted();
    void refusesWhatItCannotWrite();
    void brokenCoordinatesStayInsideTheClip();
};

void TestDirectRaster::fillsAsTheEngine_data()
{
    QTest::addColumn<QList<QRectF>>("rects");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPointF>("offset");
    // Edge cases of rounding and clipping: a bar 0.4 high, one 0.3 wide, one with negative width
    // and height, and two that hang over the top left and bottom right corners.
    const QList<QRectF> bars{{10.2, 20.7, 3.4, 60.1}, {14.5, 40.5, 2.5, 0.4},
                             {30, 10, 0.3, 30},       {50.5, 70.25, -8.2, -20.6},
                             {-5, -5, 20, 20},        {230, 150, 40, 40}};
    QTest::newRow("opaque") << bars << QColor(200, 60, 40) << 1.0 << QPointF();
    // The extra rectangle covers x 12 to 42 and y 30 to 60, across the first three bars. Where
    // they overlap the colour must blend twice, once for each rectangle.
    QTest::newRow("translucent over each other") << (bars + QList<QRectF>{{12, 30, 30, 30}})
                                                 << QColor(40, 200, 90, 0xA0) << 1.0 << QPointF();
    QTest::newRow("moved") << bars << QColor(40, 200, 90, 0x78) << 1.0 << QPointF(3, -2);
    QTest::newRow("scaled twice") << bars << QColor(200, 60, 40) << 2.0 << QPointF();
    QTest::newRow("scaled by 1.5") << bars << QColor(40, 200, 90, 0xA0) << 1.5 << QPointF();
    QTest::newRow("scaled by 1.25") << bars << QColor(200, 60, 40) << 1.25 << QPointF();
}

void TestDirectRaster::fillsAsTheEngine()
{
    QFETCH(QList<QRectF>, rects);
    QFETCH(QColor, colour);
    QFETCH(double, scale);
    QFETCH(QPointF, offset);
    const QImage ours =
        direct(scale, offset, [&](DirectRaster &raster) { raster.fillRects(rects, colour); });
    const QImage theirs = engine(scale, offset, [&](QPainter &p) {
        // Without a pen drawRects() fills only, with no outline. Antialiasing stays off, so partly
        // covered pixels are either painted in full or left alone, and the images can be compared
        // exactly.
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRects(rects);
    });
    QCOMPARE(ours, theirs);
}

void TestDirectRaster::axisLinesAsTheEngine_data()
{
    QTest::addColumn<QList<QLineF>>("lines");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<int>("cap");
    // Includes a line drawn right to left, one running past both sides of the canvas, and one only
    // 0.2 long.
    const QList<QLineF> grid{{0, 20.5, 230, 20.5},       {3.25, 41.75, 7.25, 41.75},
                             {9.5, 60, 2.5, 60},         {100.5, 0, 100.5, 150},
                             {120.3, 40.5, 120.3, 44.5}, {-20, 90.2, 300, 90.2},
                             {40, 70.1, 40.2, 70.1}};
    // Candle wicks: from the high down to the body, zero long where the body reaches the high.
    QList<QLineF> wicks{{50.5, 30, 50.5, 30}, {52.3, 40.4, 52.3, 40.4}, {60.7, 70.5, 60.7, 70.5}};
    // Wicks at many different fractions of a pixel, with lengths cycling through 0, 0.55, 1.1,
    // 1.65 and 2.2. For k = 3, x is 26.11 and top is 20 + 21 + 0.39 = 41.39, so the upper wick
    // ends at 43.04 and the lower one runs from 71.39 to 73.09.
    for (int k = 0; k < 40; ++k) {
        const double x = 10 + k * 5.37, top = 20 + (k * 37) % 90 + k * 0.13;
        wicks << QLineF(x, top, x, top + (k % 5) * 0.55) << QLineF(x, top + 30, x, top + 31.7);
    }
    const QList<QLineF> rails{{10.2, 12.5, 60.6, 12.5}, {70.5, 20.3, 70.5, 20.3}, {5, 140, 6, 140}};
    QTest::newRow("opaque") << grid << QColor(90, 90, 90) << QPointF() << int(Qt::FlatCap);
    QTest::newRow("translucent") << grid << QColor(250, 250, 250, 0x60) << QPointF()
                                 << int(Qt::FlatCap);
    QTest::newRow("moved") << grid << QColor(90, 90, 90) << QPointF(-3, 2) << int(Qt::FlatCap);
    QTest::newRow("square wicks") << wicks << QColor(0, 200, 80) << QPointF() << int(Qt::SquareCap);
    QTest::newRow("square, moved")
        << (wicks + rails) << QColor(250, 40, 60, 0xA0) << QPointF(2, -1) << int(Qt::SquareCap);
}

void TestDirectRaster::axisLinesAsTheEngine()
{
    QFETCH(QList<QLineF>, lines);
    QFETCH(QColor, colour);
    QFETCH(QPointF, offset);
    QFETCH(int, cap);
    const QImage ours = direct(1, offset, [&](DirectRaster &raster) {
        // The return value says whether the lines were written; without this check a refusal would
        // show up only as a difference between the images.
        QVERIFY(raster.drawAliasedAxisLines(lines, colour, Qt::PenCapStyle(cap)));
    });
    const QImage theirs = engine(1, offset, [&](QPainter &p) {
        p.setPen(QPen(colour, 1.0, Qt::SolidLine, Qt::PenCapStyle(cap)));
        p.drawLines(lines);
    });
    QCOMPARE(ours, theirs);
}

void TestDirectRaster::onlyAxisLinesOnAnUnscaledDevice()
{
    // The first line could be written by itself, the second is slanted. The whole list must be
    // refused before anything is painted, hence the comparison with a blank image.
    const QList<QLineF> slanted{{0, 20, 100, 20}, {0, 0, 50, 50}};
    QImage image = direct(1, {}, [&](DirectRaster &raster) {
        QVERIFY(!raster.drawAliasedAxisLines(slanted, Qt::white));
    });
    QCOMPARE(image, blank());
    // Here the line itself is parallel to an axis, so the scale of 2 is the only reason to refuse.
    image = direct(2, {}, [&](DirectRaster &raster) {
        QVERIFY(!raster.drawAliasedAxisLines(QList<QLineF>{{0, 20, 100, 20}}, Qt::white));
    });
    QCOMPARE(image, blank());
}

void TestDirectRaster::strokesFollowTheEngine_data()
{
    QTest::addColumn<QList<QLineF>>("lines");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("cap");
    QTest::addColumn<double>("scale");
    const QColor gold(255, 220, 80);
    QTest::newRow("joined series") << wave(3.3, 50, 0) << gold << 1.2 << int(Qt::FlatCap) << 1.0;
    QTest::newRow("translucent series")
        << wave(3.3, 50, 0) << QColor(255, 80, 40, 0xA0) << 1.2 << int(Qt::FlatCap) << 1.0;
    // The wobble moves neighbouring points up to about 38 apart in height over 3.3 across, so
    // strokes run much steeper than in the smooth series.
    QTest::newRow("steep zigzag") << wave(3.3, 30, 25) << gold << 1.2 << int(Qt::FlatCap) << 1.0;
    // Segments of this wave are at least 6 long, so each is cut to 4 and none touches the next.
    QTest::newRow("dashes") << dashes(wave(6, 50, 8), 4) << gold << 1.2 << int(Qt::FlatCap) << 1.0;
    QTest::newRow("square caps") << wave(5, 40, 10) << gold << 1.6 << int(Qt::SquareCap) << 1.0;
    // At this scale the wave centres on device row 160, the bottom edge, and runs on past column
    // 240, so the row also covers strokes cut by the clip.
    QTest::newRow("scaled twice") << wave(1.7, 25, 0) << gold << 1.2 << int(Qt::FlatCap) << 2.0;
    QTest::newRow("scaled by 1.5") << wave(2.2, 30, 0) << gold << 1.2 << int(Qt::FlatCap) << 1.5;
}

void TestDirectRaster::strokesFollowTheEngine()
{
    QFETCH(QList<QLineF>, lines);
    QFETCH(QColor, colour);
    QFETCH(double, width);
    QFETCH(int, cap);
    QFETCH(double, scale);
    const auto capStyle = Qt::PenCapStyle(cap);
    const QImage ours = direct(scale, {}, [&](DirectRaster &raster) {
        raster.strokeLines(lines, colour, width, capStyle);
    });
    const QImage theirs = engine(scale, {}, [&](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colour, width, Qt::SolidLine, capStyle));
        p.drawLines(lines);
    });
    // The same ink in the same places: a line a pixel off differs by a full step all along.
    const Difference d = compare(ours, theirs);
    // The two checks cover each other. A stroke shifted by a pixel keeps its total ink but fails
    // the second; one 5% too wide changes no pixel by much but fails the first.
    QVERIFY2(std::abs(d.inkRatio - 1) < 0.03, qPrintable(QString::number(d.inkRatio)));
    QVERIFY2(d.farOff < 0.02, qPrintable(QString::number(d.farOff)));
}

void TestDirectRaster::dashesAsTheirOwnStrokes_data()
{
    QTest::addColumn<QList<QLineF>>("segments");
    QTest::addColumn<double>("scale");
    QTest::newRow("series") << wave(6, 50, 8) << 1.0;
    QTest::newRow("steep series") << wave(3.3, 30, 25) << 1.0;
    QTest::newRow("scaled by 1.5") << wave(4, 30, 6) << 1.5;
    QList<QLineF> backwards = wave(5, 40, 0);
    // Swaps the ends of each segment but keeps the list order, so the dash pattern starts from the
    // right end of each segment.
    for (QLineF &segment : backwards)
        segment = QLineF(segment.p2(), segment.p1());
    QTest::newRow("right to left") << backwards << 1.0;
}

void TestDirectRaster::dashesAsTheirOwnStrokes()
{
    QFETCH(QList<QLineF>, segments);
    QFETCH(double, scale);
    const QColor colour(255, 220, 80, 0xA0);
    // 4 px of ink and 3 of gap from the start of every segment, each dash a stroke of its own.
    QList<QLineF> dashes;
    for (const QLineF &segment : segments) {
        // A step of length one along the segment. It needs a segment longer than zero, which
        // wave() ensures by moving x on at each point.
        const QPointF step = (segment.p2() - segment.p1()) / segment.length();
        // The pattern starts afresh on each segment and the last dash is cut at its end: a length
        // of 10 gives dashes from 0 to 4 and from 7 to 10. Lengths are in painter units, so at
        // scale 1.5 a dash covers 6 device pixels.
        for (double from = 0; from < segment.length(); from += 7)
            dashes << QLineF(segment.p1() + step * from,
                             segment.p1() + step * std::min(from + 4, segment.length()));
    }
    const QImage ours = direct(
        scale, {}, [&](DirectRaster &raster) { raster.strokeDashes(segments, colour, 1.2, 4, 3); });
    const QImage cut =
        direct(scale, {}, [&](DirectRaster &raster) { raster.strokeLines(dashes, colour, 1.2); });
    // Both images come from the direct writer, so the limits are tighter than against the engine:
    // 1% of ink, and not one pixel beyond the threshold of 80.
    const Difference d = compare(ours, cut);
    QVERIFY2(std::abs(d.inkRatio - 1) < 0.01, qPrintable(QString::number(d.inkRatio)));
    QCOMPARE(d.farOff, 0.0);
}

void TestDirectRaster::recordedShapesReplayAsPainted()
{
    // Tall enough for several bands of rows, with shapes over each other and across band edges.
    const auto paint = [](bool recorded) {
        QImage image(240, 1400, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::red); // overwritten by the first fill
        QPainter p(&image);
        std::optional<DirectRaster> raster = DirectRaster::of(p, QRectF(0, 0, 240, 1400));
        if (!raster)
            qFatal("no direct writer on a plain image");
        if (recorded)
            raster->record();
        raster->fillAll(background);
        QList<QRectF> bars;
        // Bars grow from 40 to about 1097 rows high while their tops climb from 1300 to about 79,
        // so short and very tall fills are mixed.
        for (int k = 0; k < 40; ++k)
            bars << QRectF(3 + k * 5.7, 1300 - k * 31.3, 3.4, 40 + k * 27.1);
        raster->fillRects(bars, QColor(0, 200, 80, 0x78));
        raster->drawAliasedAxisLines(QList<QLineF>{{0, 273.5, 240, 273.5}, {120.5, 0, 120.5, 1400}},
                                     QColor(250, 250, 250, 0x60));
        QList<QLineF> steep, edge;
        for (int k = 0; k < 60; ++k) {
            // Alternates up and down between rows 60 and 1340, so each stroke crosses 1280 rows
            // within 4 columns and joins the next at its end.
            steep << QLineF(4 * k, (k % 2) ? 60 : 1340, 4 * k + 4, (k % 2) ? 1340 : 60);
            for (double row : {256.0, 273.0, 512.0}) // on and off the edges of bands
                edge << QLineF(4 * k, row + 3 * std::sin(k), 4 * k + 4, row + 3 * std::sin(k + 1));
        }
        raster->strokeLines(edge, QColor(255, 220, 80), 1.2);
        // Long shallow strokes, swept in chunks of a few columns each, across band edges.
        raster->strokeLines(QList<QLineF>{{0, 200, 240, 430}, {240, 500, 0, 531.3}},
                            QColor(120, 255, 120, 0xB0), 1.2);
        raster->strokeLines(steep, QColor(255, 80, 40, 0xA0), 1.2);
        raster->strokeDashes(edge, QColor(80, 160, 255, 0xC8), 1.6, 4, 3);
        raster->fillRects(QList<QRectF>{{20, 250, 200, 60}}, QColor(20, 20, 200, 0x50));
        // Wide enough to be painted pixel by pixel at once, after what was recorded.
        raster->strokeLines(edge, QColor(200, 200, 200, 0x90), 3.0);
        // Overlaps the wide stroke around row 273, so the result also depends on this fill coming
        // after it.
        raster->fillRects(QList<QRectF>{{0, 260, 240, 20}}, QColor(250, 0, 250, 0x40));
        // Recorded shapes must reach the image before it is returned. The run without record()
        // makes the call too, and it must leave that picture unchanged.
        raster->replay();
        return image;
    };
    QCOMPARE(paint(true), paint(false));
}

void TestDirectRaster::refusesWhatItCannotWrite()
{
    const QRectF clip(QPointF(0, 0), QSizeF(canvas));
    QImage image = blank();
    {
        QPainter p(&image);
        QVERIFY(DirectRaster::of(p, clip));
        p.rotate(10);
        QVERIFY(!DirectRaster::of(p, clip));
        // Each condition is undone before the next is set, so every refusal has a single cause.
        p.resetTransform();
        // Half a pixel is refused, while the whole-pixel offsets used in the tests above are
        // accepted.
        p.translate(0.5, 0);
        QVERIFY(!DirectRaster::of(p, clip));
        p.resetTransform();
        p.setOpacity(0.5);
        QVERIFY(!DirectRaster::of(p, clip));
        p.setOpacity(1);
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        QVERIFY(!DirectRaster::of(p, clip));
    }
    QImage opaque = blank(QImage::Format_RGB32);
    QPainter(&opaque).end();
    {
        QPainter p(&opaque);
        QVERIFY(DirectRaster::of(p, clip));
    }
    // Three bytes a pixel, unlike the two accepted formats, which take 32 bits.
    QImage packed = blank(QImage::Format_RGB888);
    {
        QPainter p(&packed);
        QVERIFY(!DirectRaster::of(p, clip));
    }
    // Left unfilled, as only the refusal is tested and no pixel is read.
    QPixmap pixmap(canvas);
    {
        QPainter p(&pixmap);
        QVERIFY(!DirectRaster::of(p, clip));
    }
}

void TestDirectRaster::brokenCoordinatesStayInsideTheClip()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Besides NaN and infinity, values such as 1e12 matter because they don't fit a 32-bit int,
    // and converting them without limiting them first is undefined. The fourth line stays left of
    // the clip, the fifth has no length.
    const QList<QLineF> lines{{nan, 10, 50, 10},     {0, 0, inf, 5},   {-1e12, 40, 1e12, 41},
                              {30, -1e15, 31, 1e15}, {10, 10, 10, 10}, {20, 20, 22, nan}};
    const QList<QRectF> rects{{-1e12, 0, 2e12, 30}, {nan, 0, 10, 10}, {0, 0, inf, inf}};
    QImage image = blank();
    {
        QPainter p(&image);
        // A clip well inside the canvas leaves a margin on all sides where stray writes land in
        // the image and can be seen.
        std::optional<DirectRaster> raster = DirectRaster::of(p, QRectF(40, 40, 100, 60));
        QVERIFY(raster);
        raster->strokeLines(lines, Qt::white, 1.2);
        raster->strokeLines(lines, Qt::white, 1.6, Qt::SquareCap);
        raster->strokeDashes(lines, Qt::white, 1.2, 4, 3);
        raster->fillRects(rects, QColor(255, 255, 255, 0x80));
        // Huge but finite ends still make a valid axis line, so it must be accepted and cut to the
        // clip, not refused.
        QVERIFY(raster->drawAliasedAxisLines(QList<QLineF>{{-1e12, 50, 1e12, 50}}, Qt::white));
    }
    // Only the margin is checked; what the broken shapes leave inside the clip is not. The clip
    // holds columns 40 to 139 and rows 40 to 99.
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (!QRect(40, 40, 100, 60).contains(x, y) && image.pixelColor(x, y) != background)
                QFAIL(
                    qPrintable(QStringLiteral("painted outside the clip at %1, %2").arg(x).arg(y)));
}

// Creates the application object that QPixmap needs. The moc include follows because a Q_OBJECT
// class defined in a .cpp file needs its generated code compiled after the class.
QTEST_MAIN(TestDirectRaster)
#include "tst_direct_raster.moc"
