// The main window: its layouts, the wiring after the first frame, the stream following the login,
// and the key table with built-in and remapped keys.
#include "base/app_globals.h"
#include "fake_shell.h"
#include "menu_clicks.h"
#include "queued_calls.h"
#include "screens/app_shell.h"
#include "screens/conditional_order_wiring.h"
#include "services/account/terminal_hooks.h"
#include "services/automation/grid_engine.h"
#include "services/desktop/language_service.h"
#include "services/desktop/settings_service.h"
#include "services/desktop/theme_service.h"
#include "services/session/quote_hub.h"
#include "shot_probes.h"
#include "test_env.h"
#include "ui/modal_dialog.h"
#include "ui/notice.h"
#include "widgets/chart/chart_area.h"
#include "widgets/chart/chart_canvas.h"
#include "widgets/market/navigator_panel.h"
#include "widgets/shell/menu_bar.h"
#include "widgets/shell/settings_panels.h"
#include "widgets/shell/status_bar.h"
#include "widgets/shell/toolbar.h"

#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

// Counts the paints of a window and of the widgets in it.
struct PaintCount : QObject {
    // Installed on the application, the filter sees the events of every widget, including children
    // the window creates later.
    explicit PaintCount(QWidget *window) : _window(window) { qApp->installEventFilter(this); }
    // Runs before the widget handles the event, and returns false so that painting goes on. The
    // isWidgetType check must come before the cast, because objects that are not widgets get paint
    // events too.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->window() == _window)
            ++count;
        return false;
    }
    // Used for comparing addresses and never dereferenced.
    QWidget *_window;
    int count = 0;
};

// The spelling matters twice: the hotkey rows carry these names, and switchPeriod gets the same
// text.
const QStringList periodCodes = {"M1", "M5", "M15", "M30", "H1", "H4", "D1", "W1"};

} // namespace

// Most tests call _start, which shows an AppShell over a recording session and chart, then press
// keys or click and compare the recorded calls. QtTest runs init and cleanup around each test and
// each data row, so the window and its fakes are new every time, while singletons such as the
// settings, the engines and the quote hub live on.
class TestAppShell : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void wiringRunsOnceAfterTheFirstFrame();
    void streamFollowsEverySignInAndSignOut();
    void gridEngineFollowsTheLogin();
    void conditionalOrdersFollowTheLogin();
    void panelsComeAndGoWithTheirSwitches();
    void fullscreenAndBack();
    void realChartAreaAnswersKeysAndToolbar();
    void fullscreenFromTheViewMenu();
    void keys_data();
    void keys();
    void everyListedKeyDoesWhatItsRowNames();
    void chartToolsFromTheMenuBarAndF8();
    void chartPropertiesReachTheChartAndAreShownAgain();
    void chartSwitchesInTheMenuBarShowTheirState();
    void oneCommandWhereverItIsChosen_data();
    void oneCommandWhereverItIsChosen();
    void menuShowsTheKeysThatAct();
    void exitPillClearsTheTabsInRightToLeft();
    void fixedKeysWorkInTextFields();
    void closeShortcutAsksTheTerminal();
    void loginItemOpensTheLoginDialog();
    void navigatorPlaceholderOpensTheLoginDialog();
    void toolbarPrintFailureIsReported();

private:
    void _start(const QByteArray &settingsJson = "{}");
    void _press(int key, Qt::KeyboardModifiers modifiers = {});
    ModalDialog *_dialog(const QString &name) const;

    // Created by the first init and kept by cleanup, unlike the objects below.
    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<LanguageService> _language;
    std::unique_ptr<ThemeService> _theme;
    std::unique_ptr<FakeSession> _session;
    std::unique_ptr<FakeChart> _chart;
    // Owned by the test and deleted in cleanup, so a test that builds its own shell should store
    // it here.
    AppShell *_shell = nullptr;
    // Order dialogs asked for, as symbol/side. A request without a side ends in the slash:
    // "EURUSD/".
    QStringList _orders;
};

void TestAppShell::init()
{
    // The settings store resolves its file once per process: one APPDATA for every test.
    if (!_appData)
        _appData = std::make_unique<TempAppData>();
    _language = std::make_unique<LanguageService>();
    // A fixed locale, so the texts on screen do not follow the language of the machine.
    _language->setLocale(QStringLiteral("en"));
    _theme = std::make_unique<ThemeService>();
    _session = std::make_unique<FakeSession>();
    _chart = std::make_unique<FakeChart>();
    _orders.clear();
}

void TestAppShell::cleanup()
{
    // The shell goes first, because it was built on the session, language and theme and has the
    // chart attached. They have to outlive it.
    delete _shell;
    _shell = nullptr;
    _chart.reset();
    _session.reset();
    _theme.reset();
    _language.reset();
}

// Brings up a wired, focused window with the given settings. The order counts: settings are read
// before the shell exists, the chart is attached before any key can reach it, and the return waits
// for the wiring that follows the first frame.
void TestAppShell::_start(const QByteArray &settingsJson)
{
    // Written even for the default "{}", since the tests share one file and would otherwise start
    // with the previous test's shortcuts.
    writeFile(_appData->zolnFile(QStringLiteral("settings.json")), settingsJson);
    SettingsService::instance().load();
    _shell = new AppShell(*_session, *_language, *_theme);
    // The one fake fills both places. Tests that need the real chart attach the chart area and its
    // model here instead.
    _shell->chartKey().attach(_chart.get(), _chart.get());
    connect(_shell, &AppShell::orderDialogRequested, this,
            [this](const QString &symbol, const QString &side) { _orders << symbol + "/" + side; });
    // Created before show, because the signal may come as soon as the first frame is drawn.
    QSignalSpy wired(_shell, &AppShell::servicesWired);
    _shell->resize(1280, 720);
    _shell->show();
    QVERIFY(QTest::qWaitForWindowExposed(_shell));
    QTRY_COMPARE(wired.count(), 1);
    // Puts the focus into this window, where _press looks for its target.
    _shell->activateWindow();
    _shell->setFocus();
}

