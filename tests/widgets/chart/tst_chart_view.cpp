// The chart view with real mouse and wheel events: pan clamp, wheel zoom and pan, the press and
// release rules, the crosshair's repaints, the loading cover and stale banner, the chart shift and
// auto-scroll, and the one-click pads opening the order dialog.
#include "chart_view_feed.h"
#include "screens/chart_dialog_wiring.h"
#include "widgets/chart/chart_canvas.h"
#include "widgets/chart/overlays/chart_canvas_covers.h"
#include "widgets/chart/overlays/one_click_pads.h"
#include "widgets/market/order_dialog.h"

#include "base/app_globals.h"
#include "services/desktop/language_service.h"
#include "shot_probes.h"
#include "signed_in.h"
#include "ui/colors.h"
#include "view_shot.h"

#include <QApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace std::chrono_literals;
using namespace chart_view;

namespace {

// Sends the move straight to the widget and returns once it is handled, so a check can follow at
// once. `buttons` is what is held during the move: the left button for a drag, none for a hover.
void sendMove(QWidget *canvas, QPointF at, Qt::MouseButtons buttons)
{
    QMouseEvent move(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, buttons,
                     Qt::NoModifier);
    QApplication::sendEvent(canvas, &move);
}

// Whether `pixel` is `colour` laid over `ground` at 40 % coverage or more, as the edge pixels of
// an antialiased line are.
bool blendOf(QColor pixel, QColor colour, QColor ground)
{
    // Both arrays are steps away from `ground` in colour space: `line` to the full colour, `seen`
    // to the pixel. An antialiased pixel lies somewhere along `line`.
    const double line[3] = {colour.redF() - ground.redF(), colour.greenF() - ground.greenF(),
                            colour.blueF() - ground.blueF()};
    const double seen[3] = {pixel.redF() - ground.redF(), pixel.greenF() - ground.greenF(),
                            pixel.blueF() - ground.blueF()};
    double along = 0, length = 0;
    for (int i = 0; i < 3; ++i) {
        along += seen[i] * line[i];
        length += line[i] * line[i];
    }
    // The pixel projected onto `line`, as a share of its length. With a black ground, a white
    // colour and a pixel of 0.5 grey, `along` is 1.5 and `length` 3, so the cover is 0.5. If
    // colour and ground are equal this is 0 / 0, and every comparison below then fails.
    const double cover = along / length;
    double off = 0;
    for (int i = 0; i < 3; ++i)
        off += std::pow(seen[i] - cover * line[i], 2);
    // The distance from the line rejects other colours that merely project well onto it; 0.08 is
    // about 20 of 255 levels. The little room above 1 takes up rounding.
    return cover >= 0.4 && cover <= 1.05 && std::sqrt(off) < 0.08;
}

// The columns of `area` in which some pixel shows `colour` over `ground`.
int columnsShowing(const QImage &shot, QRect area, QColor colour, QColor ground)
{
    int columns = 0;
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (blendOf(shot.pixelColor(x, y), colour, ground)) {
                ++columns;
                // One hit is enough for a column, so a steep or thick line counts no more than a
                // flat one and the result measures how far the line runs across.
                break;
            }
    return columns;
}

// The pixels of `area` in a candle's colour (the bodies and wicks are drawn without blending).
int candlePixels(const QImage &shot, QRect area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb c = shot.pixel(x, y);
            // An exact match, alpha included: an overlay blended over a candle takes its pixels
            // out of the count.
            count += c == 0xFF00C853u || c == 0xFFFF1744u;
        }
    return count;
}

// One whole pan from press to release. A positive `dx` goes to older bars and a negative one to
// newer; a `dx` of 30000 either way asks for more than there is and so ends at the limit.
void drag(QWidget *canvas, int dx)
{
    const QPoint from(400, 150);
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    sendMove(canvas, QPointF(from.x() + dx, 150), Qt::LeftButton);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, from + QPoint(dx, 0));
    QEvent leave(QEvent::Leave); // no crosshair over what is compared
    QApplication::sendEvent(canvas, &leave);
}

