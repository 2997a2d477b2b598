// The chart painter without a widget: the window of bars, the time labels, the tooltip and last
// close places, the generic pane's scale, and pixels of frames painted on a QImage.
#include "widgets/chart/chart_area.h"
#include "widgets/chart/indicators/indicator_math.h"
#include "widgets/chart/painter/chart_frame_cache.h"
#include "widgets/chart/painter/chart_geometry.h"
#include "widgets/chart/painter/chart_painter.h"

#include "painted_texts.h"
#include "shot_probes.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace G = ChartGeometry;

// Checks the chart drawing at three levels: plain geometry functions fed from tables, frames
// painted off screen and then read back as pixels or recorded texts, and frames painted through
// the frame cache onto an image or a real window. Synthetic bars go into a ChartPaintInput, a
// painter turns that into a frame, and a probe measures it. Tests that edit the input between
// frames rely on state kept by one painter or cache, so the order of their steps is part of the
// check. The program has its own main because the font setup must come before the application
// object.
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// `count` bars from `start` every `step` seconds; rising bars on even numbers.
CandleList bars(int count, qint64 step = 900, qint64 start = 1'700'000'000, double volume = 0)
{
    // Even bars gain 0.001 and odd bars lose 0.0005, so closes run 1.101, 1.1005, 1.1015 and the
    // price climbs 0.0005 every two bars. Tests count on this drift: 300 bars end at 1.175.
    CandleList list;
    double price = 1.1;
    for (int i = 0; i < count; ++i) {
        const bool up = i % 2 == 0;
        const double open = price, close = price + (up ? 0.001 : -0.0005);
        // Wicks reach 0.0003 beyond the body on both sides, so high and low always enclose open
        // and close. `i * step` is worked out in 64 bits because step is a qint64.
        list.append({open, std::max(open, close) + 0.0003, std::min(open, close) - 0.0003, close,
                     volume, start + i * step, false});
        // The next bar opens at this close, which leaves no gaps between bars.
        price = close;
    }
    return list;
}

// Sets what the tests have in common; other fields keep their defaults until a test changes them.
// The grid is off so that its lines don't mix with the pixels being counted.
ChartPaintInput input(CandleList candles)
{
    ChartPaintInput in;
    in.candles = std::move(candles);
    in.period = QStringLiteral("M15");
    in.symbol = QStringLiteral("EURUSD");
    in.showGrid = false;
    return in;
}

// Paints one whole frame in a single pass. The painter is passed in rather than made here, so a
// test can paint several frames with the same one and see what it keeps between them.
QImage paint(ChartPainter &painter, const ChartPaintInput &in, QSize size = {800, 420})
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is filled first. Black suits the dark look; tests
    // of the light look fill an image of their own with the background.
    image.fill(Qt::black);
    QPainter p(&image);
    painter.paint(p, size, in);
    return image;
}

// A canvas that paints its frames through the cache, as the chart's does.
class CachedCanvas : public QWidget {
public:
    using QWidget::QWidget;
    // Public on purpose: a test edits this input in place and then asks for a repaint, which reads
    // it afresh.
    ChartPaintInput in;
    ChartPainter painter;
    ChartFrameCache frames;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        // The event's region goes along with the size and pixel ratio, so that a repaint of a few
        // rectangles tells the cache which parts of the canvas are wanted.
        frames.paint(p, size(), devicePixelRatioF(), in, painter, event->region());
    }
};

// A frame as the base image made it: the base painted into an image, the top layer over it.
QImage fromTheBaseImage(const ChartPaintInput &in, QSize size = {800, 420})
{
    // A new painter for every call, so nothing kept from earlier frames can influence the
    // reference picture.
    ChartPainter painter;
    QImage base(size, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&base);
        // The base image isn't filled beforehand, so this pass has to cover every pixel,
        // background included.
        painter.paintBase(p, size, in, true);
    }
    // The top layer goes onto a copy, in a second painter, which keeps the two layers as separate
    // passes over pixels already finished.
    QImage frame = base.copy();
    {
        QPainter p(&frame);
        painter.paintTop(p, size, in);
    }
    // QImage equality also compares the format, so the premultiplied frame is brought to plain
    // ARGB32 before it is compared with a grab of the screen.
    return frame.convertToFormat(QImage::Format_ARGB32);
}

// The texts of one frame, with their boxes, in the canvas's coordinates.
QList<PaintedText> textsOf(ChartPainter &painter, const ChartPaintInput &in,
                           QSize size = {800, 420})
{
    // The recording device takes the place of an image: the same paint call runs, but what comes
    // back is the strings and their boxes instead of pixels.
    TextRecordingDevice device(size, Qt::LeftToRight);
    QPainter p(&device);
    painter.paint(p, QSizeF(size), in);
    // Painting has to be finished before the device is read; without this the painter would stay
    // active until the function returns.
    p.end();
    return device.texts();
}

// The texts whose boxes lie within `area`, left to right.
QList<PaintedText> textsIn(const QList<PaintedText> &texts, const QRectF &area)
{
    // A text belongs to the area that holds its centre, so a label that sticks out a little over
    // an edge is still counted, and counted in one of two adjoining areas.
    QList<PaintedText> inside;
    for (const PaintedText &text : texts)
        if (area.contains(text.box.center()))
            inside.append(text);
    // Painting order says nothing about position. Callers compare each label with the one before
    // it, which means its left neighbour only after this sort.
    std::sort(inside.begin(), inside.end(), [](const PaintedText &a, const PaintedText &b) {
        return a.box.left() < b.box.left();
    });
    return inside;
}

// QRect's right() and bottom() are the last pixels inside it, hence the <= in both loops: a
// QRect(0, 0, 740, 300) covers columns 0 to 739 and rows 0 to 299. The area must lie within the
// image.
int pixelsOf(const QImage &image, const QRect &area, const std::function<bool(QColor)> &wanted)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += wanted(image.pixelColor(x, y)) ? 1 : 0;
    return count;
}

} // namespace

