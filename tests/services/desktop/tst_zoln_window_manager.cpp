/*
 * Tests how the main window's place is saved and restored, and what its close button and tray menu
 * do. readSavedBounds() turns settings into checked values, fitToScreens() brings such values onto
 * a screen, and ZolnWindowManager applies saved bounds to the window. The first two are tested
 * alone, the manager inside a Fixture with a temporary settings file, one fixed screen, a fake
 * tray and a counter for the end of the process. Such a test builds the Fixture, calls start(),
 * acts on the window or tray, then reads the window, the fake and the file.
 */
#include "services/desktop/settings_service.h"
#include "services/desktop/zoln_window_manager.h"
#include "test_env.h"

#include <QApplication>
#include <QFloat16> // QCOMPARE of a Json weighs qfloat16 overloads
#include <QTest>

#include <stdexcept>

class TestZolnWindowManager : public QObject {
    Q_OBJECT
private slots:
    void readsSavedBounds_data();
    void readsSavedBounds();
    void fitsToScreens_data();
    void fitsToScreens();
    void appliesBoundsToWindow_data();
    void appliesBoundsToWindow();
    void closeButton_data();
    void closeButton();
    void secondCloseWhileExitingIsIgnored();
    void exitWhileMaximisedKeepsNormalBounds();
    void trayMenu();
    void trayQuickOrder();
    void trayFailureLeavesNoTray();
    void bringToFrontRestoresMinimised();
};

namespace {
// Takes the place of the system tray: create() keeps what it is given, so that tests can read the
// menu and fire events, and remove() counts. available and failure have to be set before
// Fixture::start(), during which the manager sets up the tray.
class FakeTray : public TrayIcon {
public:
    bool available = true;
    QString failure;
    QList<MenuItem> menu;
    QString iconPath, tooltip;
    std::function<void(Event)> onEvent;
    int removed = 0;

    bool isAvailable() const override { return available; }
    QString create(QWidget *, const QString &icon, const QString &tip, const QList<MenuItem> &items,
                   std::function<void(Event)> events) override
    {
        // An empty string means success; any other text is the reason, which the manager logs
        // after "tray init failed: ". On failure nothing is recorded.
        if (!failure.isEmpty())
            return failure;
        iconPath = icon;
        tooltip = tip;
        menu = items;
        onEvent = std::move(events);
        return {};
    }
    void remove() override { ++removed; }

    QStringList texts() const
    {
        QStringList all;
        for (const MenuItem &item : menu)
            all.append(item.text);
        return all;
    }
    // Runs the first entry with this text before returning. QFAIL marks the test as failed but
    // leaves only this function, so the caller goes on.
    void choose(const QString &text) const
    {
        for (const MenuItem &item : menu) {
            if (item.text == text)
                return item.action();
        }
        QFAIL("no such tray entry");
    }
};

// A window manager over its own settings file, a fake tray and a recorded end of the process.
struct Fixture {
    // The order of these members matters: settings takes its path from appData, and manager takes
    // settings and tray, so they are built in that order. The window comes last and is therefore
    // destroyed before the manager.
    TempAppData appData;
    SettingsService settings;
    // The manager takes ownership through the unique_ptr below; this pointer only lets tests look
    // inside and is valid as long as the manager lives.
    FakeTray *tray = new FakeTray;
    int ended = 0;
    ZolnWindowManager manager;
    QWidget window;