// Sends the key to the widget that has the focus, as real typing would, and to the shell when
// nothing has it.
void TestAppShell::_press(int key, Qt::KeyboardModifiers modifiers)
{
    QWidget *target = QApplication::focusWidget();
    QTest::keyClick(target ? target : _shell, Qt::Key(key), modifiers);
}

// Finds a dialog whether or not it is visible and gives null when there is none. A test that waits
// for null after reject therefore waits until the dialog object is gone, not merely hidden.
ModalDialog *TestAppShell::_dialog(const QString &name) const
{
    return _shell->findChild<ModalDialog *>(name);
}

// Builds the shell by hand, because _start returns only after the wiring whose timing is tested
// here.
void TestAppShell::wiringRunsOnceAfterTheFirstFrame()
{
    _session->setSignedIn(42, QStringLiteral("6001"));
    // Drops whatever the sign-in recorded, so that the list below holds just the calls the shell
    // makes.
    _session->calls.clear();
    auto *shell = new AppShell(*_session, *_language, *_theme);
    // Handed to the fixture at once, so cleanup deletes it even when a check below ends the test
    // early.
    _shell = shell;
    QSignalSpy wired(shell, &AppShell::servicesWired);
    PaintCount painted(shell);
    // Stays at -1 if the signal never comes, while 0 would mean wiring before any paint. Both fail
    // the check for more than 0.
    int paintedWhenWired = -1;
    connect(shell, &AppShell::servicesWired, this, [&] { paintedWhenWired = painted.count; });
    QVERIFY(!shell->wired());
    // Gives a wiring queued by the constructor the chance to run too early. The window is not
    // shown yet, so wired must stay false.
    QCoreApplication::processEvents();
    QVERIFY(!shell->wired()); // nothing before the window is drawn
    shell->show();
    QTRY_COMPARE(wired.count(), 1);
    QVERIFY(paintedWhenWired > 0); // the window's first frame came first
    QCOMPARE(_session->calls, QStringList{"connect:42"});
    // Showing the window again draws another first frame, which must neither wire nor connect a
    // second time.
    shell->hide();
    shell->show();
    QVERIFY(waitQueuedCallsRan()); // a wiring the new showing asked for ran before this
    QCOMPARE(wired.count(), 1);
    QCOMPARE(_session->calls, QStringList{"connect:42"});
}

// The comparisons do not wait, so the shell has to react within the setSignedIn or setSignedOut
// call itself.
void TestAppShell::streamFollowsEverySignInAndSignOut()
{
    _start(); // signed out: nothing connects at start
    QVERIFY(_session->calls.isEmpty());
    // The recorded text carries the first argument: an id of 7 gives "connect:7".
    _session->setSignedIn(7, QStringLiteral("5001"));
    QCOMPARE(_session->calls, QStringList{"connect:7"});
    _session->setSignedIn(7, QStringLiteral("5001")); // an update of the same login
    QCOMPARE(_session->calls, QStringList{"connect:7"});
    _session->setSignedOut();                         // e.g. the expired-login handler's logout
    _session->setSignedIn(7, QStringLiteral("5001")); // and the re-login after it
    QCOMPARE(_session->calls, (QStringList{"connect:7", "disconnect", "connect:7"}));
    _session->setSignedIn(8, QStringLiteral("5002")); // another saved login
    // Entries 0 to 2 were checked above, so mid(3) holds what the change from 7 to 8 added. The
    // old stream is closed before the new one opens.
    QCOMPARE(_session->calls.mid(3), (QStringList{"disconnect", "connect:8"}));
}

void TestAppShell::gridEngineFollowsTheLogin()
{
    // Signed in before the window exists, so no login change is announced later and the wiring has
    // to read the account itself.
    _session->setSignedIn(42, QStringLiteral("6001"));
    _start();
    // The engine is a singleton and outlives this window, so its state carries over into later
    // tests.
    GridEngine &engine = GridEngine::instance();
    QCOMPARE(engine.accountNumber(), QStringLiteral("6001")); // read by the wiring itself
    QVERIFY(engine.isPolling());
    QVERIFY(QuoteHub::instance().names().contains(QStringLiteral("grid")));
    _session->setSignedOut();
    // Signing out clears the account and also stops the polling. The next sign-in has to start
    // both again.
    QVERIFY(!engine.accountNumber());
    QVERIFY(!engine.isPolling());
    _session->setSignedIn(8, QStringLiteral("5002")); // another saved login
    QCOMPARE(engine.accountNumber(), QStringLiteral("5002"));
    QVERIFY(engine.isPolling());
    QVERIFY(engine.isWatchingEvents());
    // Leaves the shared engine without an account for the tests that follow.
    _session->setSignedOut();
}

void TestAppShell::conditionalOrdersFollowTheLogin()
{
    TriggerEngine &engine = TriggerEngine::instance();
    // The limit comes from the settings file: co_daily_max 3 must arrive as dailyLimit 3 although
    // nobody is signed in.
    _start(R"({"co_daily_max": 3})"); // signed out at start
    QVERIFY(_shell->conditionalOrders());
    QVERIFY(!engine.accountNumber);
    QCOMPARE(engine.dailyLimit, 3);
    // The engine reaches the outside through these callbacks, so the wiring has to fill all three.
    QVERIFY(engine.executeOrder && engine.confirmFire && engine.cloudList);
    // The timer runs while signed out too, so it does not depend on a login. Its interval of 60000
    // ms is one minute.
    QVERIFY(_shell->conditionalOrders()->triggerTimer().isActive());
    QVERIFY(QuoteHub::instance().names().contains(QStringLiteral("conditional")));
    QCOMPARE(_shell->conditionalOrders()->triggerTimer().interval(), 60000);

    _session->setSignedIn(7, QStringLiteral("5001"));
    QCOMPARE(engine.accountNumber, std::optional<QString>("5001"));
    // A direct change from one login to another, with no sign-out between, must replace the
    // number.
    _session->setSignedIn(8, QStringLiteral("5002")); // another saved login
    QCOMPARE(engine.accountNumber, std::optional<QString>("5002"));
    _session->setSignedOut();
    QVERIFY(!engine.accountNumber);
}

