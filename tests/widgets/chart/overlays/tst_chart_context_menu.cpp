// The chart context menu reached with a real right click on the canvas and real hovers and taps on
// its panels: every entry doing its action, the hover rules of the cascade, closing by a tap beside
// it, the panels kept inside the window, and the menu's zoom at its limits.
#include "chart_rows.h"
#include "screens/chart_dialog_wiring.h"
#include "services/session/trading_services.h"
#include "widgets/chart/chart_area.h"
#include "widgets/chart/chart_canvas.h"
#include "widgets/chart/overlays/chart_context_menu.h"
#include "widgets/chart/overlays/chart_menu_items.h"
#include "widgets/chart/overlays/chart_menu_panel.h"
#include "widgets/chart_tools/indicator_dialog.h"

#include "base/app_globals.h"
#include "painted_texts.h"
#include "services/desktop/language_service.h"
#include "shot_probes.h"
#include "top_level.h"
#include "ui/colors.h"
#include "ui/notice.h"
#include "view_shot.h"

#include <QApplication>
#include <QFloat16> // QCOMPARE of a Json weighs qfloat16 overloads
#include <QLabel>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

// One fixed instant serves both the candle rows and the chart's clock, so the data is equally
// recent whenever the test runs.
constexpr qint64 nowMs = 1'800'000'000'000;

Json bars(int count)
{
    // The value cycles every 17 rows between 1.08 and 1.0816, which keeps the chart the same from
    // run to run.
    return m15Rows(nowMs, count, [](int i) { return 1.08 + 0.0001 * (i % 17); });
}

QCoro::Task<KlinePage> page()
{
    KlinePage answer;
    answer.candles = bars(200);
    // One page of 200 candles is the whole history.
    answer.hasMore = false;
    co_return answer;
}

// Builds both the stored drawings and the expected ones, so the comparisons of whole Json values
// hold when a field is changed here.
Json drawObject(const char *period)
{
    return Json{{"type", "hline"},
                {"symbol", "EURUSD"},
                {"period", period},
                {"start", {{"x", 1.0}, {"y", 1.08}}},
                {"end", nullptr}};
}

// The stored state the chart starts from: two drawings on EURUSD, one on M15 and one on H1.
Json storedState()
{
    // The first tab is active, so the tests act on EURUSD M15. The H1 drawing belongs to the same
    // symbol and is there to show that clearing the drawings leaves other periods alone.
    return Json{{"tabs", Json::array({Json{{"symbol", "EURUSD"}, {"period", "M15"}},
                                      Json{{"symbol", "GBPUSD"}, {"period", "H1"}}})},
                {"activeTab", 0},
                {"indicators", Json::array({Json{{"type", "MA"}, {"period", 20}}})},
                {"drawObjects", Json::array({drawObject("M15"), drawObject("H1")})}};
}

// The event is delivered directly and synchronously, so the panels have already reacted when this
// returns, and the place of the real pointer does not decide which widget hears it.
void sendMove(QWidget *widget, QPointF at)
{
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

void hover(ChartMenuPanel *panel, int row)
{
    sendMove(panel, panel->rowRect(row).center());
}

void tap(ChartMenuPanel *panel, int row)
{
    QTest::mouseClick(panel, Qt::LeftButton, {}, panel->rowRect(row).center());
}

// Only visible widgets count, so a menu that is closed but still among the window's children is
// not taken for an open one.
template <typename T> QList<T *> shown(QWidget *window, const QString &name)
{
    QList<T *> found;
    for (T *widget : window->findChildren<T *>(name))
        if (widget->isVisible())
            found << widget;
    return found;
}

// Which way the mark inked in `area` points: -1 to the left, 1 to the right, 0 when it shows
// none. Its tip is the narrow end (the inked height of its outer two columns), its back the tall.
int pointing(const QImage &shot, QRect area, QColor ground)
{
    // The bounds start crossed over, so an area without ink leaves them far apart the wrong way
    // round and is answered with 0 by the width test below.
    int left = area.right() + 1, right = area.left() - 1;
    for (int x = area.left(); x <= area.right(); ++x)
        if (inkedPixels(shot, QRect(x, area.top(), 1, area.height()), ground) > 0) {
            left = std::min(left, x);
            right = std::max(right, x);
        }
    // The two ends need two columns each, and a mark of fewer than three columns has no ends to
    // compare.
    if (right - left < 2)
        return 0;
    // The span from the first to the last inked row in the two columns starting at the given one.
    const auto height = [&](int from) {
        int top = area.bottom() + 1, bottom = area.top() - 1;
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (inkedPixels(shot, QRect(from, y, 2, 1), ground) > 0) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        return bottom - top;
    };
    // The right pair starts one column before the last inked one, so that it ends on it.
    const int atLeft = height(left), atRight = height(right - 1);
    // For a mark like ">" the left pair might span 8 rows and the right pair 2: the narrow end is
    // on the right, so the answer is 1. Equal spans name no direction.
    return atLeft == atRight ? 0 : atLeft < atRight ? -1 : 1;
}

// The pixels of `area` within `least` of `colour` over the three channels.
int pixelsNear(const QImage &shot, QRect area, QColor colour, int least = 80)
{
    // inkedPixels counts what stands apart from the colour, so the rest of the area is what comes
    // near it.
    return area.width() * area.height() - inkedPixels(shot, area, colour, least);
}

// The order of the items is kept, so an index in this list is also the row number in the panel.
// The tests find their rows by key in this way and do not depend on the layout of the menu.
QStringList keysOf(const QList<ChartMenuItem> &items)
{
    QStringList keys;
    for (const ChartMenuItem &item : items)
        keys << item.key;
    return keys;
}

// One entry of the menu: the root row, then the rows hovered or tapped in the next panels.
struct Path {
    // A negative row means that the path ends before that panel, and walk taps the last row that
    // is given.
    int root = -1;
    int second = -1; // in the category or draw-tools panel
    int third = -1;  // in the indicator panel
};

} // namespace

// Needed for a Path to be a column of the data tables.
Q_DECLARE_METATYPE(Path)