// The paint events a widget gets, and the share of the widget the last one covered.
class PaintsSeen : public QObject {
public:
    // The filter counts from here on, so a paint still pending when it is made is counted as well.
    // Declare it after the chart so that it goes first.
    explicit PaintsSeen(QWidget *widget) : _widget(widget) { widget->installEventFilter(this); }
    int count = 0;
    double lastShare = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            // The rectangles of a region do not overlap, so their areas add up to the repainted
            // area. A full repaint gives exactly 1.0, a 100 px strip of a 1000 px wide canvas 0.1.
            double pixels = 0;
            for (const QRect &r : static_cast<QPaintEvent *>(event)->region())
                pixels += double(r.width()) * r.height();
            lastShare = pixels / (double(_widget->width()) * _widget->height());
            ++count;
        }
        // The event goes on to the widget, which still paints itself.
        return false;
    }

private:
    QWidget *_widget;
};

// Services for a signed-in user with fixed answers. Each coroutine finishes without waiting, so
// the order dialog gets its prices and its refused margin preview with no network.
TradingServices signedIn()
{
    TradingServices s;
    s.login = [] { return signedInDemo(QStringLiteral("tok"), 7, QStringLiteral("D1")); };
    s.singlePrice = [](QString) -> QCoro::Task<std::optional<Json>> {
        co_return Json{{"bid", 1.085}, {"ask", 1.0852}};
    };
    s.marketPrices = []() -> QCoro::Task<std::optional<Json>> { co_return std::nullopt; };
    s.digits = [](const QString &) { return 5; };
    s.basePrice = [](const QString &) { return 1.085; };
    s.previewMargin = [](QString, QString, QString, QString, std::optional<qint64>,
                         double) -> QCoro::Task<Json> {
        co_return Json{{"success", false}};
    };
    return s;
}

} // namespace

class TestChartView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pressAndReleaseRules_data();
    void pressAndReleaseRules();
    void dragPanStaysWithinTheBars_data();
    void dragPanStaysWithinTheBars();
    void wheelZoomsAndPans_data();
    void wheelZoomsAndPans();
    void crosshairMovesRepaintWhereItWasAndIs_data();
    void crosshairMovesRepaintWhereItWasAndIs();
    void coverWhileLoadingAndNoData();
    void staleBannerAfterMoreThanFiveFailures();
    void oneClickPadsLiveTwoSecondsAndStack();
    void oneClickPadsStayWholeAtTheEdges_data();
    void oneClickPadsStayWholeAtTheEdges();
    void chartShiftLeavesATenthAfterTheNewestBar();
    void autoScrollFollowsOrHoldsTheView_data();
    void autoScrollFollowsOrHoldsTheView();
    void buyPadOpensTheOrderDialog();
    void chartWithIndicatorsScreenshot();

private:
    // `feed` is taken by reference and tests change it while the chart runs, so it must be
    // declared before the chart and outlive it. The default of an hour keeps the quote poll from
    // firing during a test; a test that needs quotes passes a short interval or fetches by hand.
    std::unique_ptr<ChartArea> make(Feed &feed, std::chrono::milliseconds quotePoll = 1h);

    // Made once for all tests and handed to each chart by reference, so it has to live as long as
    // they do.
    std::unique_ptr<LanguageService> _language;
    ChartAreaKey _key;
    qint64 _now = nowMs; // the chart's clock; make() sets it back
};

void TestChartView::initTestCase()
{
    ChartDialogWiring::install(); // the chart opens its dialogs as in the main window
    _language = std::make_unique<LanguageService>();
}

std::unique_ptr<ChartArea> TestChartView::make(Feed &feed, std::chrono::milliseconds quotePoll)
{
    // The clock goes in as a pointer, which lets a test move time forward for a chart that is
    // already open.
    return shownChart(feed, _key, *_language, &_now, quotePoll);
}

void TestChartView::pressAndReleaseRules_data()
{
    using P = ChartGestures::Press;
    // A mask of Qt's mouse buttons: 1 is left, 2 right, 4 middle, and 3 left and right together.
    QTest::addColumn<int>("buttons");
    QTest::addColumn<bool>("tool");
    QTest::addColumn<bool>("hit");
    QTest::addColumn<P>("press");
    QTest::newRow("secondary opens the menu") << 2 << false << false << P::ContextMenu;
    // The secondary button goes before an active tool: it opens the menu and starts no drawing.
    QTest::newRow("secondary with a tool") << 2 << true << false << P::ContextMenu;
    QTest::newRow("primary with a tool draws") << 1 << true << false << P::StartDrawing;
    QTest::newRow("primary on a point drags it") << 1 << false << true << P::DragPoint;
    QTest::newRow("primary elsewhere pans") << 1 << false << false << P::Pan;
    QTest::newRow("middle does nothing") << 4 << false << false << P::Nothing;
    // The rules compare the whole mask and do not test single bits, or holding both buttons would
    // start a pan or open the menu.
    QTest::newRow("primary and secondary") << 3 << false << false << P::Nothing;
}