    explicit Fixture(const QByteArray &settingsJson = {}, bool trayAvailable = true)
        : settings(appData.zolnFile("settings.json")),
          manager(settings, std::unique_ptr<TrayIcon>(tray), [this] { ++ended; })
    {
        // The file has to exist before load(). Empty JSON writes none, which gives a fresh
        // profile.
        if (!settingsJson.isEmpty())
            writeFile(appData.zolnFile("settings.json"), settingsJson);
        settings.load();
        // A fixed area keeps the expected geometry independent of the machine's real screen.
        manager.setScreenAreas([] { return QList<QRect>{QRect(0, 0, 1920, 1040)}; });
        tray->available = trayAvailable;
        window.setGeometry(10, 10, 1280, 720); // where the root puts it
    }
    // init() and attach() come before show(), so the window first appears with its restored
    // bounds. A failed QVERIFY ends only start(), not the test that called it.
    void start()
    {
        manager.init();
        manager.attach(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // Parses the file on disk instead of asking settings, so it shows what was really saved.
    Json stored() { return JsonText::parse(readFile(appData.zolnFile("settings.json"))); }
};
} // namespace

void TestZolnWindowManager::readsSavedBounds_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QSize>("size"); // invalid: no saved size
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<bool>("hasPosition");
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<int>("problems");

