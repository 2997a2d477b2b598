// The conditional-order tab and editor offscreen with real clicks: the signed-out tab, the pull
// from the service and its flag, the paced rebuilds of the engine's hook and whose hook it is,
// the editor's copy, its checks and the fields it locks for an order the service holds, the
// terminal panel making and disposing of the tab; against the service double through the main
// window's wiring, an order created, paused with the service refusing once, resumed and deleted.
#include "screens/conditional_order_wiring.h"
#include "services/automation/grid_engine.h"
#include "services/automation/trigger_engine.h"
#include "services/desktop/language_service.h"
#include "services/desktop/settings_service.h"
#include "ui/dialog_parts.h"
#include "ui/notice.h"
#include "widgets/automation/conditional_order_editor.h"
#include "widgets/automation/conditional_orders_tab.h"
#include "widgets/automation/symbol_picker.h"
#include "widgets/terminal/terminal_panel.h"
#include "widgets/terminal/terminal_parts.h"

#include "double_session.h"
#include "fake_shell.h"
#include "look_scope.h"
#include "test_env.h"
#include "top_level.h"
#include "view_shot.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// The paths written out in the tests below spell this id as users/1001, so a change here has to be
// made in those strings too.
constexpr qint64 trader = 1001;
// Names the route with its placeholders rather than one path, so a fault can be set on it without
// putting the order's id into the path.
const char *const orderRoute = "/api/v1/demo/users/{userId}/conditional-orders/{orderId}";

// Leaves the kind, side and direction at the defaults of ConditionalOrder, which the rows test
// reads as a buy once the bid is at or above the target. It sets no cloud id either, so the order
// counts as one the service does not hold until a test adds one.
ConditionalOrder priceOrder(const QString &id, qint64 created, TriggerStatus status)
{
    ConditionalOrder order;
    order.id = id;
    order.symbol = QStringLiteral("XAUUSD");
    order.target = 2000;
    order.lots = 0.05;
    order.status = status;
    order.createdEpoch = created;
    return order;
}

// True once the events posted before the call were delivered: a call queued now runs after them
// (the tab's pull after its first frame, for one).
bool postedEventsDelivered()
{
    // Shared with the queued call, because that call can still run after the wait has timed out
    // and this function has returned.
    auto ran = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        qApp, [ran] { *ran = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([ran] { return *ran; });
}

// Replaces the whole text of a field with real key presses, so the field's own input handling
// takes part. A missing field fails the test, but the check returns only from this helper and the
// calling test runs on.
void type(QWidget *dialog, const char *name, const QString &text)
{
    auto *edit = dialog->findChild<QLineEdit *>(name);
    QVERIFY2(edit, name);
    edit->selectAll();
    QTest::keyClicks(edit, text);
    // An empty text gives no key to press, so the selection made above would stay in the field;
    // Backspace removes it.
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
}

} // namespace

// The service double, the language and the token are made once and serve the whole run, while the
// session, engine and window are new for each test. A test therefore starts from no orders, no
// login and no recorded requests, and must itself put back what it changes in the shared part,
// such as the locale. Most tests sign in or stay signed out, make a tab with _tab(), click in it,
// then compare the engine's orders with the requests the double recorded.
class TestConditionalViews : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void signedOutShowsEmptyAndHint();
    void pullRunsOnceAtATimeAndOnlySignedIn();
    void signedOutActionsStayLocal();
    void burstOfChangesRebuildsTwice();
    void hookBelongsToTheNewestTab();
    void rowsTellTheOrderInTheLanguage_data();
    void rowsTellTheOrderInTheLanguage();
    void editorCopyKeepsItsFieldsAndDoneStaysDone();
    void editorLocksWhatTheServiceWouldNotLearn();
    void editorRefusesWithANotice();
    void editorArrowsReadInEitherLook_data();
    void editorArrowsReadInEitherLook();
    void panelMakesTheTabOnlyWhileSelected();
    void ordersCreatedPausedAndDeletedOnTheService();

private:
    ConditionalOrdersTab *_tab();
    void _signIn();
    QStringList _paths();
    ConditionalOrderEditor *_editor();

    // Members are destroyed from last to first, so the window and its tabs go before the engine
    // and session they were given. Keep that order when adding one.
    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<ServiceDouble> _double;
    std::unique_ptr<LanguageService> _language;
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<FakeSession> _session;
    // Stores its orders in the test's temporary directory and is separate from
    // TriggerEngine::instance(), which the panel test looks at.
    std::unique_ptr<TriggerEngine> _engine;
    std::unique_ptr<QWidget> _window;
    QString _token;
};