void TestChartView::pressAndReleaseRules()
{
    using P = ChartGestures::Press;
    using R = ChartGestures::Release;
    QFETCH(int, buttons);
    QFETCH(bool, tool);
    QFETCH(bool, hit);
    QFETCH(P, press);
    QCOMPARE(ChartGestures::pressAction(buttons, tool, hit), press);
    // Release: the first matching rule wins.
    QCOMPARE(ChartGestures::releaseAction(true, true, true, true, false), R::EndPan);
    // The flags are ranked from left to right: each of these calls drops the leading one and
    // leaves the later ones set, so the result shows which comes next.
    QCOMPARE(ChartGestures::releaseAction(false, true, true, true, false), R::EndPointDrag);
    // The last flag is set here and does not stop a drawing from being finished; it matters only
    // for the pads.
    QCOMPARE(ChartGestures::releaseAction(false, false, true, true, true), R::FinishDrawing);
    // The fourth flag alone brings the pads; with the fifth also set, in the next check, nothing
    // happens. These checks do not use the row's data and simply run again for each row.
    QCOMPARE(ChartGestures::releaseAction(false, false, false, true, false), R::OneClickPads);
    QCOMPARE(ChartGestures::releaseAction(false, false, false, true, true), R::Nothing);
    QCOMPARE(ChartGestures::releaseAction(false, false, false, false, false), R::Nothing);
}

void TestChartView::dragPanStaysWithinTheBars_data()
{
    QTest::addColumn<int>("bars");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("offset");
    // With 60 bars in view the oldest position is 300 - 60 = 240, however far the pointer goes.
    QTest::newRow("300 bars, far right") << 300 << 30000 << 240;
    QTest::newRow("300 bars, far left") << 300 << -30000 << 0;
    // 940 / 60 is an integer division and gives 15, so the drag is 10 * 15 + 2 = 152 px; the 2 px
    // keep it off the exact border between two bars.
    QTest::newRow("300 bars, ten bar widths") << 300 << 10 * (940 / 60) + 2 << 10;
    // All 40 bars fit in a view of 60, so the largest offset is 0.
    QTest::newRow("40 bars do not move") << 40 << 30000 << 0;
}

void TestChartView::dragPanStaysWithinTheBars()
{
    QFETCH(int, bars);
    QFETCH(int, dx);
    QFETCH(int, offset);
    Feed feed;
    feed.bars = bars;
    auto area = make(feed);
    ChartAreaModel &model = area->model();
    QTRY_VERIFY_WITH_TIMEOUT(model.tabLoaded(), 5000);
    QWidget *canvas = area->canvas();
    // The distances in the rows assume a 940 px plot, which is what a canvas of this width has.
    QCOMPARE(canvas->width(), 1000);
    const QPoint from(200, 150);
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    sendMove(canvas, QPointF(from.x() + dx, 150), Qt::LeftButton);
    // Checked before the release, because the pan has to follow the pointer and not wait for the
    // button to come up.
    QCOMPARE(model.barOffset(), offset);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, from + QPoint(dx, 0));
    QVERIFY(!area->canvas()->gestures().panning());
}

void TestChartView::wheelZoomsAndPans_data()
{
    QTest::addColumn<int>("startOffset");
    QTest::addColumn<QPoint>("angle");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<int>("turns");
    QTest::addColumn<int>("wantVisible");
    QTest::addColumn<int>("wantOffset");
    // 120 is one notch of an ordinary wheel in Qt's units. The sideways turn is there because some
    // platforms report a wheel turned with Shift held as horizontal; it has to act like a turn
    // down.
    const QPoint down(0, -120), up(0, 120), sideways(120, 0);
    QTest::newRow("down zooms out") << 0 << down << false << 1 << 86 << 0;
    QTest::newRow("up zooms in") << 0 << up << false << 1 << 42 << 0;
    // The zoom limit is fixed and does not depend on the data: 500 is more than the 300 bars
    // loaded, so the offset stays 0.
    QTest::newRow("out stops at 500") << 0 << down << false << 12 << 500 << 0;
    QTest::newRow("in stops at 5") << 0 << up << false << 12 << 5 << 0;
    QTest::newRow("sideways zooms out") << 0 << sideways << false << 1 << 86 << 0;
    QTest::newRow("shift down pans ten older") << 0 << down << true << 1 << 60 << 10;
    QTest::newRow("shift up at 0 stays") << 0 << up << true << 1 << 60 << 0;
    QTest::newRow("shift sideways pans older") << 0 << sideways << true << 1 << 60 << 10;
    QTest::newRow("shift up from 20 goes newer") << 20 << up << true << 1 << 60 << 10;
    // Thirty notches of ten bars ask for 300, and the pan stops at 300 - 60 = 240.
    QTest::newRow("shift down stops at the oldest") << 0 << down << true << 30 << 60 << 240;
}

