// The alert, signal, follow-trade, news and announcement tabs of the terminal panel, clicked
// offscreen against the service double: alerts added, edited and deleted and handed to the alert
// checker, a failed reload that keeps them armed without firing again, sign-out clearing what was
// the previous login's, the subscribe answers, a stream event reloading the follow trades and a
// burst of them reloading once more, not once each, service texts too long for a line cut
// without pushing a card's buttons out of view, the close of a follow trade, notices that follow a
// change of language, news in two languages shown as plain text, and the 60 s reload.
#include "base/app_globals.h"
#include "base/line_text.h"
#include "json_compare.h"
#include "services/account/alert_checker.h"
#include "services/account/ws_service.h"
#include "services/desktop/language_service.h"
#include "services/desktop/theme_service.h"
#include "services/session/trading_services.h"
#include "services/trade/trade_api_service.h"
#include "ui/notice.h"
#include "widgets/market/order_dialog.h"
#include "widgets/terminal/lists/alert_dialog.h"
#include "widgets/terminal/lists/alert_tab.h"
#include "widgets/terminal/lists/coalesced_load.h"
#include "widgets/terminal/lists/follow_tab.h"
#include "widgets/terminal/lists/list_parts.h"
#include "widgets/terminal/lists/news_tab.h"
#include "widgets/terminal/lists/signal_records.h"
#include "widgets/terminal/lists/signal_tab.h"
#include "widgets/terminal/terminal_panel.h"
#include "widgets/terminal/terminal_parts.h"

#include "double_session.h"
#include "fake_shell.h"
#include "journal_lines.h"
#include "painted_texts.h"
#include "queued_calls.h"
#include "request_lines.h"
#include "test_env.h"
#include "trade_api_fixture.h"
#include "view_shot.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

// Drives a real TerminalPanel with mouse clicks and key presses and compares what its widgets hold
// with what the service double was told to answer and what it logged. The double, the session, the
// language service and the AlertChecker singleton outlive a test, so init puts them back to a
// known start and cleanup lets go of what a test left behind. A test first prepares faults or
// saved state at the double, then opens a panel through _panel or _followingPanel, and waits with
// the QTRY macros because answers arrive through the event loop. Faults meant for a later step are
// set after the first load, so order within a test matters. The data tables carry Json columns,
// hence the metatype.
Q_DECLARE_METATYPE(Json)

namespace {

// The login used at each sign-in. The check after deleting an alert spells the same number out in
// its path, /api/v1/users/1001/price-alerts, so the two have to change together.
constexpr qint64 trader = 1001;

// A login store whose stream is the real client, connected to the double.
class StreamedSession : public FakeSession {
public:
    // Public so that tests can connect and disconnect it themselves. It lives as long as the test
    // object, not as long as one panel, which is why cleanup disconnects it.
    WsService ws;
    // Registers the handler on the same client the tests connect, so an event pushed through the
    // double's control route reaches the panel's own handlers by way of a real connection.
    std::function<void()> onStreamEvent(const QString &type,
                                        std::function<void(const Json &)> handler) override
    {
        return ws.on(type, std::move(handler));
    }
};

// Finds a descendant at whatever depth by its object name. A null parent gives null rather than a
// crash, so a lookup in a row that is not there can be tested like one that found nothing. With T
// as QWidget the name alone decides, whatever the widget's class.
template <typename T> T *child(QWidget *parent, const QString &name)
{
    return parent ? parent->findChild<T *>(name) : nullptr;
}

// Counts logged requests by exact path, whatever their method. An entry without a path reads as an
// empty string and so matches none of the paths asked for here.
int requestsTo(const Json &requests, const QString &path)
{
    int count = 0;
    for (const Json &entry : requests)
        if (JsonText::fromStd(entry.value("path", "")) == path)
            ++count;
    return count;
}

} // namespace

// QtTest runs the private slots in the order they are declared, and a slot named with _data fills
// the rows for the slot it is named after. init and cleanup run around each row, not once around
// the whole table.
class TstTerminalLists : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void alertsAddEditDeleteAndFailedReload();
    void signOutClearsTheLoginsLists();
    void subscribeAnswers_data();
    void subscribeAnswers();
    void orderFromASellSignal();
    void signalsLoadedOutOfSightShowWhenTheTabOpens();
    void longServiceTextsAreCutInCardsAndNotices();
    void longServiceTextsLeaveTheCardsButtonsInView_data();
    void longServiceTextsLeaveTheCardsButtonsInView();
    void streamEventReloadsFollowTrades();
    void streamBurstLoadsOnceMore_data();
    void streamBurstLoadsOnceMore();
    void streamEventsOneByOneLoadOncePerWindow();
    void longBlockedDetailIsCutBeforeTheJournalKeepsIt();
    void followTradeCloseAsksAndLogs();
    void cardWordsAreTheLanguages();
    void noticesFollowALanguageChange_data();
    void noticesFollowALanguageChange();
    void newsInTwoLanguagesAsPlainText();
    void feedTickReloadsOnlyEmptyLists();

private:
    std::unique_ptr<TerminalPanel> _panel(int tab);
    std::unique_ptr<TerminalPanel> _followingPanel();
    // The route is the service's template, such as /api/v1/users/{userId}/price-alerts, not a
    // filled-in path. The options hold the status and, where the text matters, a body. Callers
    // check the result, since a fault that was not set would let the ordinary answer through and
    // test something else.
    bool _fault(const QString &route, const Json &options)
    {
        return _double->setFault(route, "status", options);
    }
    // One event down the stream.
    bool _push(const Json &event)
    {
        // An answer without a success field counts as a failed push, so a test stops here instead
        // of waiting for an event that was not sent.
        return _double->control("POST", "/_double/stream/push", event).value("success", false);
    }

    // Members are destroyed in reverse order, so the session with its stream client goes before
    // the language service and the double it talks to. Keep the session declared after them.
    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<ServiceDouble> _double;
    std::unique_ptr<LanguageService> _language;
    StreamedSession _session;
    QString _token;
};

// If this check fails, QtTest runs none of the tests, so they can take the double, the language
// service and the token as present. The session is handed to the shared services here, before the
// first panel is built.
void TstTerminalLists::initTestCase()
{
    QVERIFY(startDoubleBench(_appData, _double, _language, _token));
    TradingServices::useApplicationServices(_session);
}