// Fills the members that last for the whole run. If it fails, Qt Test runs none of the test
// functions, so they need not check these pointers.
void TestConditionalViews::initTestCase()
{
    QVERIFY(startDoubleBench(_appData, _double, _language, _token));
}

// Wipes what the previous test left in the double: its trading state, any fault not yet used up
// and the list of requests. Without the last, the checks that nothing was asked could fail on an
// earlier test's calls.
void TestConditionalViews::init()
{
    QVERIFY(!_double->control("POST", QStringLiteral("/_double/trading/reset")).is_discarded());
    QVERIFY(_double->clearFaults());
    QVERIFY(_double->clearRequests());
    _dir = std::make_unique<QTemporaryDir>();
    _session = std::make_unique<FakeSession>();
    _engine = std::make_unique<TriggerEngine>(_dir->filePath("conditional_orders.json"));
    _window = std::make_unique<QWidget>();
    _window->resize(900, 360);
    _window->show();
    // The tabs are children of this window, so isVisible() is true for them, and clicks reach them
    // as they would a user's, only once it is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
}

// Runs after a failed test too, when an editor may still be open. The order matters: dialogs are
// closed, deletions put off to the event loop are carried out, then the window goes with its tabs,
// and only then the engine, whose change hook a tab clears as it is destroyed.
void TestConditionalViews::cleanup()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog *>(widget) && widget->isVisible())
            widget->close();
    // Objects given to deleteLater() wait for the event loop, which may not turn again before the
    // engine and session are gone; this deletes them now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    _window.reset();
    _engine.reset();
    _session.reset();
}

// The window owns the tab, so a test need not delete it. It is given the test's own engine, and it
// takes the window's size because no layout would set one.
ConditionalOrdersTab *TestConditionalViews::_tab()
{
    auto *tab =
        new ConditionalOrdersTab(QStringLiteral("XAUUSD"), *_session, _engine.get(), _window.get());
    tab->resize(_window->size());
    tab->show();
    return tab;
}

// Sets two separate things: the session's login, without which the service is not asked, and the
// engine's account number, which settles whose orders are shown. A test for the state between them
// sets only the second.
void TestConditionalViews::_signIn()
{
    _session->setSignedIn(trader, QStringLiteral("D-1001"), true, _token);
    _engine->accountNumber = QStringLiteral("D-1001");
}

// Gives each recorded request as "METHOD path", for example "GET
// /api/v1/demo/users/1001/conditional-orders". On the result, filter() matches part of an entry,
// so that example finds the history path below it as well, while contains() needs the whole entry.
QStringList TestConditionalViews::_paths()
{
    QStringList paths;
    for (const Json &request : _double->requests())
        paths << JsonText::textOf(request.value("method", Json())) + QLatin1Char(' ') +
                     JsonText::textOf(request.value("path", Json()));
    return paths;
}

// Waits for the editor to show and returns null if it does not, so callers check the pointer
// before using it.
ConditionalOrderEditor *TestConditionalViews::_editor()
{
    ConditionalOrderEditor *editor = nullptr;
    // QTRY_VERIFY leaves by a plain return when it fails, which does not compile in a function
    // that returns a pointer; the lambda gives it a void function to leave.
    [&] {
        QTRY_VERIFY((editor = shownTopLevel<ConditionalOrderEditor>("conditionalOrderEditor")));
    }();
    return editor;
}

// ---- Tab ----

void TestConditionalViews::signedOutShowsEmptyAndHint()
{
    _engine->upsert(priceOrder("co1", 100, TriggerStatus::armed)); // another account's, unseen
    _engine->accountNumber.reset();
    ConditionalOrdersTab *tab = _tab();
    QVERIFY(tab->findChild<QLabel *>("coEmpty")->isVisible());
    QVERIFY(tab->findChild<QLabel *>("coLoginHint")->isVisible());
    QCOMPARE(tab->findChild<QLabel *>("coDailyFired")->text(), QStringLiteral("Placed today: 0"));
    QTest::mouseClick(tab->findChild<QPushButton *>("coAdd"), Qt::LeftButton);
    QVERIFY(currentNotice(tab));
    QCOMPARE(currentNotice(tab)->text(), LanguageService::tt("co_login_hint"));
    QCOMPARE(currentNotice(tab)->property("seconds").toInt(), 2);
    // An editor opened by a queued call would not be on screen yet, so checking at once would pass
    // too early.
    QVERIFY(postedEventsDelivered());
    QVERIFY(!shownTopLevel<ConditionalOrderEditor>("conditionalOrderEditor"));

    // A login change rebuilds the tab.
    const int before = tab->rebuildCount();
    _session->setSignedIn(trader, QStringLiteral("D-1001"), true, _token);
    // Compared without waiting: the rebuild happens inside setSignedIn(), and exactly once.
    QCOMPARE(tab->rebuildCount(), before + 1);
    QVERIFY(!tab->findChild<QLabel *>("coLoginHint")->isVisible());
}