void TestChartView::wheelZoomsAndPans()
{
    QFETCH(int, startOffset);
    QFETCH(QPoint, angle);
    QFETCH(bool, shift);
    QFETCH(int, turns);
    QFETCH(int, wantVisible);
    QFETCH(int, wantOffset);
    Feed feed;
    auto area = make(feed);
    ChartAreaModel &model = area->model();
    QTRY_VERIFY_WITH_TIMEOUT(model.tabLoaded(), 5000);
    // Set before the spy is made, so that this change is not counted as a rebuild by the wheel.
    model.setBarOffset(startOffset);
    QSignalSpy rebuilds(&model, &ChartAreaModel::changed);
    for (int i = 0; i < turns; ++i) {
        QWheelEvent event =
            wheelEvent(area->canvas(), angle, shift ? Qt::ShiftModifier : Qt::NoModifier);
        QApplication::sendEvent(area->canvas(), &event);
    }
    QCOMPARE(model.visibleBars(), wantVisible);
    QCOMPARE(model.barOffset(), wantOffset);
    // Holds for the row that turns up with Shift at offset 0: it ends as it began, with 60 bars at
    // 0. The other rows with 60 visible bars end at another offset.
    if (wantVisible == 60 && wantOffset == startOffset)
        QCOMPARE(rebuilds.count(), 0); // nothing moved, nothing rebuilt
}

void TestChartView::crosshairMovesRepaintWhereItWasAndIs_data()
{
    // Pointer positions as shares of the plot's width and of the main area's height; past 1 the
    // pointer is over the price axis or the time axis, where no crosshair is drawn.
    QTest::addColumn<QList<QPointF>>("path");
    // Whether the pointer leaves the canvas after the last position, which has to wipe the
    // crosshair without drawing a new one.
    QTest::addColumn<bool>("leaves");
    QTest::newRow("over the bars")
        << QList<QPointF>{{0.15, 0.2}, {0.42, 0.45}, {0.7, 0.15}, {0.3, 0.6}} << false;
    QTest::newRow("the tooltip turns to the pointer's left near the axis")
        << QList<QPointF>{{0.7, 0.3}, {0.83, 0.32}, {0.99, 0.5}, {0.8, 0.52}} << false;
    QTest::newRow("onto the price axis and back")
        << QList<QPointF>{{0.5, 0.4}, {1.04, 0.4}, {0.52, 0.44}} << false;
    QTest::newRow("down to the time axis and back")
        << QList<QPointF>{{0.4, 0.96}, {0.4, 1.03}, {0.45, 0.05}} << false;
    QTest::newRow("out of the canvas") << QList<QPointF>{{0.2, 0.3}, {0.6, 0.7}} << true;
}