    // QPoint() is (0, 0), which is also a real place, so hasPosition has to tell the two apart.
    // For the size the invalid QSize() is enough.
    QTest::newRow("none") << "{}" << QSize() << QPoint() << false << false << 0;
    QTest::newRow("all valid") << R"({"win_x":100,"win_y":50,"win_w":1400,"win_h":800})"
                               << QSize(1400, 800) << QPoint(100, 50) << true << false << 0;
    // Rounded to the nearest whole number, with halves going up: 10.6 gives 11, 1000.4 gives 1000
    // and 700.5 gives 701.
    QTest::newRow("fractions round") << R"({"win_x":10.6,"win_y":0,"win_w":1000.4,"win_h":700.5})"
                                     << QSize(1000, 701) << QPoint(11, 0) << true << false << 0;
    QTest::newRow("size only") << R"({"win_w":1000,"win_h":700})" << QSize(1000, 700) << QPoint()
                               << false << false << 0;
    // Without a complete size the position is dropped as well, even though both of its edges are
    // there.
    QTest::newRow("width only") << R"({"win_w":1000,"win_x":5,"win_y":5})" << QSize() << QPoint()
                                << false << false << 0;
    // A position needs both edges; a lone one is ignored while the size stays.
    QTest::newRow("one edge only") << R"({"win_x":5,"win_w":1000,"win_h":700})" << QSize(1000, 700)
                                   << QPoint() << false << false << 0;
    // The smallest accepted size is 400 by 300. One pixel less in either direction discards size
    // and position together.
    QTest::newRow("width 399") << R"({"win_x":5,"win_y":5,"win_w":399,"win_h":700})" << QSize()
                               << QPoint() << false << false << 0;
    QTest::newRow("height 299") << R"({"win_x":5,"win_y":5,"win_w":1000,"win_h":299})" << QSize()
                                << QPoint() << false << false << 0;
    QTest::newRow("400 by 300 is enough")
        << R"({"win_w":400,"win_h":300})" << QSize(400, 300) << QPoint() << false << false << 0;
    // Windows parks minimised windows at -32000, so such a position says nothing about where the
    // window belongs.
    QTest::newRow("minimised position -32000 is ignored")
        << R"({"win_x":-32000,"win_y":-32000,"win_w":1000,"win_h":700})" << QSize(1000, 700)
        << QPoint() << false << false << 0;
    // The lower limit is exclusive: -2000 voids the position and -1999 in the next row passes. The
    // size is kept either way.
    QTest::newRow("-2000 is not above -2000")
        << R"({"win_x":-2000,"win_y":10,"win_w":1000,"win_h":700})" << QSize(1000, 700) << QPoint()
        << false << false << 0;
    QTest::newRow("-1999 is used") << R"({"win_x":-1999,"win_y":-1,"win_w":1000,"win_h":700})"
                                   << QSize(1000, 700) << QPoint(-1999, -1) << true << false << 0;
    // 1e300 does not fit an int, so it has to be limited before the conversion; the bound is Qt's
    // largest widget size.
    QTest::newRow("huge values stay in range")
        << R"({"win_x":1e300,"win_y":0,"win_w":1e300,"win_h":700})" << QSize(QWIDGETSIZE_MAX, 700)
        << QPoint(QWIDGETSIZE_MAX, 0) << true << false << 0;
    QTest::newRow("maximised") << R"({"win_w":1000,"win_h":700,"win_maximized":true})"
                               << QSize(1000, 700) << QPoint() << false << true << 0;
    // Text in place of true counts as not maximised and is not reported, unlike a width given as
    // text.
    QTest::newRow("maximised as text is not")
        << R"({"win_w":1000,"win_h":700,"win_maximized":"true"})" << QSize(1000, 700) << QPoint()
        << false << false << 0;
    // The flag is ignored when there is no size to go with it.
    QTest::newRow("maximised without a size")
        << R"({"win_maximized":true})" << QSize() << QPoint() << false << false << 0;
    // A size of the wrong type is reported as one problem, while null in the next row passes as a
    // missing key and is not reported.
    QTest::newRow("width as text")
        << R"({"win_w":"1000","win_h":700})" << QSize() << QPoint() << false << false << 1;
    QTest::newRow("null keys count as missing")
        << R"({"win_x":null,"win_y":null,"win_w":1000,"win_h":700})" << QSize(1000, 700) << QPoint()
        << false << false << 0;
}

void TestZolnWindowManager::readsSavedBounds()
{
    QFETCH(QString, settings);
    QFETCH(QSize, size);
    QFETCH(QPoint, position);
    QFETCH(bool, hasPosition);
    QFETCH(bool, maximized);
    QFETCH(int, problems);
    const SavedWindowBounds bounds = readSavedBounds(JsonText::parse(settings.toUtf8()));
    QCOMPARE(bounds.size.value_or(QSize()), size);
    QCOMPARE(bounds.position.has_value(), hasPosition);
    QCOMPARE(bounds.position.value_or(QPoint()), position);
    QCOMPARE(bounds.maximized, maximized);
    QCOMPARE(bounds.problems.size(), problems);
}

void TestZolnWindowManager::fitsToScreens_data()
{
    QTest::addColumn<QRect>("wanted");
    QTest::addColumn<bool>("positioned"); // else only the size was stored
    QTest::addColumn<QList<QRect>>("areas");
    QTest::addColumn<QRect>("fitted");

    const QList<QRect> one{QRect(0, 0, 1920, 1040)};
    // The second screen lies to the left of the primary one, so its x values are negative. The
    // primary screen is the first in the list.
    const QList<QRect> two{QRect(0, 0, 1920, 1040), QRect(-1280, 0, 1280, 1000)};
    const int most = QWIDGETSIZE_MAX;
    QTest::newRow("inside stays") << QRect(100, 40, 1100, 650) << true << one
                                  << QRect(100, 40, 1100, 650);
    QTest::newRow("largest stored size fills the area")
        << QRect(5, 5, most, most) << true << one << QRect(0, 0, 1920, 1040);
    // The size is kept and the window moves in until it touches the far corner: 1920 - 1100 = 820
    // and 1040 - 650 = 390.
    QTest::newRow("far right moves in")
        << QRect(most, most, 1100, 650) << true << one << QRect(820, 390, 1100, 650);
    QTest::newRow("overhanging edge moves in")
        << QRect(1500, 900, 1100, 650) << true << one << QRect(820, 390, 1100, 650);
    QTest::newRow("no position: size only")
        << QRect(0, 0, 3000, 2000) << false << one << QRect(0, 0, 1920, 1040);
    QTest::newRow("second screen keeps it")
        << QRect(-1200, 100, 1000, 650) << true << two << QRect(-1200, 100, 1000, 650);
    // The window spans x from -1000 to 599, which is 1000 columns on the left screen and 600 on
    // the primary. The left screen is chosen, the size shrinks to its 1280 by 1000, and then only
    // its origin is left as a position.
    QTest::newRow("second screen's size")
        << QRect(-1000, 10, 1600, 1200) << true << two << QRect(-1280, 0, 1280, 1000);
    // The lower edge comes to -1999 + 650 = -1349, above both screens, so neither shows any part
    // of the window and the first in the list is used.
    QTest::newRow("beside every screen goes to the primary")
        << QRect(-1999, -1999, 1000, 650) << true << two << QRect(0, 0, 1000, 650);
    // The area starts at y 40, so y moves from 2 to 40: the limit is the area's own edge, not
    // zero.
    QTest::newRow("area below a top bar")
        << QRect(100, 2, 1100, 650) << true << QList<QRect>{QRect(0, 40, 1920, 1000)}
        << QRect(100, 40, 1100, 650);
    // With no area to fit into, the wanted values come back unchanged.
    QTest::newRow("no screen known")
        << QRect(most, 0, most, 700) << true << QList<QRect>() << QRect(most, 0, most, 700);
}

void TestZolnWindowManager::fitsToScreens()
{
    QFETCH(QRect, wanted);
    QFETCH(bool, positioned);
    QFETCH(QList<QRect>, areas);
    QFETCH(QRect, fitted);
    // Serves both input and expectation: in a row without a position the rectangle's corner is
    // ignored, and the result must have no position either.
    const auto position = [positioned](const QRect &rect) {
        return positioned ? std::optional<QPoint>(rect.topLeft()) : std::nullopt;
    };
    const WindowPlacement placement =
        fitToScreens({wanted.size(), position(wanted)}, QPoint(10, 10), areas);
    QCOMPARE(placement.size, fitted.size());
    QCOMPARE(placement.position, position(fitted));
}

void TestZolnWindowManager::appliesBoundsToWindow_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("maximized");