class TestChartContextMenu : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void menuZoomNeverStepsTheWrongWay_data();
    void menuZoomNeverStepsTheWrongWay();
    void everyEntryDoesItsAction_data();
    void everyEntryDoesItsAction();
    void toolChoiceDropsTheDrawingInProgress_data();
    void toolChoiceDropsTheDrawingInProgress();
    void hoverOpensAndClosesTheSubPanels();
    void tapBesideOrSecondRightClickClosesTheMenu();
    void standAloneListClosesOnLeaveOrPick();
    void menuStaysInsideTheWindow_data();
    void menuStaysInsideTheWindow();
    void favouriteWhenSignedIn_data();
    void favouriteWhenSignedIn();
    void multiTimeframePickOfTheSamePeriodChangesNothing();
    void switchesShowTheirState();
    void menuMirrorsInRightToLeft_data();
    void menuMirrorsInRightToLeft();
    void screenshots();

private:
    // Gives null unless exactly one menu is visible after the click, so a caller has to check the
    // result before using it.
    ChartContextMenu *rightClick(QPoint canvasPos = QPoint(200, 60));
    void walk(ChartContextMenu *menu, const Path &path);
    void closeDialogs();
    // Its checks only leave this helper when they fail. A caller that must not go on has to ask
    // QTest::currentTestFailed() afterwards.
    void checkPanelShown(const QImage &shot, ChartMenuPanel *panel, std::optional<int> lit);

    // Made once for all tests. It is declared before the chart area, so it is destroyed after the
    // chart that was given it.
    std::unique_ptr<LanguageService> _language;
    ChartAreaKey _key;
    std::unique_ptr<ChartArea> _area;
    // The number of saves by the present chart. The store's callback holds its own share, so a
    // late save of an earlier chart adds to that chart's counter and not to the new one.
    std::shared_ptr<int> _saves;
    // The global services as they were before the first test, put back after each one because some
    // tests replace the login and the favourite call.
    TradingServices _savedServices;
};

void TestChartContextMenu::initTestCase()
{
    ChartDialogWiring::install(); // the chart opens its dialogs as in the main window
    qRegisterMetaType<Path>();
    _language = std::make_unique<LanguageService>();
    // Taken before any test has touched them; cleanup relies on this copy.
    _savedServices = TradingServices::current();
}

// Runs before every data row, so each one gets a new chart with the same stored state, and no row
// sees what another has toggled or cleared.
void TestChartContextMenu::init()
{
    ChartFeed feed;
    // Whatever symbol or period is asked for, the answer is the same page.
    feed.klinePage = [](QString, std::optional<qint64>, QString, int) { return page(); };
    // No quote comes, so nothing but the candles sets the prices shown.
    feed.quote = [](QString) -> QCoro::Task<std::optional<Json>> { co_return std::nullopt; };
    _saves = std::make_shared<int>(0);
    ChartAutoStore store;
    store.load = []() -> QCoro::Task<std::optional<Json>> { co_return storedState(); };
    // What would be stored is dropped and only counted, which is how the tests tell the entries
    // that save from those that do not.
    store.save = [saves = _saves](Json) { ++*saves; };
    ChartTimings timings;
    // An hour is far beyond the length of a test, so neither the poll nor the refetch changes the
    // chart while it is being checked.
    timings.quotePoll = 1h;
    timings.refetchDelay = 1h;
    timings.nowMs = [] { return nowMs; };
    _area = std::make_unique<ChartArea>(_key, *_language, nullptr, feed, store, timings);
    _area->resize(1000, 700);
    _area->show();
    QVERIFY(QTest::qWaitForWindowExposed(_area.get()));
    // The page and the stored state arrive through coroutines. Both the loaded tab and the two
    // drawings are awaited, as a test that began in between would compare against a half-filled
    // model.
    QTRY_VERIFY_WITH_TIMEOUT(_area->model().tabLoaded() && _area->model().drawObjects().size() == 2,
                             5000);
}

void TestChartContextMenu::cleanup()
{
    // The dialogs go first, while the chart that opened them still exists.
    closeDialogs();
    _area.reset();
    TradingServices::current() = _savedServices;
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty()); // closed dialogs go later
}

void TestChartContextMenu::closeDialogs()
{
    // The list is a copy, so rejecting a dialog cannot disturb the loop. Hidden dialogs are left
    // to their own deletion.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
            dialog->reject();
    const auto anyShown = [] {
        const QWidgetList all = QApplication::topLevelWidgets();
        return std::any_of(all.cbegin(), all.cend(),
                           [](QWidget *w) { return qobject_cast<QDialog *>(w) && w->isVisible(); });
    };
    // A dialog may take a turn of the event loop to hide, so this waits and does not check just
    // once.
    QTRY_VERIFY(!anyShown());
}

// The point is in canvas coordinates. A full click is sent, press and release, so this also ends a
// drawing in progress, which one of the tests makes use of.
ChartContextMenu *TestChartContextMenu::rightClick(QPoint canvasPos)
{
    QTest::mouseClick(_area->canvas(), Qt::RightButton, {}, canvasPos);
    const auto menus = shown<ChartContextMenu>(_area.get(), QStringLiteral("chartContextMenu"));
    return menus.size() == 1 ? menus.first() : nullptr;
}

// Goes the way a pointer would: it hovers each row that opens a panel and taps only the last one.
// Tapping on the way would not help, since a tap on such a row does nothing.
void TestChartContextMenu::walk(ChartContextMenu *menu, const Path &path)
{
    if (path.second < 0)
        return tap(menu->rootPanel(), path.root);
    hover(menu->rootPanel(), path.root);
    // Two root rows open a panel; whatever is not the indicator row is taken for the draw tools.
    ChartMenuPanel *second =
        path.root == ChartMenuItems::indicatorRoot ? menu->categoryPanel() : menu->drawPanel();
    // A failure here ends only this helper. The caller goes on, and its own checks then run
    // against a menu where nothing was tapped.
    QVERIFY(second->isVisible());
    if (path.third < 0)
        return tap(second, path.second);
    hover(second, path.second);
    QVERIFY(menu->indicatorPanel()->isVisible());
    tap(menu->indicatorPanel(), path.third);
}