void TestAppShell::panelsComeAndGoWithTheirSwitches()
{
    _start();
    QVERIFY(_shell->findChild<QWidget *>("marketWatch"));
    QToolButton *terminalButton = _shell->toolbar()->button("terminal");
    QVERIFY(terminalButton->property("highlighted").toBool());
    QTest::mouseClick(terminalButton, Qt::LeftButton);
    QVERIFY(!_shell->showTerminal());
    // The panel has to be gone from the widget tree, since findChild would still find one that is
    // only hidden.
    QVERIFY(!_shell->findChild<QWidget *>("terminalPanel"));
    // Asks for the button again instead of using terminalButton, so the check does not rely on the
    // toolbar keeping the same object after a switch.
    QVERIFY(!_shell->toolbar()->button("terminal")->property("highlighted").toBool());
    QTest::mouseClick(_shell->toolbar()->button("market_watch"), Qt::LeftButton);
    QVERIFY(!_shell->findChild<QWidget *>("marketWatch"));
    QTest::mouseClick(_shell->toolbar()->button("terminal"), Qt::LeftButton);
    QVERIFY(_shell->findChild<QWidget *>("terminalPanel"));
    QVERIFY(_shell->toolbar()->button("terminal")->property("highlighted").toBool());
}

void TestAppShell::realChartAreaAnswersKeysAndToolbar()
{
    _start();
    auto *area = _shell->findChild<ChartArea *>("chartArea");
    QVERIFY(area);
    _shell->chartKey().attach(area, &area->model()); // in place of the recording stand-in
    // The digits count through the periods from M1, so 5 is the fifth, H1.
    _press(Qt::Key_5);
    QCOMPARE(area->model().activePeriod(), QString("H1"));
    _press(Qt::Key_Minus);
    QCOMPARE(area->model().visibleBars(), 86);
    QTest::mouseClick(_shell->toolbar()->button("new_chart"), Qt::LeftButton);
    auto *dialog = _shell->findChild<QDialog *>("newChartDialog");
    QVERIFY(dialog);
    // Add is pressed with the dialog's choices untouched. It leaves four tabs with EURUSD active.
    QTest::mouseClick(dialog->findChild<QPushButton *>("newChartAdd"), Qt::LeftButton);
    QCOMPARE(area->model().tabs().size(), 4);
    QCOMPARE(area->model().activeSymbol(), QString("EURUSD"));
}

void TestAppShell::fullscreenAndBack()
{
    _start();
    // Kept to compare the pointer later: full screen has to move the existing chart area, as a
    // rebuilt one would lose its state.
    QWidget *chartArea = _shell->findChild<QWidget *>("chartArea");
    // With one panel off beforehand, leaving full screen must bring back the earlier choice and
    // not simply show every panel.
    _press(Qt::Key_M, Qt::ControlModifier); // market watch off before full screen
    _press(Qt::Key_F11);
    QVERIFY(_shell->isFullscreen());
    // The accessors return null in full screen, so code that uses the bars has to check for it.
    QVERIFY(!_shell->menuBar() && !_shell->toolbar() && !_shell->statusBar());
    QCOMPARE(_shell->findChild<QWidget *>("chartArea"), chartArea); // the same chart area
    auto *pill = _shell->findChild<QToolButton *>("exitFullscreen");
    QVERIFY(pill);
    QTest::mouseClick(pill, Qt::LeftButton);
    QVERIFY(!_shell->isFullscreen());
    QVERIFY(!_shell->showMarketWatch());
    QVERIFY(_shell->showNavigator() && _shell->showTerminal() && _shell->statusBar());
    _press(Qt::Key_Escape); // ignored in the normal layout
    QVERIFY(!_shell->isFullscreen());
    // Escape is the second way out, after the pill tried above.
    _press(Qt::Key_F11);
    _press(Qt::Key_Escape);
    QVERIFY(!_shell->isFullscreen());
}

void TestAppShell::fullscreenFromTheViewMenu()
{
    // The item removes the menu bar it belongs to from inside its own click.
    _start();
    // A QPointer turns null when its object is destroyed, so the test can watch the bar go without
    // touching freed memory.
    QPointer<ZolnMenuBar> bar = _shell->menuBar();
    QVERIFY(clickMenuItem(_shell, "view", "fullscreen"));
    QVERIFY(_shell->isFullscreen());
    // Waits, because a bar that is still handling its own click cannot be deleted on the spot.
    QTRY_VERIFY(!bar);
    _press(Qt::Key_Escape);
    QVERIFY(!_shell->isFullscreen());
    // Leaving full screen has to bring a menu bar whose items work again.
    QVERIFY(clickMenuItem(_shell, "view", "navigator"));
    QVERIFY(!_shell->showNavigator());
}