void TstTerminalLists::init()
{
    // Faults are not cleared by cleanup, so one set by the previous test would still answer here.
    QVERIFY(_double->clearFaults());
    // Tests save alerts and subscriptions at the service and then expect exact counts, such as one
    // trade after one subscription. Those counts hold only from a fresh start.
    QVERIFY(_double->control("POST", "/_double/trading/reset").is_object());
    // Several tests end in Chinese or Arabic, and the texts compared later are read from the
    // current language.
    _language->setLocale(QStringLiteral("en"));
    _session.setSignedIn(trader, QStringLiteral("D-1001"), true, _token);
    // The checker is a singleton, so alerts of an earlier panel would otherwise still be armed in
    // the next test.
    AlertChecker::instance().syncAlerts(std::vector<Json>{});
}

// Runs after a failed test too. The panel is a local of the test and is gone by now, so the loop
// is for dialogs that are still open as windows of their own.
void TstTerminalLists::cleanup()
{
    // The alert test's handler holds a reference to a local list, which no longer exists once that
    // test has returned.
    AlertChecker::instance().onTriggered = nullptr;
    _session.ws.disconnect();
    for (QWidget *top : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog *>(top))
            top->close();
}

// Shown at a fixed size, so that checks of what is in view do not depend on the screen, and shown
// before the click, which needs a visible button. Index 2 is the alert tab, 5 the signal tab and 6
// the news tab. It returns without waiting for the loads, so callers wait for what they need. The
// caller owns the panel.
std::unique_ptr<TerminalPanel> TstTerminalLists::_panel(int tab)
{
    auto panel = std::make_unique<TerminalPanel>(QStringLiteral("EURUSD"), _session, *_language);
    panel->resize(1100, 300);
    panel->show();
    QTest::mouseClick(panel->tabBar()->tabButton(tab), Qt::LeftButton);
    return panel;
}

// The follows segment shown, the stream connected, an automatic subscription at the service, an
// empty request log, and the list's last load longer ago than its window, so that the next event
// loads at once; none when a step failed.
std::unique_ptr<TerminalPanel> TstTerminalLists::_followingPanel()
{
    auto panel = _panel(5);
    FollowTab *follow = panel->signalTab()->followTab();
    QTest::mouseClick(panel->signalTab()->segmentButton("follows"), Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return !follow->isLoading() && follow->message(); }))
        return nullptr;
    // Started when the first load has already ended, so the time measured is at most the real time
    // since that load. Once it exceeds the window, the window is over whether it counts from the
    // load's start or its end.
    QElapsedTimer sinceLoad;
    sinceLoad.start();
    _session.ws.connect(trader, _token);
    // Asks the double how many clients it counts instead of asking the client whether it is
    // connected, because it is the double that has to know whom to push to.
    if (!QTest::qWaitFor(
            [&] {
                return _double->control("GET", "/_double/stream/state")["data"].value("clients",
                                                                                      0) == 1;
            },
            10000))
        return nullptr;
    // The subscription is saved past the tab, so the list does not know of the new trade until an
    // event makes it load. The request log is emptied last, so that the counts the tests compare
    // leave out the requests of this preparation.
    if (!awaited(TradeApiService::instance().saveSignalSubscription(Json(12), _token,
                                                                    SignalPrefs{.autoTrade = true}))
             .value("success", false) ||
        !_double->clearRequests())
        return nullptr;
    if (!QTest::qWaitFor([&] { return sinceLoad.elapsed() > CoalescedLoad::window.count(); }))
        return nullptr;
    return panel;
}

// One alert goes through the whole test and each step starts from what the one before left:
// created at 1.5, changed to below 1.2, met by a quote of 1.1, kept through a failed reload and
// deleted at the end. Steps cannot be reordered on their own.
void TstTerminalLists::alertsAddEditDeleteAndFailedReload()
{
    QStringList fired;
    AlertChecker::instance().soundEnabled = [] { return false; };
    // Records the symbol of each alert that fires, so the length of the list is the number of
    // firings. The list is captured by reference, which cleanup has to undo.
    AlertChecker::instance().onTriggered = [&](const Json &entry, double) {
        fired << JsonText::fromStd(entry.value("symbol", ""));
    };
    auto panel = _panel(2);
    AlertTab *tab = panel->alertTab();
    QTRY_VERIFY(!tab->isLoading());
    QCOMPARE(tab->message(), _language->t("no_records"));
    QTRY_VERIFY(child<QLabel>(tab, "alertMessage")->isVisible()); // a layout shows new rows later
    QVERIFY(AlertChecker::instance().alerts().empty());

    // Add: a refused price first, then one the service takes.
    QTest::mouseClick(tab->addButton(), Qt::LeftButton);
    auto *dialog = child<AlertDialog>(panel.get(), "addAlertDialog");
    QTRY_VERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->symbolBox()->currentText(), QStringLiteral("EURUSD"));
    // A decimal comma is refused, not read as 1.5. The dialog stays open with its notice, so the
    // same field is cleared and used again below.
    QTest::keyClicks(dialog->priceField(), QStringLiteral("1,5"));
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    QTRY_VERIFY(currentNotice(dialog));
    QCOMPARE(currentNotice(dialog)->text(), _language->t("enter_valid_price"));
    dialog->priceField()->clear();
    // The blanks around the number are typed on purpose: the checker must end up with exactly 1.5.
    QTest::keyClicks(dialog->priceField(), QStringLiteral(" 1.5 "));
    saveShot(dialog, QStringLiteral("alert_add_dialog"), true);
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    QTRY_COMPARE(tab->alerts().size(), size_t(1));
    QCOMPARE(AlertChecker::instance().alerts().size(), size_t(1));
    // The checker's entry calls the price target, while the service's record in the tab's list
    // calls it target_price, so this also covers the translation between the two.
    QCOMPARE(AlertChecker::instance().alerts().at(0)["target"], Json(1.5));

    // Edit: the price field starts from the alert; the direction goes to below.
    QTest::mouseClick(child<QToolButton>(tab->list()->row(0), "alertEdit"), Qt::LeftButton);
    auto *edit = child<AlertDialog>(panel.get(), "editAlertDialog");
    QTRY_VERIFY(edit && edit->isVisible());
    QCOMPARE(edit->priceField()->text(), QStringLiteral("1.5"));
    edit->priceField()->selectAll();
    QTest::keyClicks(edit->priceField(), QStringLiteral("1.2"));
    edit->directionBox()->setCurrentIndex(1);
    // Setting the index from code emits no activated signal, since Qt sends that for a user's
    // choice only. It is emitted by hand so that whatever listens for a choice hears of it.
    emit edit->directionBox()->activated(1);
    QTest::mouseClick(edit->submitButton(), Qt::LeftButton);
    QTRY_COMPARE(tab->alerts().at(0).value("target_price", 0.0), 1.2);
    QCOMPARE(tab->alerts().at(0)["direction"], Json("below"));
    QCOMPARE(AlertChecker::instance().alerts().at(0)["direction"], Json("below"));

    // A met alert fires once; a failed reload keeps it armed as it was, so it does not fire again.
    AlertChecker::instance().onQuotes({{"EURUSD", 1.1}});
    QCOMPARE(fired, QStringList{"EURUSD"});
    QVERIFY(_fault("/api/v1/users/{userId}/price-alerts", {{"status", 500}}));
    QVERIFY(finishes(tab->_fetchAlerts()));
    QCOMPARE(tab->alerts().size(), size_t(1));
    QCOMPARE(tab->message(), _language->t("load_failed"));
    QVERIFY(tab->failureBanner()->isVisible());
    QCOMPARE(AlertChecker::instance().alerts().size(), size_t(1));
    saveShot(panel.get(), QStringLiteral("terminal_alerts_failed"));
    // 1.05 meets the alert as well, so a reload that had armed it afresh would add a second entry
    // to the list.
    AlertChecker::instance().onQuotes({{"EURUSD", 1.05}});
    QCOMPARE(fired.size(), 1);
    QVERIFY(_double->clearFaults());
    QVERIFY(finishes(tab->_fetchAlerts())); // the next good load clears the notice
    QVERIFY(!tab->failureBanner()->isVisible());
    QCOMPARE(fired.size(), 1);

    // Delete: at once, without a reload.
    QTest::mouseClick(child<QToolButton>(tab->list()->row(0), "alertDelete"), Qt::LeftButton);
    QTRY_VERIFY(tab->alerts().empty());
    // Asks the service itself, because a tab that merely emptied its own list would pass the check
    // above.
    QVERIFY(JsonText::dump(_double->control("GET", "/api/v1/users/1001/price-alerts", nullptr,
                                            _token)["data"]) == "[]");
}