// Qt Test finds the private slots through the meta-object and pairs them by name: `x_data` fills a
// table, then `x` runs once for every row. A renamed pair must keep the same stem, and the moc
// include at the end of the file is needed because the class is declared in a .cpp.
class TestChartPainter : public QObject {
    Q_OBJECT
private slots:
    void windowRange_data();
    void windowRange();
    void timeLabelInterval_data();
    void timeLabelInterval();
    void candleTimeInTheDisplayZone_data();
    void candleTimeInTheDisplayZone();
    void timeLabelsStandOnRoundTimes_data();
    void timeLabelsStandOnRoundTimes();
    void timeLabelsNeverPrintOverEachOther_data();
    void timeLabelsNeverPrintOverEachOther();
    void tooltipPlacement_data();
    void tooltipPlacement();
    void lastCloseTagShowsTheNewestCloseAfterAPan();
    void nonFiniteBarsNeverShowNotANumber_data();
    void nonFiniteBarsNeverShowNotANumber();
    void logScaleSpacesPricesByRatio_data();
    void logScaleSpacesPricesByRatio();
    void macdLineReadsOnTheLightLook();
    void paneLabelsStandSideBySide();
    void paneLinesStayInThePane();
    void lastCloseIsPinned_data();
    void lastCloseIsPinned();
    void identicalPricesSitMidway();
    void candleColoursAndPaneReservation_data();
    void candleColoursAndPaneReservation();
    void genericPaneScale_data();
    void genericPaneScale();
    void noVolumeNoticeReplacesObvAndMfi();
    void tinyCanvasesPaintWithoutFailing_data();
    void tinyCanvasesPaintWithoutFailing();
    void seriesAreComputedOncePerChangeOfBarsOrList();
    void drawingObjectsGoThroughTheHook();
    void scaleFollowsBarsEditedInPlace();
    void frameCacheRepaintsTheBaseOnlyWhenItChanges();
    void framesOnAWindowAreThoseOfTheBaseImage();
};

void TestChartPainter::windowRange_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("visible");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("margin");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("empty");
    QTest::newRow("no bars") << 0 << 60 << 0 << 0 << 0 << 0 << 0;
    // The window is half open: bars 40 to 99 are shown and 100 is one past the last.
    QTest::newRow("newest 60 of 100") << 100 << 60 << 0 << 0 << 40 << 100 << 0;
    // With 60 of 100 bars in view the window can move back 40 at most, so an offset of 70 stops at
    // 0..60 and the window stays full.
    QTest::newRow("offset past the oldest") << 100 << 60 << 70 << 0 << 0 << 60 << 0;
    QTest::newRow("more visible than bars") << 100 << 500 << 0 << 0 << 0 << 100 << 0;
    // A window is never narrower than one bar as long as there are bars, so later divisions by the
    // bar count have something to divide by.
    QTest::newRow("visible 0 shows one") << 10 << 0 << 0 << 0 << 9 << 10 << 0;
    // The offset is near the top of the int range, so it has to be limited before it is added to
    // anything. With 3 of 10 bars visible it comes down to 7.
    QTest::newRow("huge offset") << 10 << 3 << 2'000'000'000 << 0 << 0 << 3 << 0;
    // The chart shift: the first `margin` steps of the offset take empty slots away.
    QTest::newRow("shift leaves six empty slots") << 100 << 60 << 0 << 6 << 46 << 100 << 6;
    // Two steps back use up two of the six empty slots: 4 stay empty, 56 bars fill the rest, and
    // the window is 44..100.
    QTest::newRow("shift, panned two back") << 100 << 60 << 2 << 6 << 44 << 100 << 4;
    // Of ten steps the first six remove the margin and the other four move the bars: the end goes
    // from 100 to 96 and all 60 slots are filled.
    QTest::newRow("shift, panned past the margin") << 100 << 60 << 10 << 6 << 36 << 96 << 0;
    // All 20 bars fit, so nothing is cut off on the left, and the six slots on the right remain
    // reserved.
    QTest::newRow("shift on fewer bars than slots") << 20 << 60 << 0 << 6 << 0 << 20 << 6;
}

void TestChartPainter::windowRange()
{
    QFETCH(int, total);
    QFETCH(int, visible);
    QFETCH(int, offset);
    QFETCH(int, margin);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(int, empty);
    QCOMPARE(G::windowRange(total, visible, offset, margin), (G::WindowRange{start, end, empty}));
    // ChartArea's version takes no margin, so it can agree only on the rows where the margin is 0.
    if (margin == 0)
        QCOMPARE(ChartArea::windowRange(total, visible, offset), (G::WindowRange{start, end}));
}