void TestConditionalViews::pullRunsOnceAtATimeAndOnlySignedIn()
{
    ConditionalOrderWiring wiring(_window.get(), *_session, *_language, _engine.get());
    wiring.wire();
    ConditionalOrdersTab *tab = _tab();
    // Signed out, the pull still runs to its end and leaves the flag down; the empty request list
    // below shows that it asked nothing.
    QVERIFY(finishes(tab->_pullFromCloud(), 5000));
    QVERIFY(!tab->syncing());
    QVERIFY(postedEventsDelivered()); // the pull after the first frame ran
    QTRY_VERIFY(!tab->syncing());     // and ended, with whatever it asked answered
    QVERIFY(_paths().filter("conditional-orders").isEmpty());

    _signIn();
    // Holds back the body of the first GET for 600 ms, which keeps the first pull running while
    // the second one is called.
    QVERIFY(_double->setFault("/api/v1/demo/users/{userId}/conditional-orders", "slow_body",
                              {{"delay_ms", 600}, {"count", 1}, {"method", "GET"}}));
    _double->clearRequests();
    auto first = tab->_pullFromCloud();
    QVERIFY(tab->syncing());
    // The limit of 100 ms is well under the 600 ms delay, so the second call must have returned by
    // itself and not by waiting for the first.
    QVERIFY(finishes(tab->_pullFromCloud(), 100)); // nothing while the first one runs
    QVERIFY(finishes(std::move(first), 10000));
    QVERIFY(!tab->syncing());
    // One pull asks for the list and for the history. Both paths contain the filter's text, so the
    // two requests count as 2 here and the history alone as 1 below; had the second call asked as
    // well, the counts would be higher.
    QCOMPARE(_paths().filter("GET /api/v1/demo/users/1001/conditional-orders").size(), 2);
    QCOMPARE(_paths().filter("conditional-orders/history").size(), 1);
}

void TestConditionalViews::signedOutActionsStayLocal()
{
    ConditionalOrderWiring wiring(_window.get(), *_session, *_language, _engine.get());
    wiring.wire();
    // The engine still shows the account's orders, but nobody is signed in: the actions change
    // them here and ask the service nothing, even for an order the service holds.
    _engine->accountNumber = QStringLiteral("D-1001");
    // Starts as fired so that its row offers the reset; from there the clicks lead through armed
    // and paused to deleted. The cloud id makes it an order that a signed-in user's action would
    // take to the service.
    ConditionalOrder held = priceOrder(QStringLiteral("co1"), 100, TriggerStatus::fired);
    held.cloudId = QStringLiteral("c-1");
    _engine->upsert(held);
    ConditionalOrdersTab *tab = _tab();
    QTRY_VERIFY(tab->row("co1"));
    QVERIFY(_double->clearRequests());
    QSignalSpy finished(tab, &ConditionalOrdersTab::actionFinished);
    QTest::mouseClick(tab->row("co1")->findChild<QToolButton *>("coReset"), Qt::LeftButton);
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(_engine->find("co1")->status, TriggerStatus::armed);
    // Each change sets off a rebuild of the rows, so the row is looked up again before each click
    // and no pointer to it is kept.
    QTRY_VERIFY(tab->row("co1"));
    QTest::mouseClick(tab->row("co1")->findChild<QToolButton *>("coPause"), Qt::LeftButton);
    QTRY_COMPARE(finished.size(), 2);
    QCOMPARE(_engine->find("co1")->status, TriggerStatus::paused);
    QTRY_VERIFY(tab->row("co1"));
    QTest::mouseClick(tab->row("co1")->findChild<QToolButton *>("coDelete"), Qt::LeftButton);
    QTRY_COMPARE(finished.size(), 3); // after the answer of any call the action made
    QVERIFY(!_engine->find("co1"));
    QTRY_VERIFY(!tab->syncing()); // the pull after the first frame ended too
    // Checked only after the third actionFinished and the end of the pull, so a late request
    // cannot slip past it.
    QVERIFY(_paths().filter("conditional-orders").isEmpty());
}