void TestAppShell::keys_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // Both lists are compared in every row, so a key that does its job and something else besides
    // fails as well.
    QTest::addColumn<QStringList>("chart");
    QTest::addColumn<QStringList>("orders");

    const QByteArray none = "{}";
    const QStringList nothing;
    QTest::newRow("F9 order") << none << int(Qt::Key_F9) << 0 << nothing << QStringList{"EURUSD/"};
    QTest::newRow("B buy") << none << int(Qt::Key_B) << 0 << nothing << QStringList{"EURUSD/buy"};
    // Shift does not make another key of a letter, so a capital B buys too.
    QTest::newRow("Shift+B buy") << none << int(Qt::Key_B) << int(Qt::ShiftModifier) << nothing
                                 << QStringList{"EURUSD/buy"};
    QTest::newRow("S sell") << none << int(Qt::Key_S) << 0 << nothing << QStringList{"EURUSD/sell"};
    QTest::newRow("T order") << none << int(Qt::Key_T) << 0 << nothing << QStringList{"EURUSD/"};
    QTest::newRow("1 M1") << none << int(Qt::Key_1) << 0 << QStringList{"switchPeriod:M1"}
                          << nothing;
    QTest::newRow("8 W1") << none << int(Qt::Key_8) << 0 << QStringList{"switchPeriod:W1"}
                          << nothing;
    QTest::newRow("keypad 5 H1") << none << int(Qt::Key_5) << int(Qt::KeypadModifier)
                                 << QStringList{"switchPeriod:H1"} << nothing;
    // There are eight periods, so 9 is the first digit past the end and does nothing.
    QTest::newRow("9 nothing") << none << int(Qt::Key_9) << 0 << nothing << nothing;
    QTest::newRow("= zoom in") << none << int(Qt::Key_Equal) << 0 << QStringList{"zoomIn"}
                               << nothing;
    QTest::newRow("keypad + zoom in")
        << none << int(Qt::Key_Plus) << int(Qt::KeypadModifier) << QStringList{"zoomIn"} << nothing;
    QTest::newRow("- zoom out") << none << int(Qt::Key_Minus) << 0 << QStringList{"zoomOut"}
                                << nothing;
    QTest::newRow("X crosshair") << none << int(Qt::Key_X) << 0 << QStringList{"toggleCrosshair"}
                                 << nothing;
    QTest::newRow("Delete ends drawing")
        << none << int(Qt::Key_Delete) << 0 << QStringList{"setDrawTool:none"} << nothing;
    QTest::newRow("F5 refreshes") << none << int(Qt::Key_F5) << 0 << QStringList{"refreshCandles"}
                                  << nothing;
    QTest::newRow("Ctrl+S saves") << none << int(Qt::Key_S) << int(Qt::ControlModifier)
                                  << QStringList{"saveChart"} << nothing;
    QTest::newRow("Ctrl+G grid") << none << int(Qt::Key_G) << int(Qt::ControlModifier)
                                 << QStringList{"toggleGrid"} << nothing;
    QTest::newRow("Ctrl+P exports") << none << int(Qt::Key_P) << int(Qt::ControlModifier)
                                    << QStringList{"exportChartPng"} << nothing;
    // With Ctrl held, a letter or digit loses its plain meaning. The next rows check the same for
    // X and 1.
    QTest::newRow("Ctrl+B nothing")
        << none << int(Qt::Key_B) << int(Qt::ControlModifier) << nothing << nothing;
    QTest::newRow("Ctrl+X nothing")
        << none << int(Qt::Key_X) << int(Qt::ControlModifier) << nothing << nothing;
    QTest::newRow("Ctrl+1 nothing")
        << none << int(Qt::Key_1) << int(Qt::ControlModifier) << nothing << nothing;

    // A remapped key replaces the built-in one: Q buys and B goes dead.
    const QByteArray buyQ = R"({"shortcuts": {"buy": "Q"}})";
    QTest::newRow("buy on Q: Q buys")
        << buyQ << int(Qt::Key_Q) << 0 << nothing << QStringList{"EURUSD/buy"};
    QTest::newRow("buy on Q: B nothing") << buyQ << int(Qt::Key_B) << 0 << nothing << nothing;
    // Naming the built-in key must not be taken for a conflict with itself.
    const QByteArray buyB = R"({"shortcuts": {"buy": "B"}})";
    QTest::newRow("buy on B: default path")
        << buyB << int(Qt::Key_B) << 0 << nothing << QStringList{"EURUSD/buy"};
    // B is the built-in key of buy, but the user's choice wins: B sells, it no longer buys, and S
    // is free.
    const QByteArray sellB = R"({"shortcuts": {"sell": "B"}})";
    QTest::newRow("sell on B: B sells")
        << sellB << int(Qt::Key_B) << 0 << nothing << QStringList{"EURUSD/sell"};
    QTest::newRow("sell on B: S nothing") << sellB << int(Qt::Key_S) << 0 << nothing << nothing;
    const QByteArray buyF2 = R"({"shortcuts": {"buy": "F2"}})";
    QTest::newRow("buy on F2") << buyF2 << int(Qt::Key_F2) << 0 << nothing
                               << QStringList{"EURUSD/buy"};
    const QByteArray period = R"({"shortcuts": {"period_1": "Z", "zoom_in": "I"}})";
    QTest::newRow("period on Z") << period << int(Qt::Key_Z) << 0 << QStringList{"switchPeriod:M1"}
                                 << nothing;
    QTest::newRow("1 remapped away") << period << int(Qt::Key_1) << 0 << nothing << nothing;
    QTest::newRow("zoom on I") << period << int(Qt::Key_I) << 0 << QStringList{"zoomIn"} << nothing;
    QTest::newRow("= remapped away") << period << int(Qt::Key_Equal) << 0 << nothing << nothing;
    // An array where an object is expected is ignored, and the built-in keys stay in force.
    const QByteArray notObject = R"({"shortcuts": ["buy", "Q"]})";
    QTest::newRow("shortcuts not an object")
        << notObject << int(Qt::Key_B) << 0 << nothing << QStringList{"EURUSD/buy"};
}