void TestChartPainter::timeLabelInterval_data()
{
    QTest::addColumn<qint64>("span");
    QTest::addColumn<int>("interval");
    // 60 bars span 59 steps: 59 * 900 = 53100 s. A sixth of that is 8850 s, which lies nearer to
    // two hours than to four.
    QTest::newRow("60 M15 bars") << qint64(53'100) << 7200;
    QTest::newRow("60 M1 bars") << qint64(3540) << 600;
    // A sixth of 2700 is 450, equally far from 300 and 600; the smaller interval wins a tie.
    QTest::newRow("tie of 300 and 600") << qint64(2700) << 300;
    // Only the size of the span matters, so this row gives the same answer as 3540.
    QTest::newRow("negative span") << qint64(-3540) << 600;
    // A sixth of this span is over 19 days, but one day is the longest interval on offer.
    QTest::newRow("far beyond a day") << qint64(10'000'000) << 86400;
}

void TestChartPainter::timeLabelInterval()
{
    QFETCH(qint64, span);
    QFETCH(int, interval);
    QCOMPARE(G::timeLabelInterval(span), interval);
}

void TestChartPainter::candleTimeInTheDisplayZone_data()
{
    QTest::addColumn<QString>("period");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("text");
    // 2024-01-31 20:05 UTC
    QTest::newRow("M15 in UTC") << "M15" << 0 << "20:05";
    // Minute periods show the time alone, so the step into 1 February can't be seen here; the H1
    // row at the same offset brings the date in.
    QTest::newRow("M15 at +8 h crosses midnight") << "M15" << 8 * 3600 << "04:05";
    QTest::newRow("H1 at +8 h") << "H1" << 8 * 3600 << "02/01 04:05";
    // Five hours earlier is 15:05 on the same day. Daily and weekly bars show the date without a
    // time.
    QTest::newRow("D1 at -5 h") << "D1" << -5 * 3600 << "01/31";
    QTest::newRow("W1 in UTC") << "W1" << 0 << "01/31";
}

void TestChartPainter::candleTimeInTheDisplayZone()
{
    QFETCH(QString, period);
    QFETCH(int, offset);
    QFETCH(QString, text);
    QCOMPARE(G::fmtCandleTime(1'706'731'500, period, offset), text);
}

void TestChartPainter::timeLabelsStandOnRoundTimes_data()
{
    QTest::addColumn<QString>("period");
    QTest::addColumn<int>("count");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<double>("slot");
    QTest::addColumn<QList<int>>("at");
    QTest::addColumn<QStringList>("texts");
    // The bar indexes below are counted from this midnight, so moving it means working out every
    // `at` list again.
    constexpr qint64 midnight = 1'700'006'400; // 2023-11-15 00:00 UTC, a Wednesday
    // Each day once: the newest is never repeated.
    QTest::newRow("three days") << "D1" << 3 << midnight << 100.0 << QList<int>{0, 1, 2}
                                << QStringList{"11/15", "11/16", "11/17"};
    // Across the whole window, not six labels from the oldest bar; a new day gives its date.
    QTest::newRow("M15 every two hours")
        << "M15" << 60 << midnight << 15.0 << QList<int>{0, 8, 16, 24, 32, 40, 48, 56}
        << QStringList{"11/15", "02:00", "04:00", "06:00", "08:00", "10:00", "12:00", "14:00"};
    // Too narrow for hours: the labels stand on days, then on Mondays.
    QTest::newRow("H1 on days") << "H1" << 96 << midnight << 4.0 << QList<int>{0, 24, 48, 72}
                                << QStringList{"11/15", "11/16", "11/17", "11/18"};
    // Six H4 bars make a day, only 9 px wide at this slot. The first Monday is five days after the
    // Wednesday start, at bar 30, and the next ones follow every 42 bars, 63 px apart.
    QTest::newRow("H4 on Mondays") << "H4" << 140 << midnight << 1.5 << QList<int>{30, 72, 114}
                                   << QStringList{"11/20", "11/27", "12/04"};
    // 1 January 2024 is 47 days after 15 November; 2024 is a leap year, so 2025 opens at 47 + 366
    // = 413.
    QTest::newRow("D1 on years") << "D1" << 800 << midnight << 0.25 << QList<int>{47, 413}
                                 << QStringList{"2024", "2025"};
    // A month that opens a year gives the year.
    QTest::newRow("D1 on months") << "D1" << 100 << midnight << 2.0 << QList<int>{16, 47, 78}
                                  << QStringList{"12/01", "2024", "02/01"};
    // Without a bar on a round time the newest bar is labelled.
    QTest::newRow("M1 inside one step")
        << "M1" << 4 << midnight + 10 << 100.0 << QList<int>{3} << QStringList{"00:03"};
}

void TestChartPainter::timeLabelsStandOnRoundTimes()
{
    QFETCH(QString, period);
    QFETCH(int, count);
    QFETCH(qint64, start);
    QFETCH(double, slot);
    QFETCH(QList<int>, at);
    QFETCH(QStringList, texts);
    // Bar length for the periods used in the table; whatever isn't named here falls through to one
    // minute, which is right for M1 alone.
    const qint64 step = period == "D1"    ? 86400
                        : period == "H4"  ? 14400
                        : period == "H1"  ? 3600
                        : period == "M15" ? 900
                                          : 60;
    const CandleList list = bars(count, step, start);
    // A made-up font of 7 px a character, so the choice of labels doesn't depend on the fonts of
    // the machine. "11/15" measures 35 px.
    const auto width = [](const QString &text) { return 7.0 * text.size(); };
    QList<int> shownAt;
    QStringList shown;
    // The plot is exactly as wide as its bars, `slot * count`, and the zone offset is 0, so round
    // times here are round in UTC.
    for (const G::TimeLabel &label : G::timeLabels(list, {0, count}, slot, slot * count, period, 0,
                                                   QStringLiteral("HH:mm"), width)) {
        shownAt << label.bar;
        shown << label.text;
    }
    QCOMPARE(shownAt, at);
    QCOMPARE(shown, texts);
}

void TestChartPainter::timeLabelsNeverPrintOverEachOther_data()
{
    QTest::addColumn<QString>("period");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("count");
    const QList<std::pair<const char *, int>> periods = {
        {"M1", 60}, {"M15", 900}, {"H1", 3600}, {"H4", 14400}, {"D1", 86400}, {"W1", 604800}};
    // Six periods by three counts give 18 rows. The row name is formatted from the plain C string,
    // while the column needs a QString.
    for (const auto &[period, step] : periods)
        for (int count : {60, 250, 500})
            QTest::addRow("%s, %d bars", period, count)
                << QString::fromLatin1(period) << step << count;
}

void TestChartPainter::timeLabelsNeverPrintOverEachOther()
{
    QFETCH(QString, period);
    QFETCH(int, step);
    QFETCH(int, count);
    // Seven hours before UTC midnight is 01:00 in the +8 h zone set below, so the first bar isn't
    // on a day boundary and the labels must find midnight in display time rather than in UTC.
    ChartPaintInput in = input(bars(count, step, 1'700'006'400 - 7 * 3600));
    in.period = period;
    in.visibleCount = count;
    in.tzOffsetSeconds = 8 * 3600;
    ChartPainter painter;
    const QSize size(1000, 420);
    // Real font metrics are used here, unlike the fixed widths of the round-times test. The strip
    // along the bottom holds the time labels only, so other texts of the frame don't get in.
    const QList<PaintedText> labels =
        textsIn(textsOf(painter, in, size),
                QRectF(0, size.height() - G::timeAxisHeight, size.width(), G::timeAxisHeight));
    // With fewer than two labels the checks on neighbours below would pass without having compared
    // anything.
    QVERIFY2(labels.size() >= 2, qPrintable(QString::number(labels.size())));
    QStringList texts;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        texts << labels[i].text;
        QVERIFY2(labels[i].box.right() <= size.width(), qPrintable(labels[i].text));
        if (i > 0)
            QVERIFY2(labels[i].box.left() >= labels[i - 1].box.right() + 4,
                     qPrintable(labels[i - 1].text + " | " + labels[i].text));
    }
    for (qsizetype i = 1; i < texts.size(); ++i) // a day or a year is named once
        QVERIFY2(texts[i] != texts[i - 1], qPrintable(texts.join(" | ")));
    // Across the whole axis, up to the newest bars.
    QVERIFY2(labels.last().box.left() > size.width() * 0.6, qPrintable(texts.join(' ')));
}

void TestChartPainter::tooltipPlacement_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("plot");
    QTest::addColumn<double>("left");
    // The box starts 16 px right of the pointer: 10 + 16 = 26.
    QTest::newRow("room on the right") << 10.0 << 1000.0 << 26.0;
    // On the right the box would pass the plot's edge, so it goes left: 950 - 784 = 166, the same
    // 16 px gap plus 150 for the box.
    QTest::newRow("flips to the left") << 950.0 << 1000.0 << 784.0;
    // Neither side has room: the right one ends past 200 and the left one would start at 100 - 166
    // = -66. The box then keeps to 2 px from the left edge.
    QTest::newRow("narrow plot") << 100.0 << 200.0 << 2.0;
    QTest::newRow("plot narrower than the box") << 50.0 << 100.0 << 2.0;
}

void TestChartPainter::tooltipPlacement()
{
    QFETCH(double, x);
    QFETCH(double, plot);
    QFETCH(double, left);
    QCOMPARE(G::tooltipLeft(x, plot), left);
}

void TestChartPainter::lastCloseIsPinned_data()
{
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("mainH");
    QTest::addColumn<double>("pinned");
    QTest::newRow("inside") << 100.0 << 300.0 << 100.0;
    // The tag's centre stays at least 8 px below the top, so its text isn't cut off.
    QTest::newRow("above the range") << -40.0 << 300.0 << 8.0;
    // The lower limit is the height less 6: 300 - 6 = 294.
    QTest::newRow("below the range") << 500.0 << 300.0 << 294.0;
    // Here the limits cross: 10 - 6 = 4 is less than 8. The upper limit of 8 wins, and the order
    // matters, as std::clamp has no defined result when its bounds are reversed.
    QTest::newRow("area lower than 14 px") << 5.0 << 10.0 << 8.0;
}

void TestChartPainter::lastCloseIsPinned()
{
    QFETCH(double, y);
    QFETCH(double, mainH);
    QFETCH(double, pinned);
    QCOMPARE(G::lastCloseY(y, mainH), pinned);
}

void TestChartPainter::lastCloseTagShowsTheNewestCloseAfterAPan()
{
    ChartPaintInput in = input(bars(300)); // rising: the newest close is far above the window
    // Leaves bar 149 as the newest in view. Its close is 1.1375, against 1.175 for the newest of
    // all, so the two texts can't be mistaken for each other.
    in.barOffset = 150;
    ChartPainter painter;
    const G::Frame frame = G::frame({800, 420}, false);
    const QList<PaintedText> axis =
        textsIn(textsOf(painter, in), QRectF(frame.plotWidth, 0, G::priceAxisWidth, 420));
    const QString newest = QString::number(in.candles.last().close, 'f', 5);
    const QString inView = QString::number(in.candles[149].close, 'f', 5);
    QStringList texts;
    // Points into `axis`, which is const and outlives it, so the address stays good and can serve
    // below to tell the tag from the other texts.
    const PaintedText *tag = nullptr;
    for (const PaintedText &text : axis) {
        texts << text.text;
        if (text.text == newest)
            tag = &text;
    }
    QVERIFY2(tag, qPrintable(texts.join(' ')));
    // The close of the last visible bar must not be on the axis: that would mean the tag followed
    // the window and not the newest bar.
    QVERIFY(!texts.contains(inView));
    QVERIFY(tag->box.top() < 20); // pinned to the top edge
    for (const PaintedText &text : axis)
        if (&text != tag)
            QVERIFY2(!text.box.intersects(tag->box), qPrintable(text.text));
    // The tag sits on its own box, in the line's colour.
    const QImage image = paint(painter, in);
    // Two pixels into the price axis, at the tag's mid height: beside the letters, so the colour
    // read is the box's and not that of a glyph.
    const QRgb box = image.pixel(int(frame.plotWidth) + 2, int(tag->box.center().y()));
    QCOMPARE(QColor(box), QColor(0xCC, 0xCC, 0xCC));
}

void TestChartPainter::nonFiniteBarsNeverShowNotANumber_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("bar");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("candles");
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    QTest::newRow("a high of inf") << "high" << 30 << inf << true;
    QTest::newRow("a low of -inf") << "low" << 30 << -inf << true;
    QTest::newRow("a close not a number") << "close" << 30 << nan << true;
    QTest::newRow("the newest close not a number") << "close" << 59 << nan << true;
    QTest::newRow("a volume of inf") << "volume" << 30 << inf << true;
    // Bar -1 matches no index; this row takes the branch that spoils the prices of every bar, so
    // there is nothing left to draw as a candle.
    QTest::newRow("every price not a number") << "all" << -1 << nan << false;
}

void TestChartPainter::nonFiniteBarsNeverShowNotANumber()
{
    QFETCH(QString, field);
    QFETCH(int, bar);
    QFETCH(double, value);
    QFETCH(bool, candles);
    ChartPaintInput in = input(bars(60, 900, 1'700'000'000, 50));
    in.showVolume = true;
    // A crosshair puts its own texts into the frame, and they are checked along with the axis
    // labels.
    in.crosshairPos = QPointF(300, 150);
    for (int i = 0; i < in.candles.size(); ++i) {
        Candle &c = in.candles[i];
        if (field == "all")
            c.open = c.high = c.low = c.close = value;
        else if (i == bar)
            (field == "high"    ? c.high
             : field == "low"   ? c.low
             : field == "close" ? c.close
                                : c.volume) = value;
    }
    ChartPainter painter;
    for (const PaintedText &text : textsOf(painter, in))
        QVERIFY2(!text.text.contains("nan", Qt::CaseInsensitive) &&
                     !text.text.contains("inf", Qt::CaseInsensitive) && !text.text.contains("e+"),
                 qPrintable(text.text));
    const QImage image = paint(painter, in);
    // Rows 0 to 299 are the main area, since volume reserves the pane below. One bad bar must not
    // blank the others, so the rising candles' green has to remain in every row but the last.
    const int green =
        pixelsOf(image, QRect(0, 0, 740, 300), [](QColor c) { return c.rgba() == 0xFF00C853u; });
    QCOMPARE(green > 100, candles);
}

void TestChartPainter::logScaleSpacesPricesByRatio_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("fixed: equal steps") << "fixed";
    QTest::newRow("log: equal ratios") << "log";
}

void TestChartPainter::logScaleSpacesPricesByRatio()
{
    QFETCH(QString, mode);
    CandleList list;
    for (int i = 0; i < 60; ++i) { // from 1 to 100 by equal ratios
        // The exponent goes from 0 to 1, so closes run from 1 to 100, each about 1.08 times the
        // one before.
        const double close = std::pow(100.0, i / 59.0);
        list.append({close, close, close, close, 0, 1'700'000'000 + i * 900, false});
    }
    ChartPaintInput in = input(list);
    in.digits = 4;
    in.properties.scaleMode = mode;
    ChartPainter painter;
    const G::Frame frame = G::frame({800, 420}, false);
    QList<double> prices;
    for (const PaintedText &text :
         textsIn(textsOf(painter, in), QRectF(frame.plotWidth, 0, G::priceAxisWidth, 420)))
        if (text.text.toDouble() != 100) // the newest close's tag
            prices << text.text.toDouble();
    std::sort(prices.begin(), prices.end());
    // Four prices give at least two comparisons of neighbouring gaps; with two prices the loop
    // wouldn't run at all.
    QVERIFY(prices.size() >= 4);
    // Starts at the third price because each turn needs two gaps. Prices such as 1, 2, 4 pass as
    // log (ratio 2 and 2) and fail as fixed (steps 1 and 2). The tolerance absorbs rounding to
    // four digits.
    for (qsizetype i = 2; i < prices.size(); ++i) {
        const double step = prices[i] - prices[i - 1], before = prices[i - 1] - prices[i - 2];
        const double ratio = prices[i] / prices[i - 1], ratioBefore = prices[i - 1] / prices[i - 2];
        if (mode == "log")
            QVERIFY2(std::abs(ratio - ratioBefore) < 0.01, qPrintable(QString::number(ratio)));
        else
            QVERIFY2(std::abs(step - before) < 0.01, qPrintable(QString::number(step)));
    }
}

void TestChartPainter::macdLineReadsOnTheLightLook()
{
    CandleList list = bars(200);
    for (int i = 0; i < list.size(); ++i) { // swings, so that the line leaves the zero line
        // One swing takes about 57 bars (2π * 9), so the 200 bars hold several. All four prices
        // move together, which keeps the shape of the candles.
        const double swing = 0.01 * std::sin(i / 9.0);
        list[i].open += swing;
        list[i].high += swing;
        list[i].low += swing;
        list[i].close += swing;
    }
    ChartPaintInput in = input(list);
    in.visibleCount = 200;
    in.indicators = {IndicatorDef(QStringLiteral("MACD"), 12)};
    in.darkUi = false;
    in.background = QColor::fromRgba(0xFFE8EAF0);
    ChartPainter painter;
    // Not painted through the shared helper, because that fills with black and the colours here
    // must be seen against the light background.
    QImage image(800, 420, QImage::Format_ARGB32_Premultiplied);
    image.fill(in.background);
    QPainter p(&image);
    painter.paint(p, QSizeF(800, 420), in);
    p.end();
    const G::Frame frame = G::frame({800, 420}, true);
    // Leaves out the 16 px strip of labels at the top and 2 px at the bottom, so dark text can't
    // be counted as the line.
    const QRect pane(0, int(frame.paneTop()) + 16, int(frame.plotWidth),
                     int(frame.paneHeight) - 18);
    // The line is antialiased: its core pixels are a dark grey near the text colour.
    const auto dark = [](QColor c) {
        return c.red() < 0x70 && std::abs(c.red() - c.green()) < 16 &&
               std::abs(c.blue() - c.green()) < 24;
    };
    // A white line would vanish on this background. The background itself is 0xE8EAF0, so it
    // doesn't count as white.
    QCOMPARE(pixelsOf(image, pane, [](QColor c) { return c.rgba() == 0xFFFFFFFFu; }), 0);
    QVERIFY(pixelsOf(image, pane, dark) > 100);
}

void TestChartPainter::paneLabelsStandSideBySide()
{
    ChartPaintInput in = input(bars(100));
    in.indicators = {IndicatorDef(QStringLiteral("MACD"), 12),
                     IndicatorDef(QStringLiteral("RSI"), 14),
                     IndicatorDef(QStringLiteral("CCI"), 14)};
    ChartPainter painter;
    const G::Frame frame = G::frame({800, 420}, true);
    // The strip is the top 16 px of the pane and stops at the price axis, which keeps the numbers
    // of the scale out of the count of three.
    const QList<PaintedText> labels =
        textsIn(textsOf(painter, in), QRectF(0, frame.paneTop(), frame.plotWidth, 16));
    QStringList texts;
    for (const PaintedText &label : labels)
        texts << label.text;
    QCOMPARE(labels.size(), 3);
    for (qsizetype i = 1; i < labels.size(); ++i)
        QVERIFY2(labels[i].box.left() >= labels[i - 1].box.right() + 4,
                 qPrintable(texts.join('|')));
    QVERIFY(labels.first().box.left() >= 0);
}

void TestChartPainter::paneLinesStayInThePane()
{
    // A step in price sends CCI far past its ±100 bounds.
    CandleList list = bars(100);
    // All four prices jump by 0.05, a hundred times the drift of two bars, and the jump falls
    // inside the window because all 100 bars are shown.
    for (int i = 70; i < list.size(); ++i) {
        list[i].open += 0.05;
        list[i].high += 0.05;
        list[i].low += 0.05;
        list[i].close += 0.05;
    }
    ChartPaintInput in = input(list);
    in.visibleCount = 100;
    // The colour is given explicitly so that the line can be told from the candles: their green
    // has a blue part of 0x53, well below the 150 asked for.
    in.indicators = {IndicatorDef(QStringLiteral("CCI"), 14, 0xFF00FFFF)};
    ChartPainter painter;
    const QImage image = paint(painter, in);
    const G::Frame frame = G::frame({800, 420}, true);
    const auto cyan = [](QColor c) { return c.blue() > 150 && c.green() > 150 && c.red() < 100; };
    // The area ends one row short of the pane, which leaves room for the soft edge of an
    // antialiased line running along the top.
    QCOMPARE(pixelsOf(image, QRect(0, 0, int(frame.plotWidth), int(frame.paneTop()) - 1), cyan), 0);
    // Shows that the line was drawn at all; otherwise the zero above would prove nothing.
    QVERIFY(pixelsOf(image,
                     QRect(0, int(frame.paneTop()), int(frame.plotWidth), int(frame.paneHeight)),
                     cyan) > 100);
}

void TestChartPainter::identicalPricesSitMidway()
{
    CandleList flat;
    for (int i = 0; i < 5; ++i)
        flat.append({1.2, 1.2, 1.2, 1.2, 0, 1'700'000'000 + i * 60, false});
    const G::PriceScale scale = G::priceScale(flat, {0, 5}, 300);
    // A flat window has no height of its own, so it opens by 0.00001 to each side. QCOMPARE on
    // doubles is fuzzy at about 1 part in 10^12, fine enough to tell this from 1.2.
    QCOMPARE(scale.low, 1.2 - 0.00001);
    // The price is in the middle of the opened range, hence at half of the 300 px, and the way
    // back from y gives the same price.
    QCOMPARE(scale.priceToY(1.2), 150.0);
    QCOMPARE(scale.yToPrice(150), 1.2);
}

void TestChartPainter::candleColoursAndPaneReservation_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("volume");
    QTest::addColumn<bool>("reserved");
    QTest::newRow("nothing") << QString() << false << false;
    QTest::newRow("overlay MA") << "MA" << false << false;
    QTest::newRow("pane Stochastic") << "Stochastic" << false << true;
    // The bars have a volume of 0; asking for volume is enough to reserve the pane.
    QTest::newRow("volume without volumes") << QString() << true << true;
    QTest::newRow("unknown code") << "XYZ" << false << false;
}

void TestChartPainter::candleColoursAndPaneReservation()
{
    QFETCH(QString, code);
    QFETCH(bool, volume);
    QFETCH(bool, reserved);
    ChartPaintInput in = input(bars(10));
    in.showVolume = volume;
    if (!code.isEmpty())
        in.indicators = {IndicatorDef(code, 5)};
    in.upIsRed = true; // candles stay green for rising whatever the setting says
    ChartPainter painter;
    const QImage image = paint(painter, in);
    QCOMPARE(ChartPainter::reservesPane(in), reserved);
    const G::Frame frame = G::frame({800, 420}, reserved);
    // Without a pane the main area takes the 400 px above the time axis; a pane takes 100 of them.
    QCOMPARE(frame.mainHeight, reserved ? 300.0 : 400.0);
    const G::PriceScale scale = G::priceScale(in.candles, {0, 10}, frame.mainHeight);
    const double w = frame.plotWidth / 10;
    // Bar 0 rises and bar 1 falls, so these two cover both colours. The sample point is the middle
    // of the body, since a point nearer its end could hit the edge or the wick.
    for (int k : {0, 1}) {
        const Candle &bar = in.candles[k];
        const QPoint centre(int(k * w + w / 2), int(scale.priceToY((bar.open + bar.close) / 2)));
        QCOMPARE(image.pixelColor(centre).rgba(), k == 0 ? 0xFF00C853u : 0xFFFF1744u);
    }
}

void TestChartPainter::genericPaneScale_data()
{
    const double none = std::nan("");
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<std::optional<double>>("lower");
    QTest::addColumn<std::optional<double>>("upper");
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    // An empty optional with its type spelled out: a table cell has to match the type of its
    // column, which a bare std::nullopt would not.
    const std::optional<double> open;
    // Given both bounds the scale is fixed, and values of ±300 don't widen it. This is why lines
    // have to be kept inside the pane when they are drawn.
    QTest::newRow("CCI: both bounds, values beyond")
        << QList<double>{-300, 300} << std::optional(-100.0) << std::optional(100.0) << -100.0
        << 100.0;
    QTest::newRow("OBV positive from 0")
        << QList<double>{100, 200} << std::optional(0.0) << open << 0.0 << 200.0;
    // A floor of 0 would lie above every value, so the range falls back to the values themselves,
    // and the NaN between them is skipped.
    QTest::newRow("OBV negative: lowest to highest")
        << QList<double>{-300, none, -100} << std::optional(0.0) << open << -300.0 << -100.0;
    // Equal values leave a range of zero height, so it opens by 1 to each side.
    QTest::newRow("ROC constant 0 opens to -1..1")
        << QList<double>{0, 0} << open << open << -1.0 << 1.0;
    // With nothing to measure, low stays above high, a state a real range can't have, so it can be
    // recognised as empty.
    QTest::newRow("no value, no bound stays inverted")
        << QList<double>{none, none} << open << open << 1e18 << -1e18;
}

void TestChartPainter::genericPaneScale()
{
    QFETCH(QList<double>, values);
    QFETCH(std::optional<double>, lower);
    QFETCH(std::optional<double>, upper);
    QFETCH(double, lo);
    QFETCH(double, hi);
    const std::vector<double> series(values.cbegin(), values.cend());
    QCOMPARE(G::genericPaneScale(series, lower, upper), (G::ValueRange{lo, hi}));
}

void TestChartPainter::noVolumeNoticeReplacesObvAndMfi()
{
    // A pane of MFI on bars without volume shows the notice's text pixels, not a line.
    ChartPaintInput in = input(bars(60));
    in.indicators = {IndicatorDef(QStringLiteral("MFI"), 14, 0xFF00FFFF)};
    ChartPainter painter;
    const QImage without = paint(painter, in);
    const G::Frame frame = G::frame({800, 420}, true);
    bool cyan = false, notice = false;
    // Stops at row 400, where the time axis begins, so the time labels can't pass for the notice.
    for (int y = int(frame.paneTop()); y < 400; ++y)
        for (int x = 0; x < int(frame.plotWidth) - 40; ++x) {
            const QColor c = without.pixelColor(x, y);
            cyan |= c.blue() > 200 && c.green() > 200 && c.red() < 80;
            notice |= c.red() > 150 && c.green() > 150 && c.blue() > 150;
        }
    QVERIFY(notice);
    QVERIFY(!cyan);

    in.candles = bars(60, 900, 1'700'000'000, 100);
    // Uneven volumes between 100 and 599 replace the constant 100: bar 13 has 581, then 14 * 37 =
    // 518 wraps to 18 and bar 14 has 118.
    for (int i = 0; i < in.candles.size(); ++i)
        in.candles[i].volume = 100 + (i * 37) % 500;
    const QImage with = paint(painter, in);
    // Reset, because the loop below only ever sets the flag. Its limits are looser than those
    // above: here faint pixels of an antialiased line should count.
    cyan = false;
    for (int y = int(frame.paneTop()); y < 400; ++y)
        for (int x = 0; x < int(frame.plotWidth) - 40; ++x) {
            const QColor c = with.pixelColor(x, y);
            cyan |= c.blue() > 150 && c.green() > 150 && c.red() < 100;
        }
    QVERIFY(cyan);
}

void TestChartPainter::tinyCanvasesPaintWithoutFailing_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1 x 1") << QSize(1, 1);
    QTest::newRow("narrower than the price axis") << QSize(40, 300);
    QTest::newRow("lower than the time axis") << QSize(400, 18);
    QTest::newRow("main area below 14 px") << QSize(400, 33);
    QTest::newRow("plot below the tooltip") << QSize(150, 200);
}

void TestChartPainter::tinyCanvasesPaintWithoutFailing()
{
    QFETCH(QSize, size);
    ChartPaintInput in = input(bars(500));
    in.visibleCount = 500;
    in.showVolume = true;
    in.showGrid = true;
    // A third of the way in, so the crosshair is on the canvas at every size, even at 1 x 1.
    in.crosshairPos = QPointF(size.width() / 3.0, size.height() / 3.0);
    // Overlays and pane indicators together, so both kinds of drawing run with hardly any room.
    for (const char *code : {"MA", "BOLL", "Ichimoku", "VP", "MACD", "RSI", "KDJ", "ADX", "CCI"})
        in.indicators.append(IndicatorDef(QString::fromLatin1(code), 14));
    ChartPainter painter;
    const QImage image = paint(painter, in, size);
    // The real check is that painting comes back at all; the size is compared so that the test has
    // a result to report.
    QCOMPARE(image.size(), size);
}

void TestChartPainter::seriesAreComputedOncePerChangeOfBarsOrList()
{
    ChartPaintInput in = input(bars(300));
    in.indicators = {IndicatorDef(QStringLiteral("MA"), 20),
                     IndicatorDef(QStringLiteral("VP"), 14)};
    ChartPainter painter;
    paint(painter, in);
    // Two indicators but one computation: the counter goes up once for the whole list, not once
    // for each indicator.
    QCOMPARE(painter.indicatorCache().computations(), 1);
    // 14 frames with the pointer at 0 to 650 and the window 0 to 65 bars back. Neither the bars
    // nor the indicator list changes, so nothing may be computed again.
    for (int x = 0; x < 700; x += 50) { // the crosshair moves and the window pans
        in.crosshairPos = QPointF(x, 100);
        in.barOffset = x / 10;
        paint(painter, in);
    }
    QCOMPARE(painter.indicatorCache().computations(), 1);
    in.candles = bars(301); // a new list
    paint(painter, in);
    QCOMPARE(painter.indicatorCache().computations(), 2);
    in.indicators.append(IndicatorDef(QStringLiteral("RSI"), 14));
    paint(painter, in);
    QCOMPARE(painter.indicatorCache().computations(), 3);
}

void TestChartPainter::drawingObjectsGoThroughTheHook()
{
    ChartPaintInput in = input(bars(50));
    // An object without "visible" counts as visible: "hline" is drawn, "trend" is skipped because
    // it says false.
    in.drawObjects =
        Json::array({Json{{"type", "hline"}}, Json{{"type", "trend"}, {"visible", false}},
                     Json{{"type", "text"}, {"visible", true}}});
    in.drawTool = QStringLiteral("trend");
    in.drawStart = QPointF(10, 10);
    in.drawEnd = QPointF(90, 50);
    QStringList seen;
    ChartPainter painter;
    painter.setObjectHook([&](QPainter &, const Json &object, const ChartObjectContext &context) {
        // The star marks the object still being drawn, which tells the preview of the trend tool
        // from the hidden stored "trend".
        seen.append(QString::fromStdString(object["type"].get<std::string>()) +
                    (context.isPreview ? QStringLiteral("*") : QString()));
        // On failure QCOMPARE returns from the lambda only; the failure is recorded and the frame
        // goes on.
        QCOMPARE(context.scale.yToPrice(context.scale.priceToY(1.1)), 1.1);
    });
    paint(painter, in);
    // Stored objects come in list order and the preview last, so it is painted over them.
    QCOMPARE(seen, (QStringList{"hline", "text", "trend*"}));
}

void TestChartPainter::scaleFollowsBarsEditedInPlace()
{
    // The scale is kept for the bars it was worked out for; a list its owner edits in place
    // (held by no one else) is other bars all the same.
    ChartPaintInput in = input(bars(50));
    in.drawObjects = Json::array({Json{{"type", "hline"}}});
    double top = 0;
    ChartPainter painter;
    painter.setObjectHook([&](QPainter &, const Json &, const ChartObjectContext &context) {
        // The price at y = 0 is the top of the scale, so the hook serves here as a probe of the
        // scale the frame was painted with.
        top = context.scale.yToPrice(0);
    });
    paint(painter, in);
    const double before = top;
    // The list isn't shared, so last() doesn't detach: address and length stay as they were while
    // the content changes. Comparing those two alone would miss the edit.
    in.candles.last().high = 1.5;
    in.crosshairPos = QPointF(100, 100); // a crosshair move lays the frame out again
    // Comes between the edit and the paint so that the layout made for a crosshair move is part of
    // the check: the frame after it must still reach above 1.5.
    painter.crosshairParts(QSizeF(800, 420), in);
    paint(painter, in);
    QVERIFY2(top > 1.5 && before < 1.2, qPrintable(QStringLiteral("%1, %2").arg(before).arg(top)));
}

void TestChartPainter::frameCacheRepaintsTheBaseOnlyWhenItChanges()
{
    // Every frame through the cache must equal the frame painted in one go.
    ChartPaintInput in = input(bars(120, 900, 1'700'000'000, 50));
    in.showGrid = true;
    in.showVolume = true;
    in.indicators = {IndicatorDef(QStringLiteral("BOLL"), 20),
                     IndicatorDef(QStringLiteral("MACD"), 12)};
    in.crosshairPos = QPointF(200, 120);
    // Two painters, so the frame used for comparison can't profit from anything the cache's
    // painter has kept.
    ChartPainter direct, layered;
    ChartFrameCache frames;
    const auto cached = [&] {
        // Left unfilled: the cache has to cover every pixel itself, or the comparison would meet
        // leftover memory.
        QImage image(800, 420, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        frames.paint(p, QSizeF(800, 420), 1.0, in, layered);
        return image;
    };
    QCOMPARE(cached(), paint(direct, in)); // straight onto the frame
    QCOMPARE(frames.baseRepaints(), 1);
    in.crosshairPos = QPointF(500, 250); // the first pointer move keeps the base as an image
    QCOMPARE(cached(), paint(direct, in));
    QCOMPARE(frames.baseRepaints(), 2);
    in.crosshairPos = QPointF(520, 260); // and the next ones copy it
    QCOMPARE(cached(), paint(direct, in));
    // A drag's two points touch the top layer at most, so the frame is right again with the base
    // count still at 2.
    in.drawStart = QPointF(10, 10);
    in.drawEnd = QPointF(90, 50);
    QCOMPARE(cached(), paint(direct, in));
    QCOMPARE(frames.baseRepaints(), 2);
    in.barOffset = 7; // the window pans under a hovering pointer: into the image at once
    QCOMPARE(cached(), paint(direct, in));
    QCOMPARE(frames.baseRepaints(), 3);
    // Proves that the pan before it went into the image: this move finds a base to copy and the
    // count stays at 3.
    in.crosshairPos = QPointF(530, 260);
    QCOMPARE(cached(), paint(direct, in));
    QCOMPARE(frames.baseRepaints(), 3);
    in.candles = bars(121, 900, 1'700'000'000, 50); // the live bar makes a new list
    QCOMPARE(cached(), paint(direct, in));
    QCOMPARE(frames.baseRepaints(), 4);
    in.darkUi = false;
    in.background = QColor::fromRgba(0xFFE8EAF0);
    // The reference for the light look gets its own fill, as the shared helper starts from black.
    QImage light(800, 420, QImage::Format_ARGB32_Premultiplied);
    light.fill(in.background);
    QPainter p(&light);
    direct.paint(p, QSizeF(800, 420), in);
    p.end();
    QCOMPARE(cached(), light);
    QCOMPARE(frames.baseRepaints(), 5);
}

void TestChartPainter::framesOnAWindowAreThoseOfTheBaseImage()
{
    // A new base goes straight into the window's backing store while the pointer rests, and
    // through the base image once frames are painted from it: the picture is the same either way.
    QWidget window;
    window.resize(880, 470);
    // Declared after its parent, so it is destroyed first and takes itself out of the window's
    // children; the window then doesn't delete an object on the stack.
    CachedCanvas canvas(&window);
    canvas.setGeometry(37, 23, 800, 420); // away from the backing store's first pixel
    // A reference to the canvas's own input, so each edit below is what the next paint event
    // reads.
    ChartPaintInput &in = canvas.in;
    in = input(bars(120, 900, 1'700'000'000, 50));
    in.showGrid = true;
    in.showVolume = true;
    in.indicators = {IndicatorDef(QStringLiteral("BOLL"), 20),
                     IndicatorDef(QStringLiteral("MACD"), 12)};
    in.crosshairPos = QPointF(200, 120);
    window.show();
    // A widget that isn't shown yet paints nothing on repaint(), so the window must be up before
    // the first comparison.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto sameAsTheBaseImage = [&](const char *frame) {
        // Both sides come from the same input at the same moment, so the reference follows every
        // edit without being told.
        const QImage shown = onScreen(&canvas), wanted = fromTheBaseImage(in);
        QVERIFY2(shown == wanted, frame);
    };

    in.barOffset = 3; // the window pans, the pointer resting: straight
    // repaint() paints before it returns, whereas update() would only queue an event and the grab
    // could show the previous frame.
    canvas.repaint();
    sameAsTheBaseImage("pan at rest");
    in.crosshairPos = QPointF(500, 250); // the crosshair alone: the base image made
    // Only the rectangles the cache names are repainted. If one were missing, part of the old
    // crosshair would stay on the screen and the comparison would fail.
    QRegion parts;
    for (const QRect &r : canvas.frames.moveCrosshair(canvas.size(), in, canvas.painter))
        parts += r;
    canvas.repaint(parts);
    sameAsTheBaseImage("crosshair move");
    in.barOffset = 5; // through the image, the pointer having moved over the last base
    canvas.repaint();
    sameAsTheBaseImage("pan while hovering");
    in.candles = bars(121, 900, 1'700'000'000, 50); // straight again
    canvas.repaint();
    sameAsTheBaseImage("new bar");
    in.darkUi = false;
    in.background = QColor::fromRgba(0xFFE8EAF0);
    // Without a crosshair the last frame also shows that nothing of the earlier one remains.
    in.crosshairPos.reset();
    canvas.repaint();
    sameAsTheBaseImage("light look");
}

// The frames on a window are checked on a desktop that asks for subpixel glyphs, which the raster
// engine draws onto widgets and not into images.
int main(int argc, char **argv)
{
#ifndef Q_OS_WIN
    // Lives until main returns and then deletes its folder, so the file is there for as long as
    // fonts are looked up.
    QTemporaryDir fonts;
    QFile config(fonts.filePath(QStringLiteral("fonts.conf")));
    // A configuration chosen by the caller is left alone; an empty variable counts as not set. If
    // the folder or the file can't be made, the tests run with the system's own settings.
    if (qEnvironmentVariableIsEmpty("FONTCONFIG_FILE") && fonts.isValid() &&
        config.open(QIODevice::WriteOnly)) {
        // The literal begins right at the XML declaration, which may have nothing before it. The
        // system's file is included first, so its fonts stay known and the two edits are applied
        // on top.
        config.write(R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <match target="font">
    <edit name="antialias" mode="assign"><bool>true</bool></edit>
    <edit name="rgba" mode="assign"><const>rgb</const></edit>
  </match>
</fontconfig>
)");
        config.close();
        // Has to happen before the application object exists, since Fontconfig reads the variable
        // when it loads its configuration.
        qputenv("FONTCONFIG_FILE", QFile::encodeName(config.fileName()));
    }
#endif
    QApplication app(argc, argv);
    TestChartPainter test;
    // Done here because QTEST_MAIN, which would otherwise do it, is replaced by this main. The
    // result of qExec becomes the exit code, so a failed test makes the program return non-zero.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_chart_painter.moc"