// The first change rebuilds the tab at once, with only co0 in the engine. The changes for co1 and
// co2 fall within the pacer's gap and share one rebuild at its end. From a count of n, three
// changes thus lead to n + 1 right away and n + 2 after the gap.
void TestConditionalViews::burstOfChangesRebuildsTwice()
{
    _signIn();
    ConditionalOrdersTab *tab = _tab();
    // That pull may rebuild the tab as well, so it has to be out of the way before the count is
    // taken.
    QVERIFY(postedEventsDelivered()); // the pull after the first frame
    const int before = tab->rebuildCount();
    for (int i = 0; i < 3; ++i)
        _engine->upsert(priceOrder(QStringLiteral("co%1").arg(i), 100 + i, TriggerStatus::armed));
    QCOMPARE(tab->rebuildCount(), before + 1);
    QVERIFY(!tab->row("co2")); // the first rebuild came before the last change
    QTRY_COMPARE(tab->rebuildCount(), before + 2);
    QVERIFY(tab->row("co2")); // the trailing one shows it
    // Nothing marks the end of the pacing but time: no third rebuild within two gaps.
    QSignalSpy rebuilt(tab, &ConditionalOrdersTab::rebuilt);
    // wait() returns false when the signal does not come in time, which is the result wanted here.
    // It costs the full two gaps on each good run.
    QVERIFY(!rebuilt.wait(2 * int(RefreshPacer::gapMs)));
    QCOMPARE(tab->rebuildCount(), before + 2);
}

// The engine has a single onChanged hook, and a newer tab puts its own in place of the older
// one's. A tab being destroyed may therefore clear the hook only while it is still its own.
void TestConditionalViews::hookBelongsToTheNewestTab()
{
    _signIn();
    ConditionalOrdersTab *first = _tab();
    ConditionalOrdersTab *second = _tab();
    QVERIFY(postedEventsDelivered()); // their pulls after the first frame
    delete first;                     // the newer tab's hook stays
    QVERIFY(_engine->onChanged);
    const int before = second->rebuildCount();
    _engine->upsert(priceOrder("co1", 100, TriggerStatus::armed));
    // The rebuild comes directly out of upsert(), which shows that the hook left standing is the
    // second tab's.
    QCOMPARE(second->rebuildCount(), before + 1);
    delete second;
    // Left in place, the hook would call into the deleted tab at the next change.
    QVERIFY(!_engine->onChanged);
}

void TestConditionalViews::rowsTellTheOrderInTheLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("zh_CN") << QStringLiteral("zh_CN");
    QTest::newRow("ar") << QStringLiteral("ar");
}

void TestConditionalViews::rowsTellTheOrderInTheLanguage()
{
    QFETCH(QString, language);
    _language->setLocale(language);
    const bool rightToLeft = _language->isRTL();
    qApp->setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    // A failed comparison returns from the test early, and the locale and layout direction are
    // shared by the whole run; the guard restores them on that way out too.
    const auto restore = qScopeGuard([this] {
        qApp->setLayoutDirection(Qt::LeftToRight);
        _language->setLocale(QStringLiteral("en"));
    });
    _signIn();
    ConditionalOrder price = priceOrder(QStringLiteral("co1"), 100, TriggerStatus::armed);
    ConditionalOrder average = priceOrder(QStringLiteral("co2"), 101, TriggerStatus::armed);
    average.kind = TriggerKind::indicatorCross;
    average.side = QStringLiteral("sell");
    ConditionalOrder daily = priceOrder(QStringLiteral("co3"), 102, TriggerStatus::armed);
    daily.kind = TriggerKind::timeAt;
    daily.dailyHHmm = QStringLiteral("09:30");
    ConditionalOrder once = priceOrder(QStringLiteral("co4"), 103, TriggerStatus::armed);
    once.kind = TriggerKind::timeAt;
    once.onceAtEpoch = 1900000000;
    // Stored before the tab is made, so they are there for its first build and no paced rebuild is
    // involved.
    for (const ConditionalOrder &order : {price, average, daily, once})
        _engine->upsert(order);
    ConditionalOrdersTab *tab = _tab();
    QTRY_VERIFY(tab->row("co4"));
    // Takes out Unicode format characters, such as the invisible marks that steer text direction,
    // so the comparison covers only what a reader sees.
    const auto shown = [tab](const char *id) {
        return tab->row(QString::fromLatin1(id))
            ->findChild<QLabel *>("coLabel")
            ->text()
            .remove(QRegularExpression(QStringLiteral("\\p{Cf}")));
    };
    const auto tt = [](const char *key) { return LanguageService::tt(QString::fromLatin1(key)); };
    // Right to left, the arrow points the way the line reads.
    const QString arrow = rightToLeft ? QStringLiteral(" ← ") : QStringLiteral(" → ");
    // The target of 2000 is written with two decimals for this symbol. The words come from the
    // language service, so the same lines serve both languages.
    QCOMPARE(shown("co1"), "XAUUSD " + tt("bid") + ">=2000.00" + arrow + tt("buy"));
    // Nothing above sets the periods or the direction: 5, 20 and upwards are the order's defaults.
    QCOMPARE(shown("co2"), "XAUUSD MA5↑ MA20" + arrow + tt("sell"));
    QCOMPARE(shown("co3"), tt("co_time_daily") + " 09:30" + arrow + tt("buy") + " XAUUSD");
    // The label leaves out the moment set in onceAtEpoch, so the comparison does not depend on the
    // time zone.
    QCOMPARE(shown("co4"), tt("co_time_once") + arrow + tt("buy") + " XAUUSD");
}

