// The chart painter without a widget: the window of bars, the time labels, the tooltip and last
// close places, the generic pane's scale, and pixels of frames painted on a QImage.
#include "widgets/chart/chart_area.h"
#include "widgets/chart/indicators/indicator_math.h"
#include "widgets/chart/painter/chart_frame_cache.h"
#include "widgets/chart/painter/chart_geometry.h"
#include "widgets/chart/painter/chart_painter.h"

#include <QImage>
#include <QPainter>
#include <QTest>

namespace G = ChartGeometry;

Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// `count` bars from `start` every `step` seconds; rising bars on even numbers.
CandleList bars(int count, qint64 step = 900, qint64 start = 1'700'000'000, double volume = 0)
{
    CandleList list;
    double price = 1.1;
    for (int i = 0; i < count; ++i) {
        const bool up = i % 2 == 0;
        const double open = price, close = price + (up ? 0.001 : -0.0005);
        list.append({open, std::max(open, close) + 0.0003, std::min(open, close) - 0.0003, close,
                     volume, start + i * step, false});
        price = close;
    }
    return list;
}

ChartPaintInput input(CandleList candles)
{
    ChartPaintInput in;
    in.candles = std::move(candles);
    in.period = QStringLiteral("M15");
    in.symbol = QStringLiteral("EURUSD");
    in.showGrid = false;
    return in;
}

QImage paint(ChartPainter &painter, const ChartPaintInput &in, QSize size = {800, 420})
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    painter.paint(p, size, in);
    return image;
}

} // namespace

class TestChartPainter : public QObject {
    Q_OBJECT
private slots:
    void windowRange_data();
    void windowRange();
    void timeLabelInterval_data();
    void timeLabelInterval();
    void candleTimeInTheDisplayZone_data();
    void candleTimeInTheDisplayZone();
    void dayLabelsRepeatTheNewestBar();
    void tooltipPlacement_data();
    void tooltipPlacement();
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
    void frameCacheRepaintsTheBaseOnlyWhenItChanges();
};

void TestChartPainter::windowRange_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("visible");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::newRow("no bars") << 0 << 60 << 0 << 0 << 0;
    QTest::newRow("newest 60 of 100") << 100 << 60 << 0 << 40 << 100;
    QTest::newRow("offset past the oldest") << 100 << 60 << 70 << 0 << 60;
    QTest::newRow("more visible than bars") << 100 << 500 << 0 << 0 << 100;
    QTest::newRow("visible 0 shows one") << 10 << 0 << 0 << 9 << 10;
    QTest::newRow("huge offset") << 10 << 3 << 2'000'000'000 << 0 << 3;
}

void TestChartPainter::windowRange()
{
    QFETCH(int, total);
    QFETCH(int, visible);
    QFETCH(int, offset);
    QFETCH(int, start);
    QFETCH(int, end);
    QCOMPARE(ChartArea::windowRange(total, visible, offset), (G::WindowRange{start, end}));
}