void TestAppShell::chartToolsFromTheMenuBarAndF8()
{
    _start("{}");
    _press(Qt::Key_F8);
    ModalDialog *props = nullptr;
    // The assignment runs on every poll, so props ends up as the dialog that was found. The extra
    // parentheses mark it as intended.
    QTRY_VERIFY((props = _dialog(QStringLiteral("chartPropsDialog"))));
    props->reject();
    // Without this wait the next lookup could find the closing dialog and take it for the one the
    // menu opens.
    QTRY_VERIFY(!_dialog(QStringLiteral("chartPropsDialog")));
    QVERIFY(clickMenuItem(_shell, "charts", "properties"));
    QTRY_VERIFY((props = _dialog(QStringLiteral("chartPropsDialog"))));
    props->reject();
    QTRY_VERIFY(!_dialog(QStringLiteral("chartPropsDialog")));
    // The indicator dialog from the menu: nothing preselected, Add reaches the chart.
    QVERIFY(clickMenuItem(_shell, "insert", "indicator"));
    ModalDialog *indicators = nullptr;
    QTRY_VERIFY((indicators = _dialog(QStringLiteral("indicatorDialog"))));
    QTest::mouseClick(indicators->findChild<QPushButton *>(QStringLiteral("addButton")),
                      Qt::LeftButton);
    // The whole list is compared, so the two rejected property dialogs must not have called the
    // chart.
    QTRY_COMPARE(_chart->calls, QStringList{"addIndicator"});
}

void TestAppShell::chartPropertiesReachTheChartAndAreShownAgain()
{
    _start();
    auto *area = _shell->findChild<ChartArea *>("chartArea");
    QVERIFY(area);
    // Replaces the fake, because the colour has to reach a canvas that really paints.
    _shell->chartKey().attach(area, &area->model());
    QWidget *canvas = area->canvas();
    const QPoint corner(6, 6); // the plot's ground, clear of bars and labels
    // The ground starts out black, so the later pixel can only match if the choice took effect.
    QCOMPARE(grabbed(canvas).pixel(corner), 0xFF000000u);
    _press(Qt::Key_F8);
    ModalDialog *props = nullptr;
    QTRY_VERIFY((props = _dialog(QStringLiteral("chartPropsDialog"))));
    QVERIFY(QTest::qWaitForWindowExposed(props));
    auto *row = props->findChild<QWidget *>(QStringLiteral("colorRow_chart_bg_color"));
    QTest::mouseClick(row->findChild<QPushButton *>(QStringLiteral("selectButton")),
                      Qt::LeftButton);
    ModalDialog *picker = nullptr;
    // The picker is looked up from the shell, and it must be visible as well as present before it
    // can be clicked.
    QTRY_VERIFY((picker = _shell->findChild<ModalDialog *>(QStringLiteral("colorPicker"))) &&
                picker->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(picker));
    // The button's name carries the colour as alpha, red, green, blue: ff1a1a2e is the pixel
    // 0xFF1A1A2E expected below.
    QTest::mouseClick(picker->findChild<QPushButton *>(QStringLiteral("pick_ff1a1a2e")),
                      Qt::LeftButton);
    QTest::mouseClick(props->findChild<QPushButton *>(QStringLiteral("okButton")), Qt::LeftButton);
    QTRY_VERIFY(!_dialog(QStringLiteral("chartPropsDialog")));
    // Polled, since the canvas may repaint some time after the dialog has closed.
    QTRY_COMPARE(grabbed(canvas).pixel(corner), 0xFF1A1A2Eu);
    // The next opening starts from what the chart shows.
    _press(Qt::Key_F8);
    QTRY_VERIFY((props = _dialog(QStringLiteral("chartPropsDialog"))));
    row = props->findChild<QWidget *>(QStringLiteral("colorRow_chart_bg_color"));
    // The sample keeps its colour in the argb property, so the test can read it without grabbing
    // pixels.
    QCOMPARE(row->findChild<QLabel *>(QStringLiteral("colorSample"))->property("argb").toUInt(),
             0xFF1A1A2Eu);
    props->reject();
    QTRY_VERIFY(!_dialog(QStringLiteral("chartPropsDialog")));
}

void TestAppShell::chartSwitchesInTheMenuBarShowTheirState()
{
    _start();
    auto *area = _shell->findChild<ChartArea *>("chartArea");
    _shell->chartKey().attach(area, &area->model());
    auto *bar = _shell->menuBar();
    QMenu *charts = bar->findChild<QMenu *>(QStringLiteral("menu_charts"));
    QVERIFY(charts);
    // The ink of an item's check-mark column, as the open menu shows it.
    const auto markInk = [&](const char *action) {
        // Opens the menu with a real click, so the marks are those drawn for this opening. A menu
        // that fails to open or close gives -1.
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          bar->actionGeometry(charts->menuAction()).center());
        if (!QTest::qWaitFor([&] { return charts->isVisible(); }))
            return -1;
        QAction *item = menuItem(charts, action);
        const QRect rect = charts->actionGeometry(item);
        const QImage shot = grabbed(charts);
        // A strip 18 pixels wide, set in by 2 from the item's edges so that borders stay out. Its
        // top left pixel serves as the ground colour.
        const QRect column(rect.left() + 2, rect.top() + 2, 18, rect.height() - 4);
        const int ink = inkedPixels(shot, column, shot.pixelColor(column.topLeft()), 90);
        charts->close();
        return QTest::qWaitFor([&] { return !charts->isVisible(); }) ? ink : -1;
    };
    const int gridOn = markInk("grid"), volumeOff = markInk("volume");
    // Compared with an unchecked item instead of a fixed number: if volume shows 0 inked pixels,
    // grid needs at least 9.
    QVERIFY2(gridOn > volumeOff + 8,
             qPrintable(QStringLiteral("%1 %2").arg(gridOn).arg(volumeOff)));
    _press(Qt::Key_G, Qt::ControlModifier); // grid off by its key
    QVERIFY(!area->model().showGrid());
    // An unchecked item must leave exactly the ink volume left, so no trace of the mark may
    // remain.
    QCOMPARE(markInk("grid"), volumeOff);
    // Changes the model behind the menu's back, so the menu has to take its marks from the model
    // and not from its own clicks.
    area->model().toggleChartShift(); // as the chart's own switches do
    QVERIFY(markInk("chart_shift") > volumeOff + 8);
    QVERIFY(markInk("auto_scroll") > volumeOff + 8); // on by default
}