// ---- Editor ----

void TestConditionalViews::editorCopyKeepsItsFieldsAndDoneStaysDone()
{
    _signIn();
    ConditionalOrder done = priceOrder("co1", 100, TriggerStatus::done);
    done.symbol = QStringLiteral("FOOBAR"); // not in the table
    done.note = QStringLiteral("keep");
    // The editor must carry the time of firing through its copy; a save that built a new order
    // from the visible fields would lose it.
    done.firedEpoch = 1700000000;
    done.limitPrice = 1999;
    done.orderType = QStringLiteral("limit");
    _engine->upsert(done);
    ConditionalOrdersTab *tab = _tab();
    QTest::mouseClick(tab->row("co1")->findChild<QToolButton *>("coEdit"), Qt::LeftButton);
    ConditionalOrderEditor *editor = _editor();
    QVERIFY(editor);
    // An unknown symbol leaves the box with nothing selected. Saving must not take that for a
    // choice, and the check for FOOBAR further down shows that the old symbol is kept.
    QCOMPARE(editor->findChild<QComboBox *>("coSymbol")->currentIndex(), -1);
    QCOMPARE(editor->findChild<QLineEdit *>("coTarget")->text(), QStringLiteral("2000.0"));
    QCOMPARE(editor->findChild<QLineEdit *>("coLimitPrice")->text(), QStringLiteral("1999.0"));
    QCOMPARE(editor->findChild<QPushButton *>("coSave")->text(), LanguageService::tt("save"));
    type(editor, "coLots", QStringLiteral("0.2"));
    QCOMPARE(_engine->find("co1")->lots, 0.05); // the stored order waits for the answer
    saveShot(editor, QStringLiteral("conditional_editor"), true);
    QTest::mouseClick(editor->findChild<QPushButton *>("coSave"), Qt::LeftButton);
    QTRY_COMPARE(_engine->find("co1")->lots, 0.2);
    // The row shows the lots as the trade tab and the journal write them.
    QTRY_VERIFY(tab->row("co1") && tab->row("co1")
                                       ->findChild<QLabel *>("coDetail")
                                       ->text()
                                       .contains(QStringLiteral(" · 0.20")));
    // Copied out of the engine, so the checks below all look at the same state.
    const ConditionalOrder saved = *_engine->find("co1");
    QCOMPARE(saved.status, TriggerStatus::done);
    QCOMPARE(saved.symbol, QStringLiteral("FOOBAR"));
    QCOMPARE(saved.note, QStringLiteral("keep"));
    QCOMPARE(saved.firedEpoch, std::optional<qint64>(1700000000));
    QCOMPARE(saved.limitPrice, std::optional(1999.0));
    QVERIFY(_paths().filter("PUT").isEmpty()); // no cloud id: nothing to tell the service

    // Reset arms it again.
    QTRY_VERIFY(tab->row("co1"));
    QTest::mouseClick(tab->row("co1")->findChild<QToolButton *>("coReset"), Qt::LeftButton);
    QTRY_COMPARE(_engine->find("co1")->status, TriggerStatus::armed);
    // Arming again also clears the time of firing, which the save before had kept.
    QCOMPARE(_engine->find("co1")->firedEpoch, std::nullopt);
}