// The counts are visible bars: zooming in shows fewer. 60 to 51 and 200 to 170 are both a factor
// of 0.85, by which 11 would give 9 and 250 would give 212, so those two rows show the limits of
// 10 and 200 at work. Counts already outside the limits must not be pulled the wrong way: from 5,
// zooming in may not jump up to 10.
void TestChartContextMenu::menuZoomNeverStepsTheWrongWay_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("in");
    QTest::addColumn<int>("out");
    QTest::newRow("60") << 60 << 51 << 71;
    QTest::newRow("11 goes in to 10, not 9") << 11 << 10 << 13;
    QTest::newRow("10 stays at the limit") << 10 << 10 << 12;
    QTest::newRow("200 stays at the limit") << 200 << 170 << 200;
    QTest::newRow("5 from the wheel: in stays, out goes to 10") << 5 << 5 << 10;
    QTest::newRow("500 from the wheel: out stays, in goes to 200") << 500 << 200 << 500;
    QTest::newRow("250: in is clamped to 200") << 250 << 200 << 250;
}

void TestChartContextMenu::menuZoomNeverStepsTheWrongWay()
{
    QFETCH(int, from);
    QFETCH(int, in);
    QFETCH(int, out);
    QCOMPARE(ChartMenuItems::zoomedIn(from), in);
    QCOMPARE(ChartMenuItems::zoomedOut(from), out);
    // The same through the menu, from a count the wheel left.
    ChartAreaModel &model = _area->model();
    // For 60 the condition is false at once, as the chart starts there. For 5 and 500 the loop
    // ends only on the exact count, so a change of the wheel's step or limits has to keep both
    // reachable.
    while (model.visibleBars() != from) {
        // The wheel's steps of 0.7 reach 5 and 500 exactly; the others are set through the menu.
        if (from == 5)
            model.zoomIn();
        else if (from == 500)
            model.zoomOut();
        else
            break;
    }
    if (model.visibleBars() != from)
        return; // the other counts are covered by the functions above
    ChartContextMenu *menu = rightClick();
    QVERIFY(menu);
    // The row is looked up by key, so the entry may move within the menu.
    tap(menu->rootPanel(), int(keysOf(ChartMenuItems::rootItems()).indexOf("zoom_in")));
    QCOMPARE(model.visibleBars(), in);
    menu = rightClick();
    tap(menu->rootPanel(), int(keysOf(ChartMenuItems::rootItems()).indexOf("zoom_out")));
    // The second tap starts from where the first one ended and not from the count of the row. From
    // 5 the first leaves 5 and this one gives 10; from 500 the first gives 200, where zooming out
    // stays.
    QCOMPARE(model.visibleBars(), std::max(in, ChartMenuItems::zoomedOut(in)));
}

// The rows are made from the menu's own item lists, so a new entry is tested without any change
// here. The test then fails for it until it has a check of its own.
void TestChartContextMenu::everyEntryDoesItsAction_data()
{
    QTest::addColumn<Path>("path");
    QTest::addColumn<QString>("key");
    const QList<ChartMenuItem> &root = ChartMenuItems::rootItems();
    // Rows that open a panel have no action, so only the others become test rows.
    for (int i = 0; i < root.size(); ++i)
        if (!ChartMenuItems::opensSubPanel(root[i].key))
            QTest::newRow(qPrintable(root[i].key)) << Path{i} << root[i].key;
    const QList<ChartMenuItem> &categories = ChartMenuItems::categoryItems();
    // A tap on a category itself is an entry too: it leaves a list of its indicators standing.
    for (int c = 0; c < categories.size(); ++c) {
        QTest::newRow(qPrintable(categories[c].key))
            << Path{ChartMenuItems::indicatorRoot, c} << categories[c].key;
        // The key without its first four characters names the category: "ind_oscillator" gives
        // "oscillator".
        const QList<ChartMenuItem> indicators =
            ChartMenuItems::indicatorsOf(categories[c].key.mid(4));
        // The category is part of the row's name, which tells apart the same indicator listed
        // under two categories.
        for (int i = 0; i < indicators.size(); ++i)
            QTest::newRow(qPrintable(categories[c].key + " " + indicators[i].key))
                << Path{ChartMenuItems::indicatorRoot, c, i}
                << QStringLiteral("addind_") + indicators[i].key;
    }
    const QList<ChartMenuItem> &tools = ChartMenuItems::drawToolItems();
    for (int t = 0; t < tools.size(); ++t)
        QTest::newRow(qPrintable(tools[t].key))
            << Path{ChartMenuItems::drawRoot, t} << tools[t].key;
}