// Prepares one alert and one followed trade for the login, signs out and in again, and checks
// which lists empty, which stay and which come back without a click.
void TstTerminalLists::signOutClearsTheLoginsLists()
{
    const TradeApiService &api = TradeApiService::instance();
    QVERIFY(awaited(api.createPriceAlert(trader, "XAUUSD", "above", _token, 3000))
                .value("success", false));
    QVERIFY(awaited(api.saveSignalSubscription(Json(13), _token, SignalPrefs{.autoTrade = true}))
                .value("success", false));
    auto panel = _panel(2);
    QTRY_COMPARE(panel->alertTab()->alerts().size(), size_t(1));
    FollowTab *follow = panel->signalTab()->followTab();
    // The alert tab is the one open, so the follow list is loaded by a direct call instead of
    // relying on its being shown.
    QVERIFY(finishes(follow->_fetchFollowTrades()));
    QCOMPARE(follow->trades().size(), size_t(1));
    QVERIFY(!follow->stats().empty());

    // The signals have to be in before the sign-out, or the later check that they stay would have
    // nothing to look at.
    QTRY_VERIFY(!panel->signalTab()->signalList().empty());
    _session.setSignedOut();
    // Compared without waiting: the lists must be empty by the time setSignedOut returns, so that
    // no frame can show the previous login's entries.
    QVERIFY(panel->alertTab()->alerts().empty());
    // The tab's own list being empty is not enough. Alerts left in the checker would go on firing
    // for someone who is signed out.
    QVERIFY(AlertChecker::instance().alerts().empty());
    QCOMPARE(panel->alertTab()->message(), _language->t("login_to_view"));
    QVERIFY(follow->trades().empty() && follow->stats().empty());
    QVERIFY(!panel->signalTab()->signalList().empty()); // public: they stay
    QTest::mouseClick(panel->alertTab()->addButton(), Qt::LeftButton);
    QTRY_VERIFY(currentNotice(panel.get()));
    QCOMPARE(currentNotice(panel.get())->text(), _language->t("login_first_to_alert"));

    // Nothing is clicked after this: the change of session alone has to bring both lists back and
    // arm the alert again.
    _session.setSignedIn(trader, QStringLiteral("D-1001"), true, _token);
    QTRY_COMPARE(panel->alertTab()->alerts().size(), size_t(1));
    QTRY_COMPARE(follow->trades().size(), size_t(1));
    QCOMPARE(AlertChecker::instance().alerts().size(), size_t(1));
}

void TstTerminalLists::subscribeAnswers_data()
{
    QTest::addColumn<bool>("subscribedBefore");
    QTest::addColumn<Json>("faults"); // route → status answered
    QTest::addColumn<bool>("flipped");
    QTest::newRow("subscribe") << false << Json::object() << true;
    // The second route is tried when the first answers 404, so both are made to fail. For
    // subscribing, two 404s are a failure and the card keeps its state.
    QTest::newRow("subscribe answered 404 twice")
        << false
        << Json{{"/api/v1/signal-subscriptions", 404}, {"/api/v1/signals/{signalId}/follow", 404}}
        << false;
    // Only the first route has a fault here. If a 400 led on to the second route as a 404 does,
    // that one could still succeed, so an unchanged card shows that a refusal is final.
    QTest::newRow("subscribe refused")
        << false << Json{{"/api/v1/signal-subscriptions", 400}} << false;
    QTest::newRow("unsubscribe") << true << Json::object() << true;
    // The same two answers as for subscribing, with the opposite outcome: a subscription the
    // service does not know is as good as ended, so the card flips and the notice reports success.
    QTest::newRow("unsubscribe answered 404 twice")
        << true
        << Json{{"/api/v1/signal-subscriptions/{providerId}", 404},
                {"/api/v1/signals/{signalId}/follow", 404}}
        << true;
}

void TstTerminalLists::subscribeAnswers()
{
    QFETCH(bool, subscribedBefore);
    QFETCH(Json, faults);
    QFETCH(bool, flipped);
    // Saved before the panel exists, so that its first load already brings the signal as
    // subscribed.
    if (subscribedBefore)
        QVERIFY(awaited(TradeApiService::instance().saveSignalSubscription(Json(11), _token))
                    .value("success", false));
    auto panel = _panel(5);
    SignalTab *tab = panel->signalTab();
    QTRY_COMPARE(tab->signalList().size(), size_t(3));
    const int last = 2; // signal 501 of provider 11
    QCOMPARE(SignalRecords::countsSubscribed(tab->signalList().at(size_t(last))), subscribedBefore);
    // Set after the signals have loaded, so the faults meet the click and not the loads the panel
    // makes at its start.
    for (const auto &[route, status] : faults.items())
        QVERIFY(_fault(JsonText::fromStd(route),
                       {{"status", status.get<int>()},
                        {"body", Json{{"success", false}, {"message", "refused here"}}}}));
    QWidget *card = tab->cards()->row(last);
    QTest::mouseClick(child<QPushButton>(card, "signalSubscribe"), Qt::LeftButton);
    QTRY_VERIFY(currentNotice(panel.get()));
    const QString notice = currentNotice(panel.get())->text();
    // Two booleans compared with != act as an exclusive or. Subscribed before and flipped gives
    // false; not subscribed and not flipped gives false too; not subscribed and flipped gives
    // true.
    QCOMPARE(SignalRecords::countsSubscribed(tab->signalList().at(size_t(last))),
             subscribedBefore != flipped);
    if (flipped)
        QCOMPARE(notice, _language->t(subscribedBefore ? "unsubscribed" : "subscribed") + ' ' +
                             "Steady Trend #501");
    else
        QCOMPARE(notice, _language->t("operation_failed") + ": refused here");
    if (QByteArray(QTest::currentDataTag()) == "subscribe")
        saveShot(panel.get(), QStringLiteral("terminal_signals"));
}