// Makes the editor directly, without a tab, so neither a pull nor a stored order plays a part.
// With a cloud id, the fields in the first list are locked and a note is shown, while target,
// lots, stops and note stay open to change.
void TestConditionalViews::editorLocksWhatTheServiceWouldNotLearn()
{
    ConditionalOrder held = priceOrder("cloud_7", 100, TriggerStatus::armed);
    held.cloudId = QStringLiteral("7");
    auto answer = std::make_shared<std::optional<ConditionalOrder>>();
    auto *editor =
        new ConditionalOrderEditor(_window.get(), QStringLiteral("XAUUSD"), held, answer);
    editor->present();
    QTRY_VERIFY(editor->isVisible());
    QVERIFY(editor->locked());
    QVERIFY(editor->findChild<QLabel *>("coLockedNote"));
    for (const char *name :
         {"coKind_priceCross", "coKind_timeAt", "coSymbol", "coSide", "coDirection", "coExec"})
        QVERIFY2(!editor->findChild<QWidget *>(name)->isEnabled(), name);
    for (const char *name : {"coTarget", "coLots", "coSl", "coTp", "coNote"})
        QVERIFY2(editor->findChild<QWidget *>(name)->isEnabled(), name);
    saveShot(editor, QStringLiteral("conditional_editor_locked"), true);
    editor->reject();

    // Without an order to edit, the editor is for a new one: nothing is held by the service yet,
    // so no field is locked.
    auto fresh =
        new ConditionalOrderEditor(_window.get(), QStringLiteral("XAUUSD"), std::nullopt, answer);
    QVERIFY(!fresh->locked());
    QVERIFY(!fresh->findChild<QLabel *>("coLockedNote"));
    QVERIFY(fresh->findChild<QWidget *>("coSymbol")->isEnabled());
    // It was never presented, so nothing closes it; deleting it here keeps it from staying with
    // the window until cleanup.
    delete fresh;
}

void TestConditionalViews::editorRefusesWithANotice()
{
    _signIn();
    ConditionalOrdersTab *tab = _tab();
    QTest::mouseClick(tab->findChild<QPushButton *>("coAdd"), Qt::LeftButton);
    ConditionalOrderEditor *editor = _editor();
    QVERIFY(editor);
    // A new order starts with the symbol the tab was made for.
    QCOMPARE(editor->findChild<QComboBox *>("coSymbol")->currentData(Qt::UserRole).toString(),
             QStringLiteral("XAUUSD"));
    type(editor, "coLots", QString());
    QTest::mouseClick(editor->findChild<QPushButton *>("coSave"), Qt::LeftButton);
    QVERIFY(currentNotice(editor));
    QCOMPARE(currentNotice(editor)->text(), LanguageService::tt("co_err_lots"));
    QVERIFY(editor->isVisible());

    // The moving-average kind shows its own fields at once.
    QTest::mouseClick(editor->findChild<QPushButton *>("coKind_indicatorCross"), Qt::LeftButton);
    QTRY_VERIFY(editor->findChild<QLineEdit *>("coFast"));
    // The lots left empty above would be refused again before the averages came into question, so
    // they are filled in first.
    type(editor, "coLots", QStringLiteral("0.05"));
    // Only the fast period is changed, and the slow one stays as the editor filled it; the pair is
    // then refused with its own notice.
    type(editor, "coFast", QStringLiteral("20"));
    QTest::mouseClick(editor->findChild<QPushButton *>("coSave"), Qt::LeftButton);
    QCOMPARE(currentNotice(editor)->text(), LanguageService::tt("co_err_ma"));
    saveShot(editor, QStringLiteral("conditional_editor_refused"), true);
    QTest::mouseClick(editor->findChild<QPushButton *>("coCancel"), Qt::LeftButton);
    QTRY_VERIFY(!shownTopLevel<ConditionalOrderEditor>("conditionalOrderEditor"));
    // Neither the two refused saves nor the cancel may leave an order behind.
    QVERIFY(_engine->orders().isEmpty());
}

void TestConditionalViews::editorArrowsReadInEitherLook_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << true;
    QTest::newRow("light") << false;
}