    QTest::newRow("fresh profile") << QByteArray() << QRect(10, 10, 1280, 720) << false;
    QTest::newRow("saved bounds") << QByteArray(
                                         R"({"win_x":100,"win_y":40,"win_w":1100,"win_h":650})")
                                  << QRect(100, 40, 1100, 650) << false;
    // 500 by 400 passes the 400 by 300 limit for saved sizes and is then raised to the window's
    // minimum of 960 by 600.
    QTest::newRow("small saved size meets the minimum")
        << QByteArray(R"({"win_x":100,"win_y":40,"win_w":500,"win_h":400})")
        << QRect(100, 40, 960, 600) << false;
    QTest::newRow("off-screen position keeps the window's place")
        << QByteArray(R"({"win_x":-32000,"win_y":-32000,"win_w":1100,"win_h":650})")
        << QRect(10, 10, 1100, 650) << false;
    // The values are first limited to QWIDGETSIZE_MAX and then fitted to the fixture's only
    // screen, which the window fills.
    QTest::newRow("stored far beyond every screen is fitted")
        << QByteArray(R"({"win_x":1e308,"win_y":1e308,"win_w":1e308,"win_h":1e308})")
        << QRect(0, 0, 1920, 1040) << false;
    // A width of 399 voids all saved bounds, so the position 100, 40 is lost together with the
    // size.
    QTest::newRow("too small: default size")
        << QByteArray(R"({"win_x":100,"win_y":40,"win_w":399,"win_h":650})")
        << QRect(10, 10, 1280, 720) << false;
    // The rectangle stays empty because the geometry of a maximised window is not compared.
    QTest::newRow("maximised")
        << QByteArray(R"({"win_x":100,"win_y":40,"win_w":1100,"win_h":650,"win_maximized":true})")
        << QRect() << true;
}

void TestZolnWindowManager::appliesBoundsToWindow()
{
    QFETCH(QByteArray, settings);
    QFETCH(QRect, geometry);
    QFETCH(bool, maximized);
    Fixture f(settings);
    f.start();
    QCOMPARE(f.window.windowTitle(), QString("ZOLN"));
    QCOMPARE(f.window.minimumSize(), QSize(960, 600));
    QCOMPARE(f.window.isMaximized(), maximized);
    // A saved position is the frame's; without one the window keeps the place the root gave it.
    const bool placed = geometry.topLeft() != QPoint(10, 10);
    if (!maximized) {
        QCOMPARE(placed ? f.window.pos() : f.window.geometry().topLeft(), geometry.topLeft());
        QCOMPARE(f.window.size(), geometry.size());
    }
    QVERIFY(f.manager.trayReady()); // every run has the tray, a fresh profile too
}