// Signal 9 is complete apart from its names, signal 10 has nothing but its id, so one page covers
// both the order dialog and the notices for what a card cannot do.
void TstTerminalLists::orderFromASellSignal()
{
    const Json page = Json::parse(R"({"success": true, "data": [{"id": 9, "provider_id": 4,
        "symbol": "GBPUSD", "side": "SELL", "entry_price": 1.27, "strength": 3,
        "reason": "<i>why</i>"}, {"id": 10}]})");
    QVERIFY(_fault("/api/v1/signals", {{"status", 200}, {"body", page}}));
    auto panel = _panel(5);
    SignalTab *tab = panel->signalTab();
    QTRY_COMPARE(tab->signalList().size(), size_t(2));
    QCOMPARE(child<QLabel>(tab->cards()->row(0), "signalNote")->text(),
             QStringLiteral("<i>why</i>"));
    // Left on automatic detection, a QLabel would take the tags for markup and show the word in
    // italics, while text() would still return the same string. The format therefore needs a check
    // of its own.
    QCOMPARE(child<QLabel>(tab->cards()->row(0), "signalNote")->textFormat(), Qt::PlainText);
    QTest::mouseClick(child<QPushButton>(tab->cards()->row(0), "signalOrder"), Qt::LeftButton);
    auto *dialog = child<OrderDialog>(panel.get(), "orderDialog");
    QTRY_VERIFY(dialog && dialog->isVisible());
    // The service sent SELL in capitals; the dialog works with the lower-case word.
    QCOMPARE(dialog->side(), QStringLiteral("sell"));
    QCOMPARE(dialog->symbol(), QStringLiteral("GBPUSD"));
    dialog->close();
    // Waits until the dialog is gone from the panel's children, not merely hidden, as closing need
    // not delete it at once.
    QTRY_VERIFY(!child<OrderDialog>(panel.get(), "orderDialog"));

    // Without a symbol: a notice; without a provider: the follow settings say it failed.
    QTest::mouseClick(child<QPushButton>(tab->cards()->row(1), "signalOrder"), Qt::LeftButton);
    QTRY_VERIFY(currentNotice(panel.get()));
    QCOMPARE(currentNotice(panel.get())->text(), _language->t("invalid_symbol"));
    QTest::mouseClick(child<QPushButton>(tab->cards()->row(1), "signalFollowSettings"),
                      Qt::LeftButton);
    // Waits for the text and not for a notice, because the one about the symbol may still be the
    // current one when this click is handled.
    QTRY_COMPARE(currentNotice(panel.get())->text(), _language->t("operation_failed"));
}

// The cards of a hidden tab are made when it is shown, from the last load, also after the tab
// has been seen once with an earlier one.
void TstTerminalLists::signalsLoadedOutOfSightShowWhenTheTabOpens()
{
    // Builds a page with a single signal: the braces around the object make data an array of one.
    // The reason tells the two loads apart, as both carry the same id.
    const auto page = [](const char *symbol, const char *reason) {
        return Json{{"success", true},
                    {"data",
                     {{{"id", 9},
                       {"provider_id", 4},
                       {"symbol", symbol},
                       {"side", "BUY"},
                       {"entry_price", 1.27},
                       {"strength", 3},
                       {"reason", reason}}}}};
    };
    QVERIFY(_fault("/api/v1/signals", {{"status", 200}, {"body", page("GBPUSD", "first")}}));
    auto panel = _panel(0);
    SignalTab *tab = panel->signalTab();
    QTRY_COMPARE(tab->signalList().size(), size_t(1));
    // Shows that the signals arrived while the tab was hidden, which is the case under test.
    QVERIFY(!tab->isVisible());
    QTest::mouseClick(panel->tabBar()->tabButton(5), Qt::LeftButton);
    QTRY_COMPARE(tab->cards()->rowCount(), 1);
    QCOMPARE(child<QLabel>(tab->cards()->row(0), "signalNote")->text(), QStringLiteral("first"));

    QTest::mouseClick(panel->tabBar()->tabButton(0), Qt::LeftButton);
    QVERIFY(!tab->isVisible());
    QVERIFY(_fault("/api/v1/signals", {{"status", 200}, {"body", page("XAUUSD", "second")}}));
    tab->_fetchSignals();
    // The list has one entry before and after this load, so its size says nothing. The changed
    // reason is the sign that the second answer is in.
    QTRY_COMPARE(tab->signalList().at(0).value("reason", ""), "second");
    QTest::mouseClick(panel->tabBar()->tabButton(5), Qt::LeftButton);
    // Compared at once after the click, so the cards must be made while the tab is being shown. A
    // count of 1 also shows that the new card replaced the old one and was not added to it.
    QCOMPARE(tab->cards()->rowCount(), 1);
    QCOMPARE(child<QLabel>(tab->cards()->row(0), "signalNote")->text(), QStringLiteral("second"));
}