// Each drop-down's arrow is drawn in the grey of the labels on the field's own background, and
// nothing else is drawn where it stands: no raised button, dark in the light look.
void TestConditionalViews::editorArrowsReadInEitherLook()
{
    QFETCH(bool, dark);
    // Set before the tab and editor exist, so both are made in the look under test.
    const LookScope look(dark);
    _signIn();
    ConditionalOrdersTab *tab = _tab();
    QTest::mouseClick(tab->findChild<QPushButton *>("coAdd"), Qt::LeftButton);
    ConditionalOrderEditor *editor = _editor();
    QVERIFY(editor);
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    saveShot(editor, QStringLiteral("conditional_editor_") + (dark ? "dark" : "light"), true);
    const QColor field = DialogParts::fieldBackground();
    const QColor arrow = DialogParts::greyText();
    // How far `pixel` lies from the field towards the arrow's grey; none when it is neither
    // nor a blend of the two.
    const auto towardsArrow = [&](QColor pixel) -> std::optional<double> {
        // The green channel gives the share: 0 is the field, 1 the arrow. With made-up greens of
        // 30 and 130, a pixel of 80 gives 0.5, and its red and blue must then lie halfway between
        // their own ends too. The two greens must differ, or the division has no meaning.
        const double t = double(pixel.green() - field.green()) / (arrow.green() - field.green());
        for (const auto &[p, f, a] : {std::tuple{pixel.red(), field.red(), arrow.red()},
                                      std::tuple{pixel.green(), field.green(), arrow.green()},
                                      std::tuple{pixel.blue(), field.blue(), arrow.blue()}})
            if (std::abs(p - (f + t * (a - f))) > 8)
                return std::nullopt;
        // A colour on the same line but beyond either end, such as one clearly stronger than the
        // arrow's grey, is refused too; 0.05 leaves room for rounding.
        return t > -0.05 && t < 1.05 ? std::optional(t) : std::nullopt;
    };
    for (const char *name : {"coSymbol", "coSide", "coDirection", "coExec"}) {
        auto *box = editor->findChild<QComboBox *>(name);
        QVERIFY2(box, name);
        QStyleOptionComboBox option;
        // initFrom() takes the rectangle, state and direction from the box, which the style needs
        // to place the arrow; a combo box's own initStyleOption() is protected and cannot be
        // called from here.
        option.initFrom(box);
        // Inside the field's rounded border.
        const QRect place =
            box->style()
                ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, box)
                .intersected(box->rect().adjusted(3, 3, -3, -3));
        // Pixels are read at widget coordinates, which match those of the image as long as the
        // device pixel ratio is 1.
        const QImage shown = box->grab().toImage();
        // A box with no arrow at all would pass the pixel check with 0 everywhere, so the nearest
        // approach to the arrow's grey is kept and has to exceed 0.9.
        double strongest = 0;
        for (int y = place.top(); y <= place.bottom(); ++y)
            for (int x = place.left(); x <= place.right(); ++x) {
                const auto t = towardsArrow(shown.pixelColor(x, y));
                QVERIFY2(t, qPrintable(QStringLiteral("%1 at %2,%3: %4")
                                           .arg(QLatin1String(name))
                                           .arg(x)
                                           .arg(y)
                                           .arg(shown.pixelColor(x, y).name())));
                strongest = std::max(strongest, *t);
            }
        QVERIFY2(strongest > 0.9, name); // the arrow is there
    }
}

// Position 3 of the bar holds the conditional orders and 4 the grid orders. Each change of tab
// must delete the old page at once, which the checks show by not waiting.
void TestConditionalViews::panelMakesTheTabOnlyWhileSelected()
{
    _signIn();
    TerminalPanel panel(QStringLiteral("EURUSD"), *_session, *_language);
    panel.resize(900, 300);
    panel.show();
    QTest::mouseClick(panel.tabBar()->tabButton(3), Qt::LeftButton);
    auto *tab = panel.findChild<ConditionalOrdersTab *>();
    QVERIFY(tab);
    QCOMPARE(tab->symbol(), QStringLiteral("EURUSD"));
    // Turns null when the tab is deleted, where a plain pointer would dangle.
    QPointer<ConditionalOrdersTab> shown(tab);
    QTest::mouseClick(panel.tabBar()->tabButton(4), Qt::LeftButton);
    QVERIFY(!shown);
    QVERIFY(panel.findChild<QWidget *>("gridOrdersTab"));
    QTest::mouseClick(panel.tabBar()->tabButton(0), Qt::LeftButton);
    QVERIFY(!panel.findChild<QWidget *>("gridOrdersTab"));
    // Both engines here are shared instances that outlive the panel, so the pages must have taken
    // their handlers back when they were deselected.
    QVERIFY(GridEngine::instance().onCloudError.isEmpty());
    QVERIFY(!TriggerEngine::instance().onChanged);
}