// Starts from a signed-out chart with a drawing tool chosen, performs one entry and then checks
// its effect, the number of saves and whether the tool was left alone.
void TestChartContextMenu::everyEntryDoesItsAction()
{
    QFETCH(Path, path);
    QFETCH(QString, key);
    TradingServices::current().login = [] { return LoginSnapshot{}; }; // signed out
    ChartAreaModel &model = _area->model();
    // A tool other than the default makes it visible when an entry resets it; the last check of
    // the test depends on this.
    model.setDrawTool(QStringLiteral("hline"));
    // Taken after the tool is set, so that only the saves caused by the menu entry are counted.
    const int savesBefore = *_saves;
    // Both entries only send a request, so their signals are all there is to observe.
    QSignalSpy profiles(&model, &ChartAreaModel::chartProfilesRequested);
    QSignalSpy objects(&model, &ChartAreaModel::drawObjectsDialogRequested);

    ChartContextMenu *menu = rightClick();
    QVERIFY(menu);
    walk(menu, path);
    // Every action closes the menu, whatever else it does.
    QVERIFY(shown<ChartContextMenu>(_area.get(), QStringLiteral("chartContextMenu")).isEmpty());
    const int saved = *_saves - savesBefore;
    // Waits up to five seconds for the named dialog, because it may open some turns of the event
    // loop after the tap. The result of the wait is dropped and the question asked again, which
    // gives a plain yes or no.
    const auto dialog = [](const char *name) {
        (void)QTest::qWaitFor([name] { return shownTopLevel<QDialog>(QLatin1String(name)); }, 5000);
        return shownTopLevel<QDialog>(QLatin1String(name)) != nullptr;
    };

    if (key == "grid") {
        // The grid is on and the volume off when the chart starts, so one tap turns each the other
        // way.
        QVERIFY(!model.showGrid());
        QCOMPARE(saved, 1);
    } else if (key == "volume") {
        QVERIFY(model.showVolume());
        QCOMPARE(saved, 1);
    } else if (key == "clear_indicators") {
        QVERIFY(model.indicators().isEmpty());
        QCOMPARE(saved, 1);
    } else if (key == "clear_draw") {
        // Only the drawing of the active period goes; the one on H1 is kept.
        QCOMPARE(model.drawObjects(), Json::array({drawObject("H1")}));
        QCOMPARE(model.drawTool(), QStringLiteral("none"));
        QCOMPARE(saved, 1); // at once
    } else if (key == "zoom_in" || key == "zoom_out") {
        // The chart starts with 60 visible bars. The zoom, unlike the switches for grid and
        // volume, is not saved.
        QCOMPARE(model.visibleBars(), key == "zoom_in" ? 51 : 71);
        QCOMPARE(saved, 0);
    } else if (key == "one_click") {
        QVERIFY(model.oneClick());
        QCOMPARE(saved, 0);
    } else if (key == "multi_tf") {
        QVERIFY(dialog("multiTimeframeDialog"));
    } else if (key == "tick_chart") {
        QVERIFY(dialog("tickChartDialog"));
    } else if (key == "properties") {
        QVERIFY(dialog("symbolPropsDialog"));
    } else if (key == "add_favorite") {
        QLabel *notice = currentNotice(_area.get());
        QVERIFY(notice);
        // Without a login the entry asks for one and leaves the favourites as they are.
        QCOMPARE(notice->text(), _language->t(QStringLiteral("please_login_first")));
    } else if (key == "chart_profiles") {
        QCOMPARE(profiles.count(), 1);
    } else if (key == "draw_objects") {
        // This key also begins with "draw_", so its branch has to come before the one for the
        // tools.
        QCOMPARE(objects.count(), 1);
    } else if (key.startsWith("ind_")) {
        const auto lists = shown<ChartIndicatorList>(_area.get(), "chartIndicatorList");
        QCOMPARE(lists.size(), 1);
        // The list left standing holds the same indicators in the same order as the panel would.
        QCOMPARE(keysOf(lists.first()->panel()->items()),
                 keysOf(ChartMenuItems::indicatorsOf(key.mid(4))));
        // It appears where the category panel stood, so the tapped row and the list stay together
        // under the pointer.
        QCOMPARE(lists.first()->pos(), menu->categoryPanel()->pos());
        lists.first()->close();
    } else if (key.startsWith("addind_")) {
        IndicatorDialog *opened = nullptr;
        QTRY_VERIFY((opened = shownTopLevel<IndicatorDialog>("indicatorDialog")));
        // The key less its "addind_" is the code of the indicator that the dialog has to come up
        // with.
        QCOMPARE(IndicatorCatalogue::entry(opened->state().selected()).code, key.mid(7));
    } else if (key.startsWith("draw_")) {
        // The rest of the key after "draw_" is the name of the tool.
        QCOMPARE(model.drawTool(), key.mid(5));
        QCOMPARE(saved, 0);
    } else {
        // Reached by an entry that has been added to the menu without a check in this chain.
        QFAIL(qPrintable("no check for " + key));
    }
    // Nothing but choosing a tool or clearing the drawings may change the current tool.
    if (!key.startsWith("draw_") && key != "clear_draw")
        QCOMPARE(model.drawTool(), QStringLiteral("hline"));
}

void TestChartContextMenu::toolChoiceDropsTheDrawingInProgress_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<Json>("objects"); // the drawings once the choice is made
    const Json both = Json::array({drawObject("M15"), drawObject("H1")});
    QTest::newRow("clear_draw") << "clear_draw" << Json::array({drawObject("H1")});
    // The same tool as the one in use: choosing it again must still drop the begun drawing, even
    // though the tool does not change.
    QTest::newRow("draw_trendline") << "draw_trendline" << both;
    QTest::newRow("draw_rectangle") << "draw_rectangle" << both;
}

void TestChartContextMenu::toolChoiceDropsTheDrawingInProgress()
{
    QFETCH(QString, key);
    QFETCH(Json, objects);
    ChartAreaModel &model = _area->model();
    ChartCanvas *canvas = _area->canvas();
    model.setDrawTool(QStringLiteral("trendline"));
    // A drawing begun whose release the canvas never hears, as when a window opened meanwhile
    // takes the pointer: its first point stays.
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(300, 200));
    // The release goes to the window and not to the canvas, so the canvas keeps waiting for the
    // second point. The check after it makes sure that there is a drawing to drop.
    QTest::mouseRelease(_area.get(), Qt::LeftButton, {}, QPoint(2, 2));
    QVERIFY(model.drawing());

    // The menu as the right button opens it, before its release.
    emit canvas->contextMenuRequested(canvas->mapTo(_area.get(), QPoint(500, 120)));
    // The signal was emitted in place of a right click because rightClick would send a release to
    // the canvas and end the drawing before the menu had a chance to drop it.
    const auto menus = shown<ChartContextMenu>(_area.get(), QStringLiteral("chartContextMenu"));
    QCOMPARE(menus.size(), 1);
    ChartContextMenu *menu = menus.first();
    // Clearing is a root entry, while the tools stand one panel further. An index of -1 therefore
    // means the key is looked up among the draw tools.
    const int root = int(keysOf(ChartMenuItems::rootItems()).indexOf(key));
    if (root >= 0)
        walk(menu, Path{root});
    else
        walk(menu, Path{ChartMenuItems::drawRoot,
                        int(keysOf(ChartMenuItems::drawToolItems()).indexOf(key))});
    QCOMPARE(model.drawTool(), key == "clear_draw" ? QStringLiteral("none") : key.mid(5));
    // The half-made drawing must neither be finished by the choice nor be among the stored ones.
    QCOMPARE(model.drawObjects(), objects);

    // The next click finishes nothing the trader had left: the release of a right click ends a
    // drawing in progress, so it is the one that would.
    QVERIFY(rightClick(QPoint(700, 300)));
    // Had the first point survived, this click would have added a third drawing.
    QCOMPARE(model.drawObjects(), objects);
    QVERIFY(!model.drawing());
}