void TestAppShell::oneCommandWhereverItIsChosen_data()
{
    QTest::addColumn<QString>("route"); // "menu", "toolbar" or "key"
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("chartCall");
    QTest::addColumn<QString>("noticeKey");

    // Three routes times two commands make six rows. The expected call and notice do not depend on
    // the route.
    for (const char *route : {"menu", "toolbar", "key"}) {
        QTest::addRow("%s save", route) << route << "save"
                                        << "saveChart"
                                        << "chart_config_saved";
        // No chart picture came back: the failure is told wherever print was chosen.
        QTest::addRow("%s print", route) << route << "print"
                                         << "exportChartPng"
                                         << "export_failed_retry";
    }
}

void TestAppShell::oneCommandWhereverItIsChosen()
{
    QFETCH(QString, route);
    QFETCH(QString, command);
    QFETCH(QString, chartCall);
    QFETCH(QString, noticeKey);
    _start();
    // One command name serves as the menu item and the toolbar button. For the key route it is
    // translated to Ctrl+S or Ctrl+P.
    if (route == QLatin1String("menu"))
        QVERIFY(clickMenuItem(_shell, "file", command));
    else if (route == QLatin1String("toolbar"))
        QTest::mouseClick(_shell->toolbar()->button(command), Qt::LeftButton);
    else
        _press(command == QLatin1String("save") ? Qt::Key_S : Qt::Key_P, Qt::ControlModifier);
    // Exactly one call, so a route that ran the command twice would fail.
    QTRY_COMPARE(_chart->calls, QStringList{chartCall});
    // Waits for a notice first, because the next line reads through the pointer.
    QTRY_VERIFY(currentNotice(_shell));
    QCOMPARE(currentNotice(_shell)->text(), _language->t(noticeKey));
}

// The keys beside the menu items are the ones the window acts on, a remapped one included.
void TestAppShell::menuShowsTheKeysThatAct()
{
    // One chart key and one order key are remapped, and the other keys in the list below are built
    // in.
    _start(R"({"shortcuts": {"zoom_in": "I", "order_panel": "Q"}})");
    QMenu *charts = _shell->menuBar()->menu(QStringLiteral("charts"));
    QMenu *tools = _shell->menuBar()->menu(QStringLiteral("tools"));
    QMenu *periods = _shell->menuBar()->menu(QStringLiteral("period"));
    QVERIFY(charts && tools && periods);
    // Keep new_order last: the lists are cleared on each pass, and the check at the end counts on
    // the order left by F9.
    const QList<std::pair<QAction *, QKeySequence>> shown = {
        {menuItem(charts, "zoom_in"), QKeySequence(Qt::Key_I)},
        {menuItem(charts, "zoom_out"), QKeySequence(Qt::Key_Minus)},
        {menuItem(charts, "grid"), QKeySequence(Qt::CTRL | Qt::Key_G)},
        {menuItem(periods, "period_H1"), QKeySequence(Qt::Key_5)},
        {menuItem(tools, "new_order"), QKeySequence(Qt::Key_F9)},
    };
    for (const auto &[item, key] : shown) {
        QVERIFY(item);
        QCOMPARE(item->shortcut(), key);
        _chart->calls.clear();
        _orders.clear();
        // Watches the menu item itself, so the key has to run the item's action and not a separate
        // path with the same effect.
        QSignalSpy ran(item, &QAction::triggered);
        // Presses the first combination of the sequence the menu displays, so what is shown and
        // what acts cannot drift apart.
        _press(key[0].key(), key[0].keyboardModifiers());
        QCOMPARE(ran.count(), 1); // once: the toolkit does not run it a second time
    }
    // The remapped order key runs the same command as F9, under the item's first key.
    QSignalSpy ordered(menuItem(tools, "new_order"), &QAction::triggered);
    _press(Qt::Key_Q);
    QCOMPARE(ordered.count(), 1);
    // The first entry is from F9 in the last pass of the loop, the second from Q. Neither names a
    // side.
    QCOMPARE(_orders, (QStringList{"EURUSD/", "EURUSD/"}));
}

void TestAppShell::exitPillClearsTheTabsInRightToLeft()
{
    _start();
    // Set before entering full screen, so the pill is laid out mirrored from the start.
    _shell->setLayoutDirection(Qt::RightToLeft);
    _press(Qt::Key_F11);
    QVERIFY(_shell->isFullscreen());
    QToolButton *pill = nullptr;
    QTRY_VERIFY((pill = _shell->findChild<QToolButton *>("exitFullscreen")) && pill->isVisible());
    QWidget *window = _shell->window();
    // Mirrored, the pill belongs in the left half. Polled, because the layout may settle after the
    // pill first shows.
    QTRY_VERIFY(pill->mapTo(window, QPoint(0, 0)).x() < window->width() / 2);
    // Pill and tabs may have different parents, so both are mapped to the window before their
    // rectangles are compared.
    const QRect shown(pill->mapTo(window, QPoint(0, 0)), pill->size());
    // The pattern takes names that end in a number right after chartTabEntry, leaving out other
    // widgets with a similar name.
    const QList<QWidget *> tabs =
        _shell->findChildren<QWidget *>(QRegularExpression("^chartTabEntry\\d+$"));
    // Without a tab the loop would check nothing and the test would still pass.
    QVERIFY(!tabs.isEmpty());
    for (QWidget *tab : tabs) {
        const QRect at(tab->mapTo(window, QPoint(0, 0)), tab->size());
        QVERIFY2(!at.intersects(shown), qPrintable(tab->objectName()));
    }
    _press(Qt::Key_Escape);
    QVERIFY(!_shell->isFullscreen());
    _shell->setLayoutDirection(Qt::LeftToRight);
}

// Each row starts its own window with its own settings file. The results are compared at once, so
// a key has to act before _press returns.
void TestAppShell::keys()
{
    QFETCH(QByteArray, settings);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QStringList, chart);
    QFETCH(QStringList, orders);
    _start(settings);
    _press(key, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(_chart->calls, chart);
    QCOMPARE(_orders, orders);
}