void TestChartPainter::timeLabelInterval_data()
{
    QTest::addColumn<qint64>("span");
    QTest::addColumn<int>("interval");
    QTest::newRow("60 M15 bars") << qint64(53'100) << 7200;
    QTest::newRow("60 M1 bars") << qint64(3540) << 600;
    QTest::newRow("tie of 300 and 600") << qint64(2700) << 300;
    QTest::newRow("negative span") << qint64(-3540) << 600;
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
    QTest::newRow("M15 at +8 h crosses midnight") << "M15" << 8 * 3600 << "04:05";
    QTest::newRow("H1 at +8 h") << "H1" << 8 * 3600 << "02/01 04:05";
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

void TestChartPainter::dayLabelsRepeatTheNewestBar()
{
    const CandleList list = bars(3, 86400);
    QCOMPARE(G::timeLabelBars(list, {0, 3}, QStringLiteral("D1"), 0),
             (QList<int>{0, 1, 2, 2, 2, 2}));
    // 60 M15 bars from a whole hour: a label every two hours, six at most.
    const CandleList m15 = bars(60, 900, 1'700'006'400); // a whole multiple of 7200 s
    const QList<int> labels = G::timeLabelBars(m15, {0, 60}, QStringLiteral("M15"), 0);
    QCOMPARE(labels, (QList<int>{0, 8, 16, 24, 32, 40}));
    // Without a bar on the step the newest bar is labelled.
    const CandleList odd = bars(4, 60, 1'700'000'030);
    QCOMPARE(G::timeLabelBars(odd, {0, 4}, QStringLiteral("M1"), 0), QList<int>{3});
}

void TestChartPainter::tooltipPlacement_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("plot");
    QTest::addColumn<double>("left");
    QTest::newRow("room on the right") << 10.0 << 1000.0 << 26.0;
    QTest::newRow("flips to the left") << 950.0 << 1000.0 << 784.0;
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
    QTest::newRow("above the range") << -40.0 << 300.0 << 8.0;
    QTest::newRow("below the range") << 500.0 << 300.0 << 294.0;
    QTest::newRow("area lower than 14 px") << 5.0 << 10.0 << 8.0;
}

void TestChartPainter::lastCloseIsPinned()
{
    QFETCH(double, y);
    QFETCH(double, mainH);
    QFETCH(double, pinned);
    QCOMPARE(G::lastCloseY(y, mainH), pinned);
}

void TestChartPainter::identicalPricesSitMidway()
{
    CandleList flat;
    for (int i = 0; i < 5; ++i)
        flat.append({1.2, 1.2, 1.2, 1.2, 0, 1'700'000'000 + i * 60, false});
    const G::PriceScale scale = G::priceScale(flat, {0, 5}, 300);
    QCOMPARE(scale.low, 1.2 - 0.00001);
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
    QCOMPARE(frame.mainHeight, reserved ? 300.0 : 400.0);
    const G::PriceScale scale = G::priceScale(in.candles, {0, 10}, frame.mainHeight);
    const double w = frame.plotWidth / 10;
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
    const std::optional<double> open;
    QTest::newRow("CCI: both bounds, values beyond")
        << QList<double>{-300, 300} << std::optional(-100.0) << std::optional(100.0) << -100.0
        << 100.0;
    QTest::newRow("OBV positive from 0")
        << QList<double>{100, 200} << std::optional(0.0) << open << 0.0 << 200.0;
    QTest::newRow("OBV negative: lowest to highest")
        << QList<double>{-300, none, -100} << std::optional(0.0) << open << -300.0 << -100.0;
    QTest::newRow("ROC constant 0 opens to -1..1")
        << QList<double>{0, 0} << open << open << -1.0 << 1.0;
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
    for (int y = int(frame.paneTop()); y < 400; ++y)
        for (int x = 0; x < int(frame.plotWidth) - 40; ++x) {
            const QColor c = without.pixelColor(x, y);
            cyan |= c.blue() > 200 && c.green() > 200 && c.red() < 80;
            notice |= c.red() > 150 && c.green() > 150 && c.blue() > 150;
        }
    QVERIFY(notice);
    QVERIFY(!cyan);

    in.candles = bars(60, 900, 1'700'000'000, 100);
    for (int i = 0; i < in.candles.size(); ++i)
        in.candles[i].volume = 100 + (i * 37) % 500;
    const QImage with = paint(painter, in);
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
    in.crosshairPos = QPointF(size.width() / 3.0, size.height() / 3.0);
    for (const char *code : {"MA", "BOLL", "Ichimoku", "VP", "MACD", "RSI", "KDJ", "ADX", "CCI"})
        in.indicators.append(IndicatorDef(QString::fromLatin1(code), 14));
    ChartPainter painter;
    const QImage image = paint(painter, in, size);
    QCOMPARE(image.size(), size);
}

void TestChartPainter::seriesAreComputedOncePerChangeOfBarsOrList()
{
    ChartPaintInput in = input(bars(300));
    in.indicators = {IndicatorDef(QStringLiteral("MA"), 20),
                     IndicatorDef(QStringLiteral("VP"), 14)};
    ChartPainter painter;
    paint(painter, in);
    QCOMPARE(painter.indicatorCache().computations(), 1);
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
    in.drawObjects =
        Json::array({Json{{"type", "hline"}}, Json{{"type", "trend"}, {"visible", false}},
                     Json{{"type", "text"}, {"visible", true}}});
    in.drawTool = QStringLiteral("trend");
    in.drawStart = QPointF(10, 10);
    in.drawEnd = QPointF(90, 50);
    QStringList seen;
    ChartPainter painter;
    painter.setObjectHook([&](QPainter &, const Json &object, const ChartObjectContext &context) {
        seen.append(QString::fromStdString(object["type"].get<std::string>()) +
                    (context.isPreview ? QStringLiteral("*") : QString()));
        QCOMPARE(context.scale.yToPrice(context.scale.priceToY(1.1)), 1.1);
    });
    paint(painter, in);
    QCOMPARE(seen, (QStringList{"hline", "text", "trend*"}));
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
    ChartPainter direct, layered;
    ChartFrameCache frames;
    const auto cached = [&] {
        QImage image(800, 420, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        frames.paint(p, QSizeF(800, 420), 1.0, in, layered);
        return image;
    };
    QCOMPARE(cached(), paint(direct, in));
    in.crosshairPos = QPointF(500, 250); // a pointer move copies the base
    QCOMPARE(cached(), paint(direct, in));
    in.drawStart = QPointF(10, 10);
    in.drawEnd = QPointF(90, 50);
    QCOMPARE(cached(), paint(direct, in));
    QCOMPARE(frames.baseRepaints(), 1);
    in.barOffset = 7; // the window pans
    QCOMPARE(cached(), paint(direct, in));
    QCOMPARE(frames.baseRepaints(), 2);
    in.candles = bars(121, 900, 1'700'000'000, 50); // the live bar makes a new list
    QCOMPARE(cached(), paint(direct, in));
    QCOMPARE(frames.baseRepaints(), 3);
    in.darkUi = false;
    in.background = QColor::fromRgba(0xFFE8EAF0);
    QImage light(800, 420, QImage::Format_ARGB32_Premultiplied);
    light.fill(in.background);
    QPainter p(&light);
    direct.paint(p, QSizeF(800, 420), in);
    p.end();
    QCOMPARE(cached(), light);
    QCOMPARE(frames.baseRepaints(), 4);
}

QTEST_MAIN(TestChartPainter)
#include "tst_chart_painter.moc"