void TestChartView::crosshairMovesRepaintWhereItWasAndIs()
{
    QFETCH(QList<QPointF>, path);
    QFETCH(bool, leaves);
    Feed feed;
    auto area = make(feed);
    ChartAreaModel &model = area->model();
    QTRY_VERIFY_WITH_TIMEOUT(model.tabLoaded(), 5000);
    ChartCanvas *canvas = area->canvas();
    // The second argument says whether there is an indicator pane below the bars; this chart has
    // none.
    const ChartGeometry::Frame frame = ChartGeometry::frame(canvas->size(), false);
    const auto at = [&](QPointF share) {
        return QPointF(share.x() * frame.plotWidth, share.y() * frame.mainHeight);
    };
    // A drawing under the crosshair, painted over it in the same layer.
    model.setDrawTool(QStringLiteral("trendline"));
    // The tool must be set before the press, or the press would start a pan. The line runs from
    // corner to corner, so crosshairs in many places cross it and a partial repaint has to restore
    // it too.
    QTest::mousePress(canvas, Qt::LeftButton, {}, at({0.1, 0.9}).toPoint());
    sendMove(canvas, at({0.9, 0.1}), Qt::LeftButton);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, at({0.9, 0.1}).toPoint());
    QCOMPARE(model.drawObjects().size(), std::size_t(1));
    PaintsSeen paints(canvas);
    // Lets the repaint caused by the new drawing arrive first; otherwise it would be taken for the
    // answer to the first move.
    QTRY_VERIFY(paints.count > 0);

    // Each move, and the pointer's leaving at the end where the row asks for it (none).
    QList<std::optional<QPointF>> steps(path.begin(), path.end());
    if (leaves)
        steps.append(std::nullopt);
    for (const std::optional<QPointF> &share : steps) {
        // Read before the event is sent, so that only a paint caused by this step ends the wait
        // below.
        const int before = paints.count;
        if (share) {
            sendMove(canvas, at(*share), Qt::NoButton);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(canvas, &leave);
        }
        QTRY_VERIFY(paints.count > before);
        // The old and the new crosshair with their tags and tooltip, not the whole frame.
        QVERIFY2(paints.lastShare < 0.12, qPrintable(QString::number(paints.lastShare)));
    }

    // The picture as the partial repaints left it, taken before anything repaints the whole. A
    // piece of an old crosshair not wiped, or of the drawing not restored, would show up as a
    // difference from the full frame.
    const QImage moved = onScreen(canvas);
    QCOMPARE(moved.size(), canvas->size());
    // `repaint()` paints before it returns, unlike `update()`, so the share can be checked on the
    // next line without waiting.
    canvas->repaint(); // the whole frame at once, at the pointer's last place
    QCOMPARE(paints.lastShare, 1.0);
    QCOMPARE(differingPixels(moved, onScreen(canvas)), 0);
}

void TestChartView::coverWhileLoadingAndNoData()
{
    Feed feed;
    feed.empty = true;
    // Long enough for the cover to be seen in its loading state before the empty answer arrives.
    feed.delayMs = 300;
    auto area = make(feed);
    auto *cover = area->findChild<ChartLoadingCover *>("chartLoadingCover");
    QVERIFY(cover->isVisible());
    QCOMPARE(cover->text(), _language->t(QStringLiteral("kline_loading")));
    QTRY_VERIFY_WITH_TIMEOUT(area->model().tabNoData(), 5000);
    QVERIFY(cover->isVisible());
    QCOMPARE(cover->look(), ChartLoadingCover::Look::NoData);
    QCOMPARE(cover->text(), _language->t(QStringLiteral("kline_no_data")));
    saveShot(area.get(), "chart_view_no_data");
    feed.empty = false;
    // The tab has its empty answer already, so changing the feed alone would not show; a new
    // period makes it load again.
    area->model().switchPeriod(QStringLiteral("M5"));
    QTRY_VERIFY_WITH_TIMEOUT(area->model().tabLoaded(), 5000);
    QVERIFY(!cover->isVisible());
}