// The text is 16384 letters without a blank, so nothing can be gained by wrapping. It checks the
// length of the strings given to the labels; the test after this one checks the layout.
void TstTerminalLists::longServiceTextsAreCutInCardsAndNotices()
{
    const std::string huge(1 << 14, 'x');
    const Json page{{"success", true},
                    {"data",
                     {{{"id", 9},
                       {"provider_id", 4},
                       {"symbol", "GBPUSD" + huge},
                       {"provider_name", huge},
                       {"status", huge},
                       {"reason", huge},
                       {"reason_en", huge}}}}};
    QVERIFY(_fault("/api/v1/signals", {{"status", 200}, {"body", page}}));
    QVERIFY(_fault("/api/v1/signal-subscriptions",
                   {{"status", 400}, {"body", Json{{"success", false}, {"message", huge}}}}));
    auto panel = _panel(5);
    SignalTab *tab = panel->signalTab();
    QTRY_COMPARE(tab->signalList().size(), size_t(1));
    QWidget *card = tab->cards()->row(0);
    QVERIFY(card);
    const QList<QLabel *> labels = card->findChildren<QLabel *>();
    QVERIFY(!labels.isEmpty());
    for (const QLabel *label : labels)
        QVERIFY2(label->text().size() <= LineText::maxChars,
                 qPrintable(QString::number(label->text().size())));
    QVERIFY(child<QLabel>(card, "signalNote")->text().endsWith(QStringLiteral("…")));
    saveShot(panel.get(), QStringLiteral("terminal_signal_long_texts"));

    QTest::mouseClick(child<QPushButton>(card, "signalSubscribe"), Qt::LeftButton);
    QTRY_VERIFY(currentNotice(panel.get()));
    const QString notice = currentNotice(panel.get())->text();
    QVERIFY(notice.startsWith(_language->t("operation_failed") + ": xxx"));
    // The limit covers the whole notice, so the words in front of the service's message use up
    // part of it.
    QVERIFY2(notice.size() <= LineText::maxChars, qPrintable(QString::number(notice.size())));
}

// The rows cross left-to-right and right-to-left languages with the two themes, since direction
// and style sheet both affect how a card is laid out.
void TstTerminalLists::longServiceTextsLeaveTheCardsButtonsInView_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("dark");
    QTest::newRow("Chinese, dark") << "zh_CN" << true;
    QTest::newRow("English, light") << "en" << false;
    QTest::newRow("Arabic, dark") << "ar" << true;
    QTest::newRow("Arabic, light") << "ar" << false;
}