// The hotkey panel's list, read as the user reads it: each row's name and key. Every key pressed
// in the main window must do what its row names.
void TestAppShell::everyListedKeyDoesWhatItsRowNames()
{
    _start();
    QList<std::pair<QString, QString>> rows; // name, key
    {
        // Lives in a block of its own so that it is destroyed before any key is pressed. Otherwise
        // the focus could stay in the panel and _press would send the keys there.
        HotkeyPanel panel;
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // In a row's layout, item 0 is the name and item 1 the key.
        for (QWidget *row : panel.findChildren<QWidget *>(QStringLiteral("keyRow"))) {
            // A part is either a label or a button, and the cast at the end relies on that.
            // Another kind of widget would need its own branch.
            const auto text = [row](int index) {
                QWidget *part = row->layout()->itemAt(index)->widget();
                if (auto *label = qobject_cast<QLabel *>(part))
                    return label->text();
                return qobject_cast<QPushButton *>(part)->text();
            };
            // Rows the user cannot see make no promise and are skipped.
            if (row->isVisible())
                rows.append({text(0), text(1)});
        }
    }
    QVERIFY(!rows.isEmpty());

    // Stands for the terminal as the owner of the handler. The same address is needed to clear it
    // at the end.
    QObject terminal;
    QStringList closeAsked;
    const auto answerForTheTerminal = [&] {
        terminalCloseHook().set(&terminal,
                                [&closeAsked](QString symbol) -> QCoro::Task<CloseShortcutAnswer> {
                                    closeAsked << symbol;
                                    co_return CloseShortcutAnswer::Shown;
                                });
    };
    // What can be seen of the window after a key.
    const auto state = [this, &closeAsked] {
        // The order is fixed, since the actions below change entries by index: 5 is the chart, 6
        // the orders and 7 the close requests. A switch prints as 1 or 0.
        return QStringList{
            QStringLiteral("full screen %1").arg(_shell->isFullscreen()),
            QStringLiteral("market watch %1").arg(_shell->showMarketWatch()),
            QStringLiteral("navigator %1").arg(_shell->showNavigator()),
            QStringLiteral("terminal %1").arg(_shell->showTerminal()),
            QStringLiteral("data window %1").arg(bool(_dialog(QStringLiteral("dataWindowDialog")))),
            QStringLiteral("chart ") + _chart->calls.join(QLatin1Char(',')),
            QStringLiteral("orders ") + _orders.join(QLatin1Char(',')),
            QStringLiteral("close asked ") + closeAsked.join(QLatin1Char(','))};
    };
    // The change each named action makes to that state, by its name's key (or a period's own name).
    const QList<std::pair<QString, std::function<void(QStringList &)>>> actions = {
        {"order", [](QStringList &s) { s[6] = "orders EURUSD/"; }},
        {"new_order", [](QStringList &s) { s[6] = "orders EURUSD/"; }},
        {"buy", [](QStringList &s) { s[6] = "orders EURUSD/buy"; }},
        {"sell", [](QStringList &s) { s[6] = "orders EURUSD/sell"; }},
        {"fullscreen", [](QStringList &s) { s[0] = "full screen 1"; }},
        {"exit_fullscreen", [](QStringList &s) { s[0] = "full screen 0"; }},
        {"market_watch", [](QStringList &s) { s[1] = "market watch 0"; }},
        {"navigator", [](QStringList &s) { s[2] = "navigator 0"; }},
        {"terminal", [](QStringList &s) { s[3] = "terminal 0"; }},
        {"data_window", [](QStringList &s) { s[4] = "data window 1"; }},
        {"save", [](QStringList &s) { s[5] = "chart saveChart"; }},
        {"chart_grid", [](QStringList &s) { s[5] = "chart toggleGrid"; }},
        {"crosshair", [](QStringList &s) { s[5] = "chart toggleCrosshair"; }},
        {"zoom_in", [](QStringList &s) { s[5] = "chart zoomIn"; }},
        {"zoom_out", [](QStringList &s) { s[5] = "chart zoomOut"; }},
        {"hotkey_close_position", [](QStringList &s) { s[7] = "close asked EURUSD"; }},
    };
    const QString custom = QStringLiteral(" (") + _language->t("hotkey_custom") + QLatin1Char(')');
    for (const auto &[shownName, keyText] : rows) {
        // A remapped row carries the custom suffix after its name. Cutting it off lets the row
        // match the same action as before.
        const QString name =
            shownName.endsWith(custom) ? shownName.chopped(custom.size()) : shownName;
        // Stays empty if no action or period matches, and the check below then fails with the
        // row's name.
        std::function<void(QStringList &)> change;
        for (const auto &[key, effect] : actions)
            if (_language->t(key) == name)
                change = effect;
        if (periodCodes.contains(name))
            change = [name](QStringList &s) { s[5] = "chart switchPeriod:" + name; };
        QVERIFY2(change, qPrintable("\"" + shownName + "\" names nothing the window does"));
        // Takes the first combination of the key as written in the row, so a key text that cannot
        // be read is caught by the next check.
        const QKeyCombination combination =
            QKeySequence::fromString(keyText, QKeySequence::PortableText)[0];
        QVERIFY2(combination.key() != Qt::Key_unknown, qPrintable(keyText));

        // The full screen entered here is part of the snapshot below, so the expected change is
        // from 1 to 0.
        if (combination.key() == Qt::Key_Escape)
            _press(Qt::Key_F11); // Esc acts only in full screen
        answerForTheTerminal();  // over the panel's own, which every rebuild installs again
        _chart->calls.clear();
        _orders.clear();
        closeAsked.clear();
        // A snapshot with just the named entry changed. Anything else the key alters shows up as a
        // difference.
        QStringList expected = state();
        change(expected);
        _press(combination.key(), combination.keyboardModifiers());
        // Dialogs and the close request may take effect later, so the state gets up to two seconds
        // to match.
        QTRY_COMPARE_WITH_TIMEOUT(state(), expected, 2000);

        // Back to the normal window for the next row.
        if (auto *dataWindow = _dialog(QStringLiteral("dataWindowDialog"))) {
            dataWindow->reject();
            QTRY_VERIFY(!_dialog(QStringLiteral("dataWindowDialog")));
        }
        if (_shell->isFullscreen())
            _press(Qt::Key_F11);
        // The same key switches the panel back on. Left off, a later row that expects a panel to
        // go to 0 would start from the wrong state.
        if (!_shell->showMarketWatch() || !_shell->showNavigator() || !_shell->showTerminal())
            _press(combination.key(), combination.keyboardModifiers());
    }
    // The handler refers to closeAsked, a local of this test, so it must not stay installed after
    // the return.
    terminalCloseHook().clear(&terminal);
}