void TestChartView::staleBannerAfterMoreThanFiveFailures()
{
    Feed feed;
    // The feed has no quote until one is set below, so each poll fails and the count climbs
    // quickly.
    auto area = make(feed, 10ms);
    ChartAreaModel &model = area->model();
    QTRY_VERIFY_WITH_TIMEOUT(model.tabLoaded(), 5000);
    auto *banner = area->findChild<ChartStaleBanner *>("chartStaleBanner");
    QCOMPARE(banner->text(), _language->t(QStringLiteral("data_stale_warning")));
    QTRY_VERIFY_WITH_TIMEOUT(model.failCount() >= 1, 5000);
    // The banner follows the count at every rebuild: hidden up to 5, shown from 6.
    QTRY_VERIFY_WITH_TIMEOUT(model.failCount() == 5 || model.failCount() > 5, 5000);
    // Polls keep coming while the test waits, so the count may have passed 5 by the time it is
    // read. The hidden state is checked only when exactly 5 was caught.
    if (model.failCount() == 5)
        QVERIFY(!banner->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(model.failCount() > 5, 5000);
    QTRY_VERIFY(banner->isVisible());
    saveShot(area.get(), "chart_view_stale");
    // A single good quote takes the count back to 0; it does not count down step by step.
    feed.quote = Json{{"bid", 1.0855}, {"ask", 1.0857}};
    QTRY_VERIFY_WITH_TIMEOUT(model.failCount() == 0, 5000);
    QTRY_VERIFY(!banner->isVisible());
}

void TestChartView::oneClickPadsLiveTwoSecondsAndStack()
{
    Feed feed;
    auto area = make(feed);
    ChartAreaModel &model = area->model();
    QTRY_VERIFY_WITH_TIMEOUT(model.tabLoaded(), 5000);
    // Searched anew at each call because the rows delete themselves, and from the window because
    // they are not looked for inside the canvas.
    const auto pads = [&] { return area->window()->findChildren<QWidget *>("oneClickPads"); };
    QWidget *canvas = area->canvas();
    QTest::mouseClick(canvas, Qt::RightButton, {}, QPoint(300, 200));
    QCOMPARE(pads().size(), 0); // one-click mode is off
    model.toggleOneClick();
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(300, 200));
    QCOMPARE(pads().size(), 0); // a left click pans
    QTest::mouseClick(canvas, Qt::RightButton, {}, QPoint(300, 200));
    QCOMPARE(pads().size(), 1);
    const QPoint at = canvas->mapTo(area->window(), QPoint(300, 200));
    // The row is 50 px high and so centred on the pointer vertically. Horizontally it starts 70 px
    // to the left, 6 px more than half of its 128 px.
    QCOMPARE(pads().first()->geometry().topLeft(), at - QPoint(70, 25));
    QCOMPARE(pads().first()->size(), QSize(128, 50));
    // A `QPointer` turns null when its widget is deleted, so the check below can tell which of the
    // two rows has gone.
    QPointer<QWidget> first = pads().first();
    // Each row lives its own 2 s: the second opens once half of the first one's life is gone, so
    // that one timer shared or restarted by it would take both rows at once.
    QPointer<QTimer> life = first->findChild<QTimer *>("padLife");
    QVERIFY(life);
    QTRY_VERIFY(life->remainingTime() <= OneClickPads::lifeMs / 2);
    // The middle button opens pads as well, and a second click adds a row without replacing the
    // first.
    QTest::mouseClick(canvas, Qt::MiddleButton, {}, QPoint(500, 200));
    QCOMPARE(pads().size(), 2);
    // Picks whichever row is not the first, so nothing depends on the order in which
    // `findChildren` lists them.
    QPointer<QWidget> second = pads().first() == first ? pads().last() : pads().first();
    QTRY_COMPARE_WITH_TIMEOUT(pads().size(), 1, 3000); // the first goes after its own 2 s
    QVERIFY(!first && second);
    QTRY_COMPARE_WITH_TIMEOUT(pads().size(), 0, 3000);
}

void TestChartView::oneClickPadsStayWholeAtTheEdges_data()
{
    QTest::addColumn<QPoint>("click"); // on the canvas
    // Without a clamp the row would start at 30 - 70 = -40 here, and in the rows at x = 995 it
    // would end at 995 - 70 + 128 = 1053 on a canvas 1000 px wide.
    QTest::newRow("left edge") << QPoint(30, 200);
    QTest::newRow("right edge") << QPoint(995, 200);
    QTest::newRow("top edge") << QPoint(500, 3);
    QTest::newRow("bottom right corner") << QPoint(995, 480);
}

void TestChartView::oneClickPadsStayWholeAtTheEdges()
{
    QFETCH(QPoint, click);
    Feed feed;
    auto area = make(feed);
    ChartAreaModel &model = area->model();
    QTRY_VERIFY_WITH_TIMEOUT(model.tabLoaded(), 5000);
    model.toggleOneClick();
    // Adds the height above the canvas so that the canvas itself comes out 482 px high, which puts
    // the click at y = 480 just above its bottom edge.
    area->resize(1000, area->canvas()->mapTo(area.get(), QPoint(0, 0)).y() + 482);
    QTRY_COMPARE(area->canvas()->height(), 482);
    QTest::mouseClick(area->canvas(), Qt::RightButton, {}, click);
    QWidget *window = area->window();
    const auto pads = window->findChildren<QWidget *>("oneClickPads");
    QCOMPARE(pads.size(), 1);
    // Both pads whole inside the window, and still under the pointer's column or row.
    for (const char *side : {"oneClick_buy", "oneClick_sell"}) {
        auto *pad = window->findChild<QPushButton *>(side);
        const QRect shown(pad->mapTo(window, QPoint(0, 0)), pad->size());
        QVERIFY2(window->rect().contains(shown), qPrintable(QString::fromLatin1(side)));
    }
    const QPoint at = area->canvas()->mapTo(window, click);
    const QRect row = pads.first()->geometry();
    // The clamp may shift the row but not away from the pointer's column; one pixel of slack
    // allows for a click right at the edge.
    QVERIFY(at.x() >= row.left() - 1 && at.x() <= row.right() + 1);
    // What the screen shows there: the buy pad's text inked on its own colour.
    auto *buy = window->findChild<QPushButton *>("oneClick_buy");
    const QImage shot = grabbed(window);
    // Four pixels in from each side, clear of the border, so that the top left pixel is the pad's
    // plain ground and whatever differs from it is text.
    const QRect inside = placeIn(window, buy, buy->rect().adjusted(4, 4, -4, -4));
    QVERIFY(inkedPixels(shot, inside, shot.pixelColor(inside.topLeft())) > 20);
}