// ---- Against the service ----

void TestConditionalViews::ordersCreatedPausedAndDeletedOnTheService()
{
    _signIn();
    ConditionalOrderWiring wiring(_window.get(), *_session, *_language, _engine.get());
    wiring.wire();
    _engine->accountNumber = QStringLiteral("D-1001");
    ConditionalOrdersTab *tab = _tab();
    QSignalSpy finished(tab, &ConditionalOrdersTab::actionFinished);

    QTest::mouseClick(tab->findChild<QPushButton *>("coAdd"), Qt::LeftButton);
    ConditionalOrderEditor *editor = _editor();
    QVERIFY(editor);
    type(editor, "coLots", QStringLiteral("0.05"));
    type(editor, "coTarget", QStringLiteral("99999"));
    QTest::mouseClick(editor->findChild<QPushButton *>("coSave"), Qt::LeftButton);
    // Waits for the next signal from now on. The answer arrives through the event loop, so it
    // cannot have come between the click and this line.
    QVERIFY(finished.wait(10000));
    QCOMPARE(_engine->orders().size(), 1);
    const ConditionalOrder created = _engine->orders().first();
    QVERIFY(created.id.startsWith(QLatin1String("co")));
    QCOMPARE(created.status, TriggerStatus::armed);
    // The cloud id comes with the service's answer, so finding it here shows that actionFinished
    // waits for that answer.
    QVERIFY(created.cloudId);
    QVERIFY(_paths().contains("POST /api/v1/demo/users/1001/conditional-orders"));

    // The service refuses the pause once: the order is paused here, and the refusal is shown.
    QVERIFY(_double->setFault(
        orderRoute, "status",
        {{"status", 400}, {"body", R"({"success":false,"error":"locked"})"}, {"count", 1}}));
    QTRY_VERIFY(tab->row(created.id));
    QTest::mouseClick(tab->row(created.id)->findChild<QToolButton *>("coPause"), Qt::LeftButton);
    QVERIFY(finished.wait(10000));
    QCOMPARE(_engine->find(created.id)->status, TriggerStatus::paused);
    QVERIFY(currentNotice(_window.get()));
    // The text joins the fixed wording with the "error" value from the body set in the fault
    // above.
    QCOMPARE(currentNotice(_window.get())->text(),
             QStringLiteral("The service refused the change: locked"));
    // The row is tested first because it can be missing for a moment while the tab rebuilds. The
    // mark in the row shows the refusal apart from the notice.
    QTRY_VERIFY(tab->row(created.id) && tab->row(created.id)->findChild<QLabel *>("coRefusal"));
    saveShot(tab, QStringLiteral("conditional_tab"));

    // Resumed, the service takes it; deleted, it goes here at once and there too.
    QTest::mouseClick(tab->row(created.id)->findChild<QToolButton *>("coResume"), Qt::LeftButton);
    // The fault was set for one request and the pause used it up, so this change gets through and
    // the mark disappears.
    QVERIFY(finished.wait(10000));
    QCOMPARE(_engine->find(created.id)->status, TriggerStatus::armed);
    QTRY_VERIFY(tab->row(created.id) && !tab->row(created.id)->findChild<QLabel *>("coRefusal"));
    QTest::mouseClick(tab->row(created.id)->findChild<QToolButton *>("coDelete"), Qt::LeftButton);
    // Checked before any wait: the order leaves the engine inside the click, ahead of the
    // service's answer.
    QVERIFY(!_engine->find(created.id));
    QVERIFY(finished.wait(10000));
    QVERIFY(
        _paths().contains("DELETE /api/v1/demo/users/1001/conditional-orders/" + *created.cloudId));
    // Asks the double directly with the user's token, so the proof does not rest on what the tab
    // or the engine believes.
    const Json list = _double->control(
        "GET", QStringLiteral("/api/v1/demo/users/1001/conditional-orders"), nullptr, _token);
    QVERIFY(list.contains("data") && list.at("data").empty());
    QTRY_VERIFY(tab->findChild<QLabel *>("coEmpty")->isVisible());
}

// Creates the QApplication that widgets need. The .moc file has to be included below because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestConditionalViews)
#include "tst_conditional_views.moc"