// Follows one pointer through the cascade. A panel stays open while the row that opened it, or a
// panel further on, is hovered, and closes when another root row is.
void TestChartContextMenu::hoverOpensAndClosesTheSubPanels()
{
    ChartContextMenu *menu = rightClick();
    QVERIFY(menu);
    QVERIFY(!menu->categoryPanel()->isVisible() && !menu->drawPanel()->isVisible());
    hover(menu->rootPanel(), ChartMenuItems::indicatorRoot);
    // A row keeps its highlight while its panel is open, although the pointer moves on to that
    // panel.
    QCOMPARE(menu->rootPanel()->highlighted(), std::optional<int>(0));
    // Row 1 is the oscillator category, as the comparison of the keys confirms.
    hover(menu->categoryPanel(), 1);
    QVERIFY(menu->indicatorPanel()->isVisible());
    QCOMPARE(keysOf(menu->indicatorPanel()->items()),
             keysOf(ChartMenuItems::indicatorsOf("oscillator")));
    hover(menu->rootPanel(), 2); // "grid"
    QVERIFY(!menu->categoryPanel()->isVisible() && !menu->indicatorPanel()->isVisible());
    // Rows without a panel are never reported here as highlighted, so hovering the grid clears the
    // mark.
    QCOMPARE(menu->rootPanel()->highlighted(), std::nullopt);
    hover(menu->rootPanel(), ChartMenuItems::indicatorRoot);
    QVERIFY(menu->indicatorPanel()->isVisible()); // the category hover was kept
    QCOMPARE(menu->categoryPanel()->highlighted(), std::optional<int>(1));
    hover(menu->rootPanel(), ChartMenuItems::drawRoot);
    // The two second-level panels take the same place, so opening one has to close the other.
    QVERIFY(menu->drawPanel()->isVisible() && !menu->categoryPanel()->isVisible());
    // A tap on a row that opens a panel does nothing.
    tap(menu->rootPanel(), ChartMenuItems::drawRoot);
    tap(menu->rootPanel(), ChartMenuItems::indicatorRoot);
    QVERIFY(menu->isVisible());
    QCOMPARE(menu->rootPanel()->cursor().shape(), Qt::PointingHandCursor);
    menu->close();
}

void TestChartContextMenu::tapBesideOrSecondRightClickClosesTheMenu()
{
    ChartAreaModel &model = _area->model();
    ChartContextMenu *menu = rightClick();
    QVERIFY(menu);
    // To the right of the root panel and a little above its lower edge: still on the layer that
    // covers the window, but on no panel.
    const QPoint beside = menu->rootPanel()->geometry().bottomRight() + QPoint(100, -50);
    QTest::mouseClick(menu, Qt::LeftButton, {}, beside);
    QVERIFY(!menu->isVisible());
    // The bar count is unchanged, so the closing click has not worked on the chart below.
    QCOMPARE(model.visibleBars(), 60);
    menu = rightClick();
    QVERIFY(menu);
    // The second right click lands on the layer: the menu closes, no other opens.
    QTest::mouseClick(menu, Qt::RightButton, {}, beside);
    QTRY_VERIFY(shown<ChartContextMenu>(_area.get(), "chartContextMenu").isEmpty());
    menu = rightClick();
    // Escape is the third way out and needs no pointer.
    QTest::keyClick(menu, Qt::Key_Escape);
    QVERIFY(!menu->isVisible());
}

void TestChartContextMenu::standAloneListClosesOnLeaveOrPick()
{
    ChartAreaModel &model = _area->model();
    // Calls the handler directly with the point of a menu, which shows the list without a menu
    // before it.
    model._handleChartMenuItem(QStringLiteral("ind_volatility"), QPoint(100, 100));
    auto lists = shown<ChartIndicatorList>(_area.get(), "chartIndicatorList");
    QCOMPARE(lists.size(), 1);
    QCOMPARE(keysOf(lists.first()->panel()->items()), (QStringList{"ATR", "BBWd", "StdDev", "VP"}));
    // 280 is 100 plus the 180 of a root panel: the list stands where the categories of a menu at
    // that point would.
    QCOMPARE(lists.first()->pos(), QPoint(280, 100));
    QVERIFY(lists.first()->width() >= ChartMenuItems::listMinWidth);
    // Sent by hand, because a simulated pointer has not really been over the panel and would not
    // produce the event.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(lists.first()->panel(), &leave);
    QVERIFY(!lists.first()->isVisible());

    model._handleChartMenuItem(QStringLiteral("ind_trendDir"), QPoint(100, 100));
    lists = shown<ChartIndicatorList>(_area.get(), "chartIndicatorList");
    // The second row of this category opens the dialog with that indicator chosen, and the list
    // goes at the same time.
    tap(lists.first()->panel(), 1);
    QVERIFY(!lists.first()->isVisible());
    IndicatorDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownTopLevel<IndicatorDialog>("indicatorDialog")));
    QCOMPARE(dialog->state().selected(), IndicatorType::adx);
    dialog->reject();

    // A list that opened beside the pointer goes at the next press elsewhere.
    model._handleChartMenuItem(QStringLiteral("ind_volume"), QPoint(100, 100));
    lists = shown<ChartIndicatorList>(_area.get(), "chartIndicatorList");
    QCOMPARE(lists.size(), 1);
    QTest::mouseClick(_area->canvas(), Qt::LeftButton, {}, QPoint(600, 300));
    QVERIFY(!lists.first()->isVisible());
    // A category without indicators opens nothing at all, not even an empty list.
    model._handleChartMenuItem(QStringLiteral("ind_nothing"), QPoint(100, 100));
    QVERIFY(shown<ChartIndicatorList>(_area.get(), "chartIndicatorList").isEmpty());
}