void TestChartView::chartShiftLeavesATenthAfterTheNewestBar()
{
    Feed feed;
    auto area = make(feed);
    ChartAreaModel &model = area->model();
    QTRY_VERIFY_WITH_TIMEOUT(model.tabLoaded(), 5000);
    ChartCanvas *canvas = area->canvas();
    const ChartGeometry::Frame frame = ChartGeometry::frame(canvas->size(), false);
    // The plot's last 80 px (a tenth of 940 is 94), above the time axis.
    const QRect end(int(frame.plotWidth) - 80, 0, 79, int(frame.mainHeight));
    // Checked before the shift is turned on: it shows that candles do reach this strip, so the
    // zero below means something. The strip starts at 860 and the margin at 940 - 94 = 846, so it
    // lies wholly inside the margin.
    QVERIFY(candlePixels(grabbed(canvas), end) > 50);
    model.toggleChartShift();
    QTRY_COMPARE(candlePixels(grabbed(canvas), end), 0);
    // Panned back, the margin fills with bars; the newest goes out at the right as ever.
    drag(canvas, 8 * (940 / 60) + 2);
    QVERIFY(candlePixels(grabbed(canvas), end) > 50);
    // The pan stops at the newest bar, and the margin is back with it.
    drag(canvas, -30000);
    QCOMPARE(candlePixels(grabbed(canvas), end), 0);
    model.toggleChartShift();
    QTRY_VERIFY(candlePixels(grabbed(canvas), end) > 50);
}

void TestChartView::autoScrollFollowsOrHoldsTheView_data()
{
    QTest::addColumn<bool>("autoScroll");
    QTest::newRow("on: back to the newest bar") << true;
    QTest::newRow("off: the view holds") << false;
}

void TestChartView::autoScrollFollowsOrHoldsTheView()
{
    QFETCH(bool, autoScroll);
    Feed feed;
    feed.quote = Json{{"bid", 1.08555}, {"ask", 1.08555}};
    auto area = make(feed);
    ChartAreaModel &model = area->model();
    QTRY_VERIFY_WITH_TIMEOUT(model.tabLoaded(), 5000);
    // Auto-scroll is on in a new chart, so one toggle turns it off.
    if (!autoScroll)
        model.toggleAutoScroll();
    ChartCanvas *canvas = area->canvas();
    // The time labels show which bars are in view and do not change with the price, so comparing
    // this strip tells whether the view moved.
    const QRect timeAxis(0, canvas->height() - 20, 940, 20);
    const auto axis = [&] { return grabbed(canvas).copy(timeAxis); };
    drag(canvas, 20 * (940 / 60) + 2); // twenty bars back
    const QImage panned = axis();
    _now += 900'000; // the next bar's quarter hour
    // Called by hand because the poll interval is an hour. The clock has to be moved first: the
    // quote then falls into a new period and starts a new bar.
    model._fetchQuote();
    // Candle times are in seconds, while the chart's clock is in milliseconds.
    QTRY_COMPARE(model.candles().last().time, std::optional<qint64>(_now / 1000));
    const QImage after = axis();
    // With auto-scroll on, the new bar pulls the view from twenty bars back to the newest, so the
    // labels change; with it off, they stay the same to the pixel.
    QCOMPARE(differingPixels(after, panned) == 0, !autoScroll);
    // On, the view is at the newest bar already; off, it is still where the user left it.
    drag(canvas, -30000);
    QCOMPARE(differingPixels(axis(), after) == 0, autoScroll);
}