void TstTerminalLists::longServiceTextsLeaveTheCardsButtonsInView()
{
    QFETCH(QString, language);
    QFETCH(bool, dark);
    _language->setLocale(language);
    ThemeService theme;
    theme.setDark(dark);
    const bool wasDark = isDarkUi;
    const QPalette palette = qApp->palette();
    isDarkUi = dark;
    qApp->setPalette(theme.currentTheme().palette());
    qApp->setStyleSheet(theme.currentTheme().styleSheet());
    qApp->setLayoutDirection(_language->isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    // Runs on each way out, also when a check fails and returns early. The old palette and flag
    // are captured by copy. It is declared before the panel, so the panel is destroyed before the
    // look changes back. The language is left to init.
    const auto restore = qScopeGuard([=] {
        qApp->setLayoutDirection(Qt::LeftToRight);
        qApp->setStyleSheet({});
        qApp->setPalette(palette);
        isDarkUi = wasDark;
    });
    // Words with blanks between them, 20 characters a round, until the text is at least twice as
    // long as a line may be. Such a text could wrap and push the buttons down, which one long word
    // would not.
    QString words;
    while (words.size() < 2 * LineText::maxChars)
        words += QStringLiteral("provider of signals ");
    const std::string text = words.toStdString();
    const Json page{{"success", true},
                    {"data",
                     {{{"id", 9},
                       {"provider_id", 4},
                       {"symbol", "GBPUSD" + text},
                       {"entry_price", 1.2345},
                       {"provider_name", text},
                       {"status", text},
                       {"reason", text},
                       {"reason_en", text}}}}};
    QVERIFY(_fault("/api/v1/signals", {{"status", 200}, {"body", page}}));
    auto panel = _panel(5);
    SignalTab *tab = panel->signalTab();
    QTRY_COMPARE(tab->signalList().size(), size_t(1));
    QWidget *card = tab->cards()->row(0);
    QVERIFY(card);
    const QWidget *viewport = tab->cards()->viewport();
    // Translates the widget's rectangle into the viewport's coordinates and requires all of it to
    // be inside; a button half scrolled away does not count.
    const auto inView = [&](const QWidget *widget) {
        return viewport->rect().contains(QRect(widget->mapTo(viewport, QPoint()), widget->size()));
    };
    // Waits for each button, because a layout places the widgets of a new row on a later pass of
    // the event loop.
    for (const char *name : {"signalSubscribe", "signalOrder", "signalFollowSettings"})
        QTRY_VERIFY2(inView(child<QPushButton>(card, name)), name);
    saveShot(panel.get(),
             QStringLiteral("terminal_signal_long_words_%1_%2")
                 .arg(language, dark ? QStringLiteral("dark") : QStringLiteral("light")));

    // The symbol's line shows where it is cut, and the entry price beside it stays whole.
    QLabel *symbol = nullptr;
    QLabel *entry = nullptr;
    // The labels are recognised by their text: the symbol by its first letters, as its end is cut,
    // and the price by 1.23450, which is the served 1.2345 with five decimals.
    for (QLabel *label : card->findChildren<QLabel *>()) {
        if (label->text().startsWith(QStringLiteral("GBPUSD")))
            symbol = label;
        if (label->text() == QStringLiteral("1.23450"))
            entry = label;
    }
    QVERIFY(symbol && entry);
    QVERIFY(inView(symbol) && inView(entry));
    QString shown;
    // Looks at what is painted instead of at text(), which still holds the longer string. Half a
    // pixel is allowed on either side for rounding of text positions.
    for (const PaintedText &run : paintedTexts(symbol)) {
        shown += run.text;
        QVERIFY2(run.box.left() >= -0.5 && run.box.right() <= symbol->width() + 0.5,
                 qPrintable(run.text));
    }
    // Which side its ellipsis takes shows on the screen only: this device paints in the
    // widget's direction.
    QVERIFY2(shown.contains(QStringLiteral("GBPUSD")) && shown.contains(QStringLiteral("…")) &&
                 shown.size() < symbol->text().size(),
             qPrintable(shown));
    QString price;
    for (const PaintedText &run : paintedTexts(entry))
        price += run.text;
    QCOMPARE(price, QStringLiteral("1.23450"));
}

// The list is loaded and empty before the stream connects, so the trade that appears later can be
// put down to the event and not to the first load.
void TstTerminalLists::streamEventReloadsFollowTrades()
{
    auto panel = _panel(5);
    SignalTab *tab = panel->signalTab();
    QTest::mouseClick(tab->segmentButton("follows"), Qt::LeftButton);
    FollowTab *follow = tab->followTab();
    QTRY_VERIFY(!follow->isLoading() && follow->message());
    QCOMPARE(*follow->message(), _language->t("follow_trades_empty"));

    _session.ws.connect(trader, _token);
    QTRY_VERIFY_WITH_TIMEOUT(_session.ws.connected(), 10000);
    // The service opens a trade for an automatic subscription and tells the stream.
    QVERIFY(awaited(TradeApiService::instance().saveSignalSubscription(
                        Json(12), _token, SignalPrefs{.autoTrade = true}))
                .value("success", false));
    QVERIFY(_double
                ->control("POST", "/_double/stream/push",
                          {{"type", "signal_fired"}, {"data", {{"signal_id", 502}}}})
                .value("success", false));
    QTRY_COMPARE(follow->trades().size(), size_t(1));
    QCOMPARE(follow->stats().value("total", 0), 1);
    QCOMPARE(tab->segmentButton("follows")->text(), _language->t("my_follow_trades") + " (1)");

    // Made before the push, so that the search covers lines written from here on.
    const JournalSince journal(panel->logs());
    QVERIFY(_double
                ->control("POST", "/_double/stream/push",
                          {{"type", "signal_blocked"},
                           {"data", {{"symbol", "EURUSD"}, {"reason", "blocked_daily_limit"}}}})
                .value("success", false));
    // The event carries the code blocked_daily_limit, while the journal shows the sentence the
    // language has for it.
    QTRY_VERIFY(journal.has(_language->t("follow_blocked_log") + ": EURUSD " +
                            _language->t("follow_blocked_daily_limit")));
}

// The closing event starts a load as well, so no frames before it still gives one load. With 150
// frames the panel gets 151 events and may load twice: once for the first event, once for
// everything that came during that load.
void TstTerminalLists::streamBurstLoadsOnceMore_data()
{
    QTest::addColumn<int>("frames"); // follow and signal events before the closing one
    QTest::addColumn<int>("loads");
    QTest::newRow("one event, one load") << 0 << 1;
    QTest::newRow("150 events while loading, one load more") << 150 << 2;
}

void TstTerminalLists::streamBurstLoadsOnceMore()
{
    QFETCH(int, frames);
    QFETCH(int, loads);
    auto panel = _followingPanel();
    QVERIFY(panel);
    FollowTab *follow = panel->signalTab()->followTab();

    // Written in one go: the first event starts a load, the others arrive while it is under way.
    const char *const types[] = {"signal_fired", "auto_follow_open", "auto_follow_close"};
    Json burst = Json::array();
    for (int i = 0; i < frames; ++i)
        burst.push_back({{"type", types[i % 3]}, {"data", {{"signal_id", 502}}}});
    burst.push_back({{"type", "signal_blocked"},
                     {"data", {{"symbol", "XAUUSD"}, {"reason", "blocked_max_lot"}}}});
    const JournalSince journal(panel->logs());
    // The frames array hands the double the whole burst in one request. Pushed one at a time, the
    // events could arrive after the first load had ended, which is the case of the next test.
    QVERIFY(_double->control("POST", "/_double/stream/push", {{"frames", burst}})
                .value("success", false));
    // The closing event's line: every event of the burst has been handled.
    QTRY_VERIFY(journal.has(_language->t("follow_blocked_log") + ": XAUUSD " +
                            _language->t("follow_blocked_max_lot")));
    QTRY_VERIFY(!follow->hasLoadUnderWay());
    QCOMPARE(follow->trades().size(), size_t(1)); // the last state is shown
    requestsUpToNow(*_double);                    // whatever was sent has arrived
    QCOMPARE(_double->requestCount("GET", "/api/v1/signal-follow-trades/stats"), loads);
    // Each load asks for the trades and then their statistics.
    QCOMPARE(_double->requestCount("GET", "/api/v1/signal-follow-trades"), 2 * loads);
}

// No exact number can be expected here, as it depends on how long the pushes take. The test bounds
// it from both sides instead.
void TstTerminalLists::streamEventsOneByOneLoadOncePerWindow()
{
    auto panel = _followingPanel();
    QVERIFY(panel);
    FollowTab *follow = panel->signalTab()->followTab();

    // Each frame is pushed on its own, so the terminal handles them one by one, most of them
    // after an earlier load has already ended.
    const JournalSince journal(panel->logs());
    QElapsedTimer span;
    span.start();
    for (int i = 0; i < 150; ++i)
        QVERIFY(_push({{"type", "signal_fired"}, {"data", {{"signal_id", 502}}}}));
    QVERIFY(_push({{"type", "signal_blocked"},
                   {"data", {{"symbol", "XAUUSD"}, {"reason", "blocked_max_lot"}}}}));
    QTRY_VERIFY(journal.has(_language->t("follow_blocked_log") + ": XAUUSD " +
                            _language->t("follow_blocked_max_lot")));
    // Taken once the last event has been handled, so the span covers the time in which events
    // could start loads. The load still under way at that point is covered by the fixed part of
    // the bound.
    const qint64 pushed = span.elapsed();
    QTRY_VERIFY(!follow->hasLoadUnderWay());
    QCOMPARE(follow->trades().size(), size_t(1));
    requestsUpToNow(*_double);
    // One load at the first event, then at most one per window while they keep coming.
    const int loads = _double->requestCount("GET", "/api/v1/signal-follow-trades/stats");
    // The 2 stands for the load at the first event and the one that may follow the last. If the
    // events took three and a half windows, the division gives 3 and at most 5 loads are accepted.
    QVERIFY2(loads <= 2 + pushed / CoalescedLoad::window.count(),
             qPrintable(QStringLiteral("%1 loads for events over %2 ms").arg(loads).arg(pushed)));
    QVERIFY(loads >= 2); // the last state is loaded after the first
}

// The event has a free text in detail and no reason code, so the service's own words go into the
// line. They are a little over a million characters long.
void TstTerminalLists::longBlockedDetailIsCutBeforeTheJournalKeepsIt()
{
    auto panel = _panel(8);
    _session.ws.connect(trader, _token);
    QTRY_VERIFY_WITH_TIMEOUT(
        _double->control("GET", "/_double/stream/state")["data"].value("clients", 0) == 1, 10000);
    const JournalSince journal(panel->logs());
    const std::string detail = "limit reached " + std::string(1 << 20, 'x');
    QVERIFY(
        _push({{"type", "signal_blocked"}, {"data", {{"symbol", "XAUUSD"}, {"detail", detail}}}}));
    const QString start = _language->t("follow_blocked_log") + ": XAUUSD limit reached xxx";
    // Searches by the start of the line, as its end is cut away, and gives an empty string while
    // the line has not come yet. It is asked again at each use.
    const auto blocked = [&] {
        for (const QString &line : journal.lines())
            if (line.contains(start))
                return line;
        return QString();
    };
    QTRY_VERIFY(!blocked().isEmpty());
    QVERIFY(blocked().endsWith(QStringLiteral("…")));
    saveShot(panel.get(), QStringLiteral("terminal_journal_long_line"));
    // "[HH:MM:SS] " and a line's worth of text.
    QVERIFY2(blocked().size() <= 11 + LineText::maxChars,
             qPrintable(QString::number(blocked().size())));
}

// Walks through the three outcomes of the question before a close: answered no, answered yes, and
// answered yes for a trade the service will no longer close.
void TstTerminalLists::followTradeCloseAsksAndLogs()
{
    QVERIFY(awaited(TradeApiService::instance().saveSignalSubscription(
                        Json(13), _token, SignalPrefs{.autoTrade = true}))
                .value("success", false));
    auto panel = _panel(5);
    SignalTab *tab = panel->signalTab();
    QTest::mouseClick(tab->segmentButton("follows"), Qt::LeftButton);
    FollowTab *follow = tab->followTab();
    QTRY_COMPARE(follow->trades().size(), size_t(1));
    QVERIFY(follow->statsLabel()->isVisible());
    saveShot(panel.get(), QStringLiteral("terminal_follows"));

    // "cancel" closes nothing.
    QTest::mouseClick(child<QToolButton>(follow->list()->row(0), "followClose"), Qt::LeftButton);
    QWidget *ask = nullptr;
    // The lookup is part of the condition, so it is repeated until the dialog exists, and the
    // pointer found last is kept for the lines after it.
    QTRY_VERIFY((ask = child<QWidget>(panel.get(), "confirmDialog")) && ask->isVisible());
    QCOMPARE(child<QLabel>(ask, "confirmMessage")->text(),
             QStringLiteral("XAUUSD ") + _language->t("buy") + QStringLiteral(" 0.01"));
    QTest::mouseClick(child<QPushButton>(ask, "confirmNo"), Qt::LeftButton);
    // The first dialog has to be gone before the button is clicked again, since the second one has
    // the same name and the lookup could return the old one.
    QTRY_VERIFY(!child<QWidget>(panel.get(), "confirmDialog"));
    QCOMPARE(follow->trades().at(0)["status"], Json("open"));

    QTest::mouseClick(child<QToolButton>(follow->list()->row(0), "followClose"), Qt::LeftButton);
    QTRY_VERIFY((ask = child<QWidget>(panel.get(), "confirmDialog")) && ask->isVisible());
    JournalSince journal(panel->logs());
    QTest::mouseClick(child<QPushButton>(ask, "confirmYes"), Qt::LeftButton);
    QTRY_VERIFY(journal.has(_language->t("follow_close_success") + ": XAUUSD"));
    QTRY_COMPARE(follow->trades().at(0)["status"], Json("closed"));
    QVERIFY(child<QLabel>(follow->list()->row(0), "followStatus"));

    // A refused close writes the server's reason to the journal.
    follow->_confirmCloseFollowTrade(follow->trades().at(0));
    QTRY_VERIFY((ask = child<QWidget>(panel.get(), "confirmDialog")) && ask->isVisible());
    // Starts over at the present end of the journal, leaving the line of the successful close
    // behind.
    journal = JournalSince(panel->logs());
    QTest::mouseClick(child<QPushButton>(ask, "confirmYes"), Qt::LeftButton);
    QTRY_VERIFY(journal.has(_language->t("follow_close_fail") + ": the trade is already closed"));
}

// Checks that status words sent by the service as codes, or left out, come out in Chinese. The
// language is set before the panel is built, so this covers the first showing and not a later
// change.
void TstTerminalLists::cardWordsAreTheLanguages()
{
    // A signal without a status is active; a followed trade is open.
    const Json served{{"success", true},
                      {"data",
                       {{{"id", 9},
                         {"provider_id", 4},
                         {"symbol", "GBPUSD"},
                         {"side", "buy"},
                         {"entry_price", 1.27},
                         {"published_at", "2024-03-05T10:00:00Z"}}}}};
    QVERIFY(_fault("/api/v1/signals", {{"status", 200}, {"body", served}}));
    QVERIFY(awaited(TradeApiService::instance().saveSignalSubscription(
                        Json(13), _token, SignalPrefs{.autoTrade = true}))
                .value("success", false));
    _language->setLocale(QStringLiteral("zh_CN"));
    auto panel = _panel(5);
    SignalTab *tab = panel->signalTab();
    QTRY_COMPARE(tab->cards()->rowCount(), 1);
    QStringList card;
    for (QLabel *label : tab->cards()->row(0)->findChildren<QLabel *>())
        card << label->text();
    // Exactly one label may contain the word: none would mean that a signal without a status shows
    // nothing, two that it is shown twice.
    QVERIFY2(card.filter(_language->t("signal_status_active")).size() == 1,
             qPrintable(card.join(QLatin1Char('|'))));
    // The English code must not appear in any label of the card, not even beside the translated
    // word.
    QVERIFY(card.filter(QStringLiteral("active")).isEmpty());

    QTest::mouseClick(tab->segmentButton("follows"), Qt::LeftButton);
    FollowTab *follow = tab->followTab();
    QTRY_COMPARE(follow->trades().size(), size_t(1));
    const QString title = child<QLabel>(follow->list()->row(0), "followTitle")->text();
    const QString subtitle = child<QLabel>(follow->list()->row(0), "followSubtitle")->text();
    saveShot(panel.get(), QStringLiteral("terminal_follows_chinese"));
    QVERIFY2(title.startsWith(QStringLiteral("XAUUSD ") + _language->t("buy") + QLatin1Char(' ')),
             qPrintable(title));
    QVERIFY2(subtitle.endsWith(_language->t("follow_status_open")), qPrintable(subtitle));
}

// A notice of our own reads in the language chosen after it came; the service's words stay as
// they came.
void TstTerminalLists::noticesFollowALanguageChange_data()
{
    QTest::addColumn<Json>("answer");
    QTest::addColumn<QString>("key"); // our notice's, or none where the service's words show
    // The body has no message, so there are no words of the service to show and the panel's own
    // have to do.
    QTest::newRow("ours") << Json{{"status", 500}, {"body", {{"success", false}}}}
                          << QStringLiteral("load_failed");
    QTest::newRow("the service's")
        << Json{{"status", 503}, {"body", {{"success", false}, {"message", "Wartung"}}}}
        << QString();
}

// Both lists get the same answer while the panel is in English. The language changes while the
// follow notice is in view and the signal notice is hidden behind it, so both a visible and a
// hidden label are covered.
void TstTerminalLists::noticesFollowALanguageChange()
{
    QFETCH(Json, answer);
    QFETCH(QString, key);
    QVERIFY(_fault("/api/v1/signals", answer));
    QVERIFY(_fault("/api/v1/signal-follow-trades", answer));
    auto panel = _panel(5);
    SignalTab *tab = panel->signalTab();
    QTRY_VERIFY(!tab->isLoading());
    QTest::mouseClick(tab->segmentButton("follows"), Qt::LeftButton);
    FollowTab *follow = tab->followTab();
    // A label that is absent or hidden gives an empty string, so the text counts only when the
    // user could read it.
    const auto followNotice = [follow] {
        auto *label = child<QLabel>(follow, "followMessage");
        return label && label->isVisible() ? label->text() : QString();
    };
    QTRY_VERIFY(!follow->isLoading() && !followNotice().isEmpty());

    _language->setLocale(QStringLiteral("zh_CN"));
    const QString wanted = key.isEmpty() ? QStringLiteral("Wartung") : _language->t(key);
    QTRY_COMPARE(followNotice(), wanted);
    QTest::mouseClick(tab->segmentButton("signals"), Qt::LeftButton);
    // Restricted to direct children of the widget around the cards, so that a label of the same
    // name further down is not taken for this one.
    auto *notice = tab->cards()->parentWidget()->findChild<QLabel *>(QStringLiteral("listMessage"),
                                                                     Qt::FindDirectChildrenOnly);
    QVERIFY(notice);
    QTRY_VERIFY(notice->isVisible());
    QCOMPARE(notice->text(), wanted);
}

void TstTerminalLists::newsInTwoLanguagesAsPlainText()
{
    auto panel = _panel(6);
    NewsTab *news = panel->newsTab();
    QTRY_VERIFY(!news->isLoading() && news->items().size() == 3);
    QCOMPARE(news->loadedLang(), QStringLiteral("en"));
    QCOMPARE(news->items().at(0)["title"], Json("Dollar firms, euro under pressure"));
    QTRY_VERIFY(panel->announcementTab()->items().size() == 2);
    QCOMPARE(panel->announcementTab()->items().at(0)["title"], Json("Weekend maintenance"));

    _language->setLocale(QStringLiteral("zh_CN"));
    QTRY_COMPARE(news->loadedLang(), QStringLiteral("zh-CN"));
    // The text is waited for separately from the language above it, so the test does not depend on
    // the two changing at the same moment.
    QTRY_COMPARE(news->items().at(0)["title"], Json("美元走强，欧元承压"));
    QTRY_COMPARE(panel->announcementTab()->items().at(0)["title"], Json("周末维护通知"));
    // Shows that the new texts were asked for with the language tag, which is written zh-CN with a
    // hyphen where the locale has an underscore.
    QVERIFY(JsonText::dump(_double->requests()).contains("lang=zh-CN"));

    // Markup in a server text is shown as it is written.
    const Json page = Json::parse(R"({"success": true, "data": {"articles": [{
        "title": "<b>Bold</b> &amp; <a href='x'>link</a>", "published_at": "2024-03-05T14:07:09Z",
        "source": "", "content": "<h1>body</h1>"}]}})");
    QVERIFY(_fault("/api/news/articles", {{"status", 200}, {"body", page}}));
    // The news of this language is already in, so the fetch has to be forced for the new page to
    // be asked for.
    QVERIFY(finishes(news->fetch(true)));
    auto *title = child<QLabel>(news->list()->row(0), "newsTitle");
    QCOMPARE(title->text(), QStringLiteral("<b>Bold</b> &amp; <a href='x'>link</a>"));
    QCOMPARE(title->textFormat(), Qt::PlainText);
    saveShot(panel.get(), QStringLiteral("terminal_news"));

    QTest::mouseClick(news->list()->row(0), Qt::LeftButton);
    QWidget *detail = nullptr;
    QTRY_VERIFY((detail = child<QWidget>(panel.get(), "newsDetailDialog")) && detail->isVisible());
    QCOMPARE(child<QLabel>(detail, "newsDetailTitle")->textFormat(), Qt::PlainText);
    // Read as HTML, the content would lose its tags in toPlainText. Getting them back shows that
    // the text was set as plain text.
    QCOMPARE(child<QTextBrowser>(detail, "newsDetailContent")->toPlainText(),
             QStringLiteral("<h1>body</h1>"));
    // In the account's zone, +8.
    QCOMPARE(child<QLabel>(detail, "newsDetailTime")->text(), QStringLiteral("03-05 22:07"));
    QVERIFY(!child<QLabel>(detail, "newsDetailSource")); // no source, no separator
    saveShot(detail, QStringLiteral("news_detail"), true);
    QTest::mouseClick(child<QPushButton>(detail, "newsDetailCancel"), Qt::LeftButton);
    QTRY_VERIFY(!child<QWidget>(panel.get(), "newsDetailDialog"));
}