void TestChartContextMenu::menuStaysInsideTheWindow_data()
{
    QTest::addColumn<QPoint>("click"); // in the window
    QTest::addColumn<QPoint>("root");
    QTest::addColumn<QPoint>("categories");
    QTest::addColumn<QPoint>("indicators"); // of the oscillators (9 rows)
    QTest::addColumn<QPoint>("drawTools");
    // The numbers of rows behind the expected heights. They have to follow the menu's lists: an
    // added entry changes the places expected at the bottom edge.
    const int rootH = ChartMenuItems::panelHeight(15);
    const int oscH = ChartMenuItems::panelHeight(9);
    const int drawH = ChartMenuItems::panelHeight(13);
    const int categoryH = ChartMenuItems::panelHeight(5);
    // With room on every side each panel starts 180 further right than the one before it: 100,
    // 280, 460. All keep the height of the click.
    QTest::newRow("fits where clicked") << QPoint(100, 120) << QPoint(100, 120) << QPoint(280, 120)
                                        << QPoint(460, 120) << QPoint(280, 120);
    // Every panel is moved up by its own height, so that each ends exactly at 700 and the shorter
    // ones start lower.
    QTest::newRow("bottom edge: each moved up, no further")
        << QPoint(100, 680) << QPoint(100, 700 - rootH) << QPoint(280, 700 - categoryH)
        << QPoint(460, 700 - oscH) << QPoint(280, 700 - drawH);
    // The root is pushed to 1000 - 180 = 820. A second panel at 1000 would be outside, so it opens
    // at 820 - 180 = 640, and the third follows at 460.
    QTest::newRow("right edge: root moved in, panels open to its left")
        << QPoint(950, 150) << QPoint(820, 150) << QPoint(640, 150) << QPoint(460, 150)
        << QPoint(640, 150);
    // The second panel still fits, from 780 to 960. The third would end at 1140, so it flips to
    // 780 - 180 = 600 and covers the root.
    QTest::newRow("third panel alone past the right edge")
        << QPoint(600, 150) << QPoint(600, 150) << QPoint(780, 150) << QPoint(600, 150)
        << QPoint(780, 150);
    QTest::newRow("bottom right corner")
        << QPoint(990, 690) << QPoint(820, 700 - rootH) << QPoint(640, 700 - categoryH)
        << QPoint(460, 700 - oscH) << QPoint(640, 700 - drawH);
}

void TestChartContextMenu::menuStaysInsideTheWindow()
{
    QFETCH(QPoint, click);
    QFETCH(QPoint, root);
    QFETCH(QPoint, categories);
    QFETCH(QPoint, indicators);
    QFETCH(QPoint, drawTools);
    // The table is written for this size; with another one its numbers would mean nothing.
    QCOMPARE(_area->size(), QSize(1000, 700));
    // The table gives window coordinates while the click is sent to the canvas, which does not
    // start at the window's corner.
    ChartContextMenu *menu = rightClick(_area->canvas()->mapFrom(_area.get(), click));
    QVERIFY(menu);
    // The menu remembers the point clicked even when its root panel had to be moved away from it.
    QCOMPARE(menu->position(), click);
    QCOMPARE(menu->rootPanel()->pos(), root);
    hover(menu->rootPanel(), ChartMenuItems::indicatorRoot);
    QCOMPARE(menu->categoryPanel()->pos(), categories);
    // The indicator panel has a place only after a category has been hovered, so the order of
    // these steps matters.
    hover(menu->categoryPanel(), 1);
    QCOMPARE(menu->indicatorPanel()->pos(), indicators);
    hover(menu->rootPanel(), ChartMenuItems::drawRoot);
    QCOMPARE(menu->drawPanel()->pos(), drawTools);
    // The hover on the draw row has hidden the other two panels, so the visible ones are checked
    // for lying wholly inside.
    for (ChartMenuPanel *panel : {menu->rootPanel(), menu->drawPanel()})
        QVERIFY(menu->rect().contains(panel->geometry()));
    menu->close();

    // The stand-alone list of a category (12 rows of trend indicators) opens at the click's height
    // too, and is moved up only as far as the window needs.
    _area->model()._handleChartMenuItem(QStringLiteral("ind_trend"), click);
    const auto lists = shown<ChartIndicatorList>(_area.get(), "chartIndicatorList");
    QCOMPARE(lists.size(), 1);
    QVERIFY(_area->rect().contains(lists.first()->geometry()));
    // Near the bottom the list's lower edge meets the window's, elsewhere its top stays at the
    // click.
    QCOMPARE(lists.first()->y(), std::min(click.y(), 700 - lists.first()->height()));
    lists.first()->close();
}

void TestChartContextMenu::favouriteWhenSignedIn_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::newRow("added") << true;
    QTest::newRow("refused") << false;
}

void TestChartContextMenu::favouriteWhenSignedIn()
{
    QFETCH(bool, accepted);
    // Shared with the callback, which stays in the global services until cleanup and so outlives
    // this function.
    auto asked = std::make_shared<QStringList>();
    TradingServices::current().login = [] {
        LoginSnapshot login;
        login.isLoggedIn = true;
        login.userId = 7;
        login.token = QStringLiteral("tok");
        return login;
    };
    // Stands in for the server: it notes what it was asked and answers as the row says.
    TradingServices::current().changeFavorite = [asked, accepted](qint64 user, QString symbol,
                                                                  QString token,
                                                                  bool add) -> QCoro::Task<bool> {
        *asked << QStringLiteral("%1 %2 %3 %4").arg(user).arg(symbol, token).arg(add);
        co_return accepted;
    };
    int refreshed = 0;
    QObject owner;
    // Registered under a local owner and removed at the end, because the callback refers to a
    // counter on this function's stack.
    favoritesRefreshHook().set(&owner, [&refreshed] { ++refreshed; });
    ChartContextMenu *menu = rightClick();
    tap(menu->rootPanel(), int(keysOf(ChartMenuItems::rootItems()).indexOf("add_favorite")));
    // The answer comes through a coroutine, so the notice is awaited; the checks below it need the
    // request to be complete.
    QTRY_VERIFY(currentNotice(_area.get()));
    // The user, the symbol of the active tab, the token, and 1 for adding as opposed to removing.
    QCOMPARE(*asked, QStringList{"7 EURUSD tok 1"});
    const QString key = accepted ? QStringLiteral("add_favorite") : QStringLiteral("add_failed");
    QCOMPARE(currentNotice(_area.get())->text(), _language->t(key) + QStringLiteral(": EURUSD"));
    // A refusal shows its own notice and leaves the favourites list unrefreshed, as nothing in it
    // has changed.
    QCOMPARE(refreshed, accepted ? 1 : 0);
    favoritesRefreshHook().clear(&owner);
}