void TestChartView::buyPadOpensTheOrderDialog()
{
    // The services are global to the program, so they are kept here and put back at the end for
    // whatever runs next.
    const TradingServices saved = TradingServices::current();
    TradingServices::current() = signedIn();
    Feed feed;
    auto area = make(feed);
    ChartAreaModel &model = area->model();
    QTRY_VERIFY_WITH_TIMEOUT(model.tabLoaded(), 5000);
    model.toggleOneClick();
    QTest::mouseClick(area->canvas(), Qt::RightButton, {}, QPoint(300, 200));
    // Moves the chart to another tab while the pads are open; the dialog must still open for
    // EURUSD.
    model._switchTab(1); // the pads keep the symbol of the click
    auto *buy = area->window()->findChild<QPushButton *>("oneClick_buy");
    QVERIFY(buy);
    saveShot(area.get(), "chart_view_pads");
    QTest::mouseClick(buy, Qt::LeftButton);
    OrderDialog *dialog = nullptr;
    // The dialog may open only after the click has been handled, so the search is repeated. The
    // assignment inside the condition is meant and keeps the pointer for the checks below.
    QTRY_VERIFY((dialog = area->window()->findChild<OrderDialog *>("orderDialog")));
    QCOMPARE(dialog->symbol(), QStringLiteral("EURUSD"));
    QCOMPARE(dialog->side(), QStringLiteral("buy"));
    QTRY_COMPARE(area->window()->findChildren<QWidget *>("oneClickPads").size(), 0);
    dialog->close();
    dialog->deleteLater();
    TradingServices::current() = saved;
}

void TestChartView::chartWithIndicatorsScreenshot()
{
    Feed feed;
    auto area = make(feed);
    ChartAreaModel &model = area->model();
    QTRY_VERIFY_WITH_TIMEOUT(model.tabLoaded(), 5000);
    // Colours of their own, away from the candles', so that each line can be found in the picture.
    const struct {
        const char *code;
        int period;
        QColor colour;
    } overlays[] = {{"MA", 10, QColor(0xFFD600)},
                    {"BOLL", 20, QColor(0x00B0FF)},
                    {"Ichimoku", 20, QColor(0xFF40FF)}};
    for (const auto &overlay : overlays)
        model.addIndicator(
            IndicatorDef(QString::fromLatin1(overlay.code), overlay.period, overlay.colour.rgba()));
    model.addIndicator(IndicatorDef(QStringLiteral("MACD"), 20));
    model.toggleVolume();
    auto *labels = area->findChild<QLabel *>("chartInfoIndicators");
    QTRY_VERIFY(labels->width() >= labels->sizeHint().width()); // laid out before the picture
    // The labels follow the order in which the indicators were added, and turning on volume adds
    // none.
    QCOMPARE(labels->text(), QStringLiteral("MA(10)  BOLL(20)  Ichimoku(20)  MACD(20)"));
    // Puts the crosshair into the picture too; the position stays set until the leave event at the
    // end.
    sendMove(area->canvas(), QPointF(400, 150), Qt::NoButton);
    QVERIFY(area->canvas()->gestures().hoverPos());

    // Each line runs across most of the plot: the overlays over the bars, MACD in the pane below
    // them (its signal line, in the accent, lies over the MACD line of these steady bars).
    const QImage shot = area->grab().toImage();
    const QWidget *canvas = area->canvas();
    const QPoint origin = canvas->mapTo(area.get(), QPoint());
    // With MACD added there is a pane below the bars, hence `true`; without it the main area would
    // be taken as too high.
    const ChartGeometry::Frame frame = ChartGeometry::frame(canvas->size(), true);
    const QRect bars(origin, QSize(int(frame.plotWidth), int(frame.mainHeight)));
    // The frame's measures are relative to the canvas but the picture shows the whole area, so the
    // canvas's origin is added.
    const QRect pane(origin + QPoint(0, int(frame.paneTop())),
                     QSize(int(frame.plotWidth), int(frame.paneContentHeight())));
    const QColor ground = ChartCanvas::paintInput(model, std::nullopt).background;
    // Candles, other lines and the crosshair cover parts of each overlay, so a third of the 940
    // columns, 313, is enough.
    for (const auto &overlay : overlays)
        QVERIFY2(columnsShowing(shot, bars, overlay.colour, ground) > bars.width() / 3,
                 overlay.code);
    QVERIFY(columnsShowing(shot, pane, Colors::accent, ground) > pane.width() / 2);
    saveShot(area.get(), "chart_view_indicators");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(area->canvas(), &leave);
    QVERIFY(!area->canvas()->gestures().hoverPos());
}

QTEST_MAIN(TestChartView)
#include "tst_chart_view.moc"