void TestAppShell::fixedKeysWorkInTextFields()
{
    _start();
    // Belongs to the market watch panel and is deleted along with it.
    auto *field = new QLineEdit(_shell->findChild<QWidget *>("marketWatch"));
    field->show();
    field->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), field);
    // In a text field plain letters and digits are text: the field gets "b1", with no order and no
    // change of period.
    QTest::keyClick(field, Qt::Key_B);
    QTest::keyClick(field, Qt::Key_1);
    QCOMPARE(field->text(), QStringLiteral("b1"));
    QVERIFY(_orders.isEmpty() && _chart->calls.isEmpty());
    // F9 and Ctrl+S type nothing, so they keep acting while the field has the focus.
    QTest::keyClick(field, Qt::Key_F9);
    QCOMPARE(_orders, QStringList{"EURUSD/"});
    QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(_chart->calls, QStringList{"saveChart"});
}

void TestAppShell::closeShortcutAsksTheTerminal()
{
    _start();
    // The shown terminal panel answers for itself: nobody is signed in, so nothing is open.
    QTRY_VERIFY(terminalCloseHook().holds(_shell->findChild<QWidget *>("terminalPanel")));
    _press(Qt::Key_C);
    QTRY_VERIFY(currentNotice(_shell));
    QCOMPARE(currentNotice(_shell)->text(), "EURUSD " + _language->t("no_position"));

    QTest::mouseClick(_shell->toolbar()->button("terminal"), Qt::LeftButton);
    QTRY_VERIFY(terminalCloseHook().isEmpty()); // the hidden panel has removed its handler
    _press(Qt::Key_C);
    // The earlier notice is still up when the key is pressed, so the test waits for the text to
    // change and not just for a notice.
    QTRY_COMPARE(currentNotice(_shell)->text(), _language->t("close_unavailable"));
    QTest::mouseClick(_shell->toolbar()->button("terminal"), Qt::LeftButton);

    QObject terminal;
    QStringList asked;
    // Takes the place of the panel's handler, so the answer None comes from here and the symbol
    // passed can be recorded.
    terminalCloseHook().set(&terminal,
                            [&asked](QString symbol) -> QCoro::Task<CloseShortcutAnswer> {
                                asked << symbol;
                                co_return CloseShortcutAnswer::None;
                            });
    _press(Qt::Key_C);
    QTRY_COMPARE(currentNotice(_shell)->text(), "EURUSD " + _language->t("no_position"));
    // Asked once, with the symbol of the active chart.
    QCOMPARE(asked, QStringList{"EURUSD"});
    // Removes the handler while the list it writes to still exists.
    terminalCloseHook().clear(&terminal);
}

void TestAppShell::loginItemOpensTheLoginDialog()
{
    _start();
    _shell->menuBar()->_handleMenuAction("account"); // signed out: the login dialog
    ModalDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = _dialog("loginDialog")));
    // The width tells this dialog from the one the navigator opens, which is 380 wide.
    QCOMPARE(dialog->width(), 400);
    QVERIFY(!dialog->closesOnOutsideClick());
    dialog->reject();
    QTRY_VERIFY(!_dialog("loginDialog"));
    // Had this opened a dialog, it would stand beside the one asked for next. The count of 1 below
    // rules that out without waiting for something that should not happen.
    _shell->menuBar()->_handleMenuAction("logout");  // signed out: nothing
    _shell->menuBar()->_handleMenuAction("account"); // a dialog asked for after it shows
    QTRY_VERIFY(_dialog("loginDialog"));
    QCOMPARE(_shell->findChildren<ModalDialog *>().size(), 1);
}

void TestAppShell::navigatorPlaceholderOpensTheLoginDialog()
{
    _start(); // signed out: the navigator offers a login in each account group
    auto *navigator = _shell->findChild<NavigatorPanel *>();
    QVERIFY(navigator);
    QWidget *row = navigator->findChild<QWidget *>(QStringLiteral("row_accounts_demo_empty"));
    QVERIFY(row);
    // Clicks inside the row at half its height, 40 pixels from the left.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, row->height() / 2));
    ModalDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = _dialog("loginDialog")));
    QCOMPARE(dialog->width(), 380);
    QCOMPARE(_shell->findChildren<ModalDialog *>().size(), 1);
}

void TestAppShell::toolbarPrintFailureIsReported()
{
    _start();
    QTest::mouseClick(_shell->toolbar()->button("print"), Qt::LeftButton);
    // Read without waiting, so the notice has to be up when the click returns.
    QCOMPARE(currentNotice(_shell)->text(), _language->t("export_failed_retry"));
    // With a path to return, the fake reports a finished export, and the notice has to change from
    // the failure to that path.
    _chart->exportPath = QStringLiteral("/tmp/x.png");
    _shell->menuBar()->_handleMenuAction("print");
    QCOMPARE(currentNotice(_shell)->text(), _language->t("chart_exported_to") + ": /tmp/x.png");
}

// Starts a full QApplication, which the widgets and the focus handling need.
QTEST_MAIN(TestAppShell)
#include "tst_app_shell.moc"