void TestChartContextMenu::multiTimeframePickOfTheSamePeriodChangesNothing()
{
    ChartAreaModel &model = _area->model();
    QSignalSpy changes(&model, &ChartAreaModel::changed);
    _area->_showMultiTimeframe();
    QDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownTopLevel<QDialog>("multiTimeframeDialog")));
    // The dialog is left without a choice, so the period and the loaded tab must be as they were.
    dialog->reject();
    QCOMPARE(model.activePeriod(), QStringLiteral("M15"));
    QCOMPARE(model.tabLoaded(), true); // nothing reloaded
}

void TestChartContextMenu::switchesShowTheirState()
{
    const QStringList keys = keysOf(ChartMenuItems::rootItems());
    // The accent pixels of a row's mark, at the row's end.
    const auto marks = [&](ChartContextMenu *menu, const QString &key) {
        ChartMenuPanel *root = menu->rootPanel();
        const QRect row = root->rowRect(int(keys.indexOf(key)));
        const QImage shot = grabbed(_area.get());
        // The strip is given in the panel's coordinates and moved into those of the chart area,
        // because that is where the picture was taken.
        const QRect end =
            placeIn(_area.get(), root, QRect(row.right() - 26, row.top(), 24, row.height()));
        return pixelsNear(shot, end, Colors::accent);
    };
    ChartContextMenu *menu = rightClick();
    QVERIFY(menu);
    // More than 6 pixels allows for differences in how the mark's edges are smoothed, while a
    // switch that is off must show none at all.
    QVERIFY(marks(menu, "grid") > 6); // on at the start
    QCOMPARE(marks(menu, "volume"), 0);
    QCOMPARE(marks(menu, "one_click"), 0);
    QCOMPARE(marks(menu, "zoom_in"), 0);               // not a switch
    tap(menu->rootPanel(), int(keys.indexOf("grid"))); // off by the menu
    QTRY_VERIFY(!menu->isVisible());
    // A new menu is needed to see the change, as the tap has closed the first one.
    QVERIFY((menu = rightClick()));
    QCOMPARE(marks(menu, "grid"), 0);
    menu->close();
    // Changed elsewhere (the chart's keys and the menu bar go through the chart's state).
    _area->model().toggleVolume();
    _area->model().toggleOneClick();
    // The menu turned the grid off above, so this turns it on again, and all three switches should
    // now show their mark.
    _area->model().toggleGrid();
    QVERIFY((menu = rightClick()));
    QVERIFY(marks(menu, "grid") > 6);
    QVERIFY(marks(menu, "volume") > 6);
    QVERIFY(marks(menu, "one_click") > 6);
    menu->close();
}

void TestChartContextMenu::menuMirrorsInRightToLeft_data()
{
    QTest::addColumn<QPoint>("click"); // in the window
    QTest::addColumn<int>("rootRight");
    // The click is the right edge of the root, whose 180 columns then run from 421 to 600. At 40
    // there is no room for them, so the root lies against the window's left side, in columns 0 to
    // 179.
    QTest::newRow("room on the left") << QPoint(600, 150) << 600;
    QTest::newRow("left edge: moved in") << QPoint(40, 150) << 179;
}

void TestChartContextMenu::menuMirrorsInRightToLeft()
{
    QFETCH(QPoint, click);
    QFETCH(int, rootRight);
    // As a right-to-left language turns the whole application.
    qApp->setLayoutDirection(Qt::RightToLeft);
    // The direction belongs to the whole application. The guard puts it back even when a check
    // below leaves the function early, since the tests after this one would otherwise run
    // mirrored.
    const auto restore = qScopeGuard([] { qApp->setLayoutDirection(Qt::LeftToRight); });
    _area->setLayoutDirection(Qt::RightToLeft);
    ChartContextMenu *menu = rightClick(_area->canvas()->mapFrom(_area.get(), click));
    QVERIFY(menu);
    ChartMenuPanel *root = menu->rootPanel();
    // The root hangs to the left of the click, the panels cascade on to the left.
    QCOMPARE(root->geometry().right(), rootRight); // its last column under the pointer
    hover(root, ChartMenuItems::indicatorRoot);
    QVERIFY(menu->categoryPanel()->isVisible());
    // Either side will do as long as the panels do not overlap, because at the left edge the
    // categories have to open to the right.
    QVERIFY(menu->categoryPanel()->geometry().right() < root->geometry().left() ||
            menu->categoryPanel()->geometry().left() > root->geometry().right());
    // With room for a panel on the left they must stand there and touch the root without a gap:
    // for the click at 600 the categories end at column 420.
    if (root->geometry().left() >= 180)
        QCOMPARE(menu->categoryPanel()->geometry().right() + 1, root->geometry().left());
    // What the screen shows (the window's backing store, painted as the screen paints it): each
    // label stands at the row's right end, the chevrons and a switch's mark at its left end.
    const QStringList keys = keysOf(ChartMenuItems::rootItems());
    // Counts the inked pixels in a part of a row, with the columns counted from the row's left
    // end. The ground colour is read from a corner of the same row, so a tinted row is measured
    // against its own tint.
    const auto ink = [&](const QImage &shot, int row, int from, int to) {
        const QRect r = root->rowRect(row);
        const QRect part(r.left() + from, r.top() + 3, to - from, r.height() - 6);
        return inkedPixels(shot, part, shot.pixelColor(r.left() + 4, r.top() + 2));
    };
    const int w = root->width();
    QImage shot;
    const int area = w * root->height();
    // The window is painted some time after it is shown. This repeats until the screen and the
    // panel's own picture differ in less than a twentieth of the pixels, and leaves the last
    // picture taken in the variable for the checks that follow.
    QTRY_VERIFY(differingPixels(shot = onScreen(root), grabbed(root), 24) < area / 20); // shown
    // Two plain entries, a switch and a row that opens a panel, so that each kind of row is seen
    // mirrored.
    for (const char *key : {"zoom_in", "properties", "grid", "root_indicator"}) {
        const int row = int(keys.indexOf(key));
        QVERIFY2(ink(shot, row, w / 2, w - 4) > 20, key);   // the label
        // In a panel 180 wide these are columns 30 to 59, between the mark at the left end and the
        // label. A label that was still aligned to the left would put ink there.
        QVERIFY2(ink(shot, row, 30, w / 2 - 30) == 0, key); // nothing in the middle-left
    }
    // The grid is on when the chart starts, so its mark has to be there, now within the row's
    // first columns.
    QVERIFY(pixelsNear(shot,
                       QRect(8, root->rowRect(int(keys.indexOf("grid"))).top(), 20,
                             root->rowRect(0).height()),
                       Colors::accent) > 6);
    // The chevrons point the way their sub-panels open.
    for (const char *key : {"root_indicator", "root_draw"}) {
        // The strip leaves out the row's edges, where a border or a neighbouring row could be
        // taken for part of the chevron.
        const QRect r = root->rowRect(int(keys.indexOf(key)));
        QCOMPARE(pointing(shot, QRect(r.left() + 6, r.top() + 3, 22, r.height() - 6),
                          shot.pixelColor(r.left() + 4, r.top() + 2)),
                 -1);
    }
    menu->close();
    _area->setLayoutDirection(Qt::LeftToRight);
}