void TestZolnWindowManager::closeButton_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("trayAvailable");
    QTest::addColumn<QString>("outcome"); // "exit", "hidden", "minimised"

    QTest::newRow("fresh profile exits and saves") << QByteArray() << true << "exit";
    QTest::newRow("exit") << QByteArray(R"({"close_action":"exit","win_w":1100,"win_h":650})")
                          << true << "exit";
    QTest::newRow("unknown action exits")
        << QByteArray(R"({"close_action":"x"})") << true << "exit";
    QTest::newRow("minimize hides to the tray")
        << QByteArray(R"({"close_action":"minimize"})") << true << "hidden";
    QTest::newRow("minimize without a tray minimises")
        << QByteArray(R"({"close_action":"minimize"})") << false << "minimised";
    QTest::newRow("exit without a tray")
        << QByteArray(R"({"close_action":"exit"})") << false << "exit";
}

void TestZolnWindowManager::closeButton()
{
    QFETCH(QByteArray, settings);
    QFETCH(bool, trayAvailable);
    QFETCH(QString, outcome);
    // This has to come before start(), where the message appears. The test also fails if an
    // expected message never comes.
    if (!trayAvailable)
        QTest::ignoreMessage(QtDebugMsg,
                             "[ZolnWindowManager] tray init failed: no system tray available");
    Fixture f(settings, trayAvailable);
    f.start();
    f.window.move(120, 80);
    QVERIFY(!f.window.close()); // the close is intercepted in every case

    QCOMPARE(f.ended, outcome == "exit" ? 1 : 0);
    // Qt counts a minimised window as visible, so only the hidden outcome gives false here.
    QCOMPARE(f.window.isVisible(), outcome != "hidden");
    QCOMPARE(f.window.isMinimized(), outcome == "minimised");
    const Json stored = f.stored();
    if (outcome == "exit") {
        // A missing key yields the default null, which differs from the number, so these lines
        // also prove that the keys were written.
        QCOMPARE(stored.value("win_x", Json()), Json(120));
        QCOMPARE(stored.value("win_y", Json()), Json(80));
        QCOMPARE(stored.value("win_w", Json()), Json(f.window.width()));
        QCOMPARE(stored.value("win_h", Json()), Json(f.window.height()));
        QCOMPARE(stored.value("win_maximized", Json()), Json(false));
        // Only a tray that was created is removed.
        QCOMPARE(f.tray->removed, trayAvailable ? 1 : 0);
    } else {
        // Hiding or minimising must not write the bounds.
        QVERIFY(!stored.is_object() || !stored.contains("win_x"));
        QCOMPARE(f.tray->removed, 0);
    }
}

void TestZolnWindowManager::secondCloseWhileExitingIsIgnored()
{
    Fixture f;
    f.start();
    f.window.close();
    const int savedLeft = f.window.pos().x();
    // Moved between the two closes, so that a second save would put another x over the first one.
    // The window is still there because the fixture's end of the process only counts.
    f.window.move(300, 300);
    f.window.close();
    QCOMPARE(f.ended, 1);
    QCOMPARE(f.stored().value("win_x", Json()), Json(savedLeft));
}

void TestZolnWindowManager::exitWhileMaximisedKeepsNormalBounds()
{
    // win_maximized starts as false so that its change shows in the file.
    Fixture f(
        R"({"win_x":100,"win_y":40,"win_w":1100,"win_h":650,"win_maximized":false,"close_action":"exit"})");
    f.start();
    f.window.showMaximized();
    // The window system confirms the new state later, so the test waits for it before closing.
    QTRY_VERIFY(f.window.isMaximized());
    f.window.close();
    QCOMPARE(f.ended, 1);
    // Only the flag changes. The four numbers still describe the window before it was maximised,
    // not the full-screen size. Comparing the whole text also pins the order of the keys.
    QCOMPARE(JsonText::dump(f.stored()),
             QByteArray(R"({"win_x":100,"win_y":40,"win_w":1100,"win_h":650,"win_maximized":true,)"
                        R"("close_action":"exit"})"));
}