void TstTerminalLists::feedTickReloadsOnlyEmptyLists()
{
    // Emptied before the panel is built, because the requests it makes while starting are the ones
    // counted first.
    QVERIFY(_double->clearRequests());
    auto panel = _panel(7);
    // The start asks once: for the panel's language, and the ask after the first frame finds
    // that load under way or its items in.
    QTRY_VERIFY(panel->newsTab()->items().size() == 3 &&
                panel->announcementTab()->items().size() == 2);
    QVERIFY(waitQueuedCallsRan()); // the first frame's asks have had their turn
    QCOMPARE(requestsTo(_double->requests(), "/api/news/articles"), 1);
    QCOMPARE(requestsTo(_double->requests(), "/api/v1/announcements"), 1);
    QVERIFY(_double->clearRequests());
    panel->_onFeedTick();
    // The tick reloads the signals in any case, so their request is the sign that the tick has
    // done its asking. Without this wait the two zeros below would also hold if nothing had run
    // yet.
    QTRY_VERIFY(requestsTo(_double->requests(), "/api/v1/signals") == 1);
    QCOMPARE(requestsTo(_double->requests(), "/api/news/articles"), 0);
    QCOMPARE(requestsTo(_double->requests(), "/api/v1/announcements"), 0);

    // An empty answer leaves the list to be asked again at every tick.
    QVERIFY(_fault("/api/v1/announcements", {{"status", 500}}));
    // The forced load fails and leaves the list empty. The tab then says there are no
    // announcements, not that the load failed.
    QVERIFY(finishes(panel->announcementTab()->fetch(true)));
    QCOMPARE(panel->announcementTab()->message(), _language->t("no_announcements"));
    // Removes the forced load's own request, so that the one counted next can come from the tick
    // alone. The fault stays set, so the list is still empty when the tick comes.
    QVERIFY(_double->clearRequests());
    panel->_onFeedTick();
    QTRY_COMPARE(requestsTo(_double->requests(), "/api/v1/announcements"), 1);
    // The news still has its three items, so the same tick that asks for announcements leaves it
    // alone.
    QCOMPARE(requestsTo(_double->requests(), "/api/news/articles"), 0);
}

// Provides main with a QApplication, which widgets need. The class is declared in a source file
// and has Q_OBJECT, so its moc output is included below it, where the class is already known.
QTEST_MAIN(TstTerminalLists)
#include "tst_terminal_lists.moc"