// Checks the cascade, the draw tools and the stand-alone list in both looks before saving a
// picture of each, so a picture is kept only of a menu that passed.
void TestChartContextMenu::screenshots()
{
    for (const bool dark : {true, false}) {
        // The look is a global flag and is set before the menu is opened, so that the menu is
        // painted with it from the start.
        isDarkUi = dark;
        const QString look = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        ChartContextMenu *menu = rightClick(QPoint(150, 40));
        QVERIFY(menu);
        hover(menu->rootPanel(), ChartMenuItems::indicatorRoot);
        hover(menu->categoryPanel(), 0);
        QImage shot = grabbed(_area.get());
        checkPanelShown(shot, menu->rootPanel(), ChartMenuItems::indicatorRoot);
        checkPanelShown(shot, menu->categoryPanel(), 0);
        checkPanelShown(shot, menu->indicatorPanel(), std::nullopt);
        const QImage root = grabbed(menu->rootPanel());
        const QRect drawRow = menu->rootPanel()->rowRect(ChartMenuItems::drawRoot);
        // Read from left to right the chevron must point right. The strip is the same 22 columns
        // as in the mirrored test, here counted from the row's right end.
        QCOMPARE(pointing(root, drawRow.adjusted(drawRow.width() - 28, 3, -6, -3),
                          root.pixelColor(drawRow.left() + 4, drawRow.top() + 2)),
                 1);
        // The helper's failures do not end this function, so it asks for them before it saves the
        // picture.
        if (QTest::currentTestFailed())
            return;
        saveShot(_area.get(), QStringLiteral("chart_menu_indicators") + look);
        hover(menu->rootPanel(), ChartMenuItems::drawRoot);
        QVERIFY(!menu->categoryPanel()->isVisible());
        shot = grabbed(_area.get());
        checkPanelShown(shot, menu->rootPanel(), ChartMenuItems::drawRoot);
        checkPanelShown(shot, menu->drawPanel(), std::nullopt);
        if (QTest::currentTestFailed())
            return;
        saveShot(_area.get(), QStringLiteral("chart_menu_draw") + look);
        menu->close();
        _area->model()._handleChartMenuItem(QStringLiteral("ind_volatility"), QPoint(150, 100));
        const auto lists = shown<ChartIndicatorList>(_area.get(), "chartIndicatorList");
        QCOMPARE(lists.size(), 1);
        // No row of a freshly opened list is highlighted.
        checkPanelShown(grabbed(_area.get()), lists.first()->panel(), std::nullopt);
        if (QTest::currentTestFailed())
            return;
        saveShot(_area.get(), QStringLiteral("chart_menu_list") + look);
        lists.first()->close();
    }
    // The loop ends on the light look, and the flag would stay that way for whatever runs next in
    // this process.
    isDarkUi = true;
}

void TestChartContextMenu::checkPanelShown(const QImage &shot, ChartMenuPanel *panel,
                                           std::optional<int> lit)
{
    QVERIFY(panel->isVisible());
    // Without a value no row may be highlighted, which the loop below also checks in the pixels.
    QCOMPARE(panel->highlighted(), lit);
    // The chart area's picture holds the panel as the panel paints itself, row by row, each row
    // with its label written on it; the highlighted row's tint sets it apart from the others.
    const QImage own = grabbed(panel);
    // Sampled near the row's left end at half its height, where there is neither label nor round
    // corner, so it is the row's bare background.
    const auto ground = [&](int row) { // left of the label
        const QRect rect = panel->rowRect(row);
        return own.pixelColor(rect.left() + 3, rect.center().y());
    };
    // The background of a row that is not highlighted, for comparison: the first one, or the
    // second when it is the first that is lit.
    const QColor plain = ground(lit == 0 ? 1 : 0);
    for (int row = 0; row < panel->items().size(); ++row) {
        // Inside the round corners, and clear of the shadow of a panel beside it.
        const QRect rect = panel->rowRect(row).adjusted(2, 0, -16, 0);
        // Not one pixel may differ. A panel that was covered by another, cut off at the window's
        // edge or painted out of place would show up here.
        QCOMPARE(differingPixels(shot.copy(placeIn(_area.get(), panel, rect)), own.copy(rect)), 0);
        // The label leaves more than 20 pixels that stand apart from the row's own background; a
        // row painted without its text would not.
        QVERIFY2(inkedPixels(own, rect, ground(row)) > 20, qPrintable(panel->items()[row].key));
        // Exactly the highlighted row differs from the plain background. Without a highlight the
        // right side is false for every row, so all of them have to look alike.
        QCOMPARE(ground(row) != plain, lit == row);
    }
}

// Widgets are shown and grabbed here, so the test needs the full application object.
QTEST_MAIN(TestChartContextMenu)
#include "tst_chart_context_menu.moc"