void TestZolnWindowManager::trayMenu()
{
    Fixture f(R"({"close_action":"minimize"})");
    f.start();
    // The empty texts stand between the groups of the menu, and choose() finds entries by these
    // exact words.
    QCOMPARE(f.tray->texts(), QStringList({"ZOLN", "", "New Order", "", "Exit"}));
    QCOMPARE(f.tray->tooltip, QString("ZOLN"));
    QVERIFY(!QIcon(f.tray->iconPath).isNull());

    f.window.close();
    QVERIFY(!f.window.isVisible());
    f.tray->choose("ZOLN");
    QVERIFY(f.window.isVisible());

    f.window.close();
    // The window is closed again before each way back, so the click and the double click must both
    // show it from hidden.
    f.tray->onEvent(TrayIcon::Event::Click);
    QVERIFY(f.window.isVisible());
    f.window.close();
    f.tray->onEvent(TrayIcon::Event::DoubleClick);
    QVERIFY(f.window.isVisible());
    QCOMPARE(f.ended, 0);

    f.window.close();
    f.tray->choose("Exit"); // saves the bounds even while hidden
    QCOMPARE(f.ended, 1);
    QCOMPARE(f.tray->removed, 1);
    // No size was in the settings, so the fixture's default width of 1280 is what gets saved.
    QCOMPARE(f.stored().value("win_w", Json()), Json(1280));
}

void TestZolnWindowManager::trayQuickOrder()
{
    Fixture f(R"({"close_action":"minimize"})");
    f.start();
    f.window.close();
    f.tray->choose("New Order"); // no slot yet: only shows the window
    QVERIFY(f.window.isVisible());

    QObject mainWindow;
    int opened = 0;
    // The slot is reached through a static function and lives on after this test, while the lambda
    // refers to local variables. It is therefore cleared below, with the same owner.
    ZolnWindowManager::onQuickOrder().set(&mainWindow, [&] {
        ++opened;
        // The second call throws, so the manager has to catch the exception and log its text;
        // ended stays 0 afterwards.
        if (opened == 2)
            throw std::runtime_error("no dialog");
    });
    f.window.close();
    f.tray->choose("New Order");
    QVERIFY(f.window.isVisible());
    QCOMPARE(opened, 1);
    QTest::ignoreMessage(QtDebugMsg, "[ZolnWindowManager] quickOrder failed: no dialog");
    f.tray->choose("New Order");
    QCOMPARE(opened, 2);
    ZolnWindowManager::onQuickOrder().clear(&mainWindow);
    QCOMPARE(f.ended, 0);
}

void TestZolnWindowManager::trayFailureLeavesNoTray()
{
    Fixture f(R"({"close_action":"minimize"})");
    // Set between construction and start(), because the manager creates the tray during start().
    f.tray->failure = "icon refused";
    QTest::ignoreMessage(QtDebugMsg, "[ZolnWindowManager] tray init failed: icon refused");
    f.start();
    QVERIFY(!f.manager.trayReady());
    f.window.close();
    // Without a tray entry a hidden window would have no way back, so "minimize" sends it to the
    // taskbar instead, just as when no tray is available.
    QVERIFY(f.window.isVisible());
    QVERIFY(f.window.isMinimized());
}

void TestZolnWindowManager::bringToFrontRestoresMinimised()
{
    Fixture f(R"({"win_w":1100,"win_h":650,"win_maximized":true})");
    f.start();
    f.window.showMinimized();
    // Minimising also takes effect only after the window system answers, so the test waits before
    // it calls bringToFront().
    QTRY_VERIFY(f.window.isMinimized());
    f.manager.bringToFront();
    QVERIFY(!f.window.isMinimized());
    QVERIFY(f.window.isVisible());
    QVERIFY(f.window.isMaximized()); // back to how it was before it went to the taskbar
}

QTEST_MAIN(TestZolnWindowManager)
#include "tst_zoln_window_manager.moc"
