// The terminal panel against the service double: the order poll (a placed order shows as a
// position and one journal line, a 401 empties the positions), sign-out and account switches,
// the stream subscriptions, the detached copy taking the process-wide slots and giving them back,
// the history tab with its CSV export, and the trade tab's clicks surviving the polls.
#include "services/account/terminal_log_bridge.h"
#include "services/account/timezone_utils.h"
#include "services/desktop/language_service.h"
#include "services/session/quote_hub.h"
#include "services/trade/trade_api_service.h"
#include "services/trade/zoln_symbols.h"
#include "ui/notice.h"
#include "widgets/terminal/close_dialog.h"
#include "widgets/terminal/history_tab.h"
#include "widgets/terminal/records/history_format.h"
#include "widgets/terminal/save_dialogs.h"
#include "widgets/terminal/terminal_panel.h"
#include "widgets/terminal/terminal_parts.h"
#include "widgets/terminal/trade_tab.h"

#include "double_session.h"
#include "fake_shell.h"
#include "journal_lines.h"
#include "machine_zone.h"
#include "panel_first_poll.h"
#include "real_wheel.h"
#include "request_lines.h"
#include "test_env.h"
#include "trade_api_fixture.h"
#include "view_shot.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

// Lets Json travel through QVariant, which the data tables need for addColumn<Json>() and
// QFETCH(Json, ...).
Q_DECLARE_METATYPE(Json)

namespace {

constexpr qint64 trader = 1001;

// The order polls that reached the double: each asks for the pending orders once.
int ordersPolls(ServiceDouble &service)
{
    // Counts by the request target, because the query with the status is part of it. The sum grows
    // with the record, so callers compare two readings instead of relying on one.
    int polls = 0;
    for (const Json &entry : service.requests())
        polls += JsonText::fromStd(entry.value("target", "")).contains("status=pending");
    return polls;
}

// A login store whose stream subscriptions the test can see.
class StreamSession : public FakeSession {
public:
    // Both lists keep the order of the calls, so a test can compare them with the expected events
    // as a whole.
    QStringList subscribed;
    QStringList removed;
    // Holds one handler per event type: a second subscriber to the same type replaces the first,
    // and either one's removal clears the entry. The subscription test therefore works with a
    // single panel.
    QHash<QString, std::function<void(const Json &)>> handlers;

    std::function<void()> onStreamEvent(const QString &type,
                                        std::function<void(const Json &)> handler) override
    {
        subscribed << type;
        handlers[type] = std::move(handler);
        // The function handed back ends the subscription. It captures this session, so the session
        // has to outlive the panel that calls it.
        return [this, type] {
            removed << type;
            handlers.remove(type);
        };
    }
};

class FakeSaveDialogs : public SaveDialogs {
public:
    // The path to hand back, as if the user had chosen it. It holds nothing until a test sets it.
    std::optional<QString> answer;
    QStringList asked;
    QCoro::Task<std::optional<QString>> askSavePath(QWidget *, QString suggestedName,
                                                    QString groupLabel, QString extension) override
    {
        // One string per question, such as "name.csv|CSV|csv", so a test can check the suggested
        // name, the group label and the extension in one comparison.
        asked << suggestedName + QLatin1Char('|') + groupLabel + QLatin1Char('|') + extension;
        const std::optional<QString> given = answer; // QCoro moves what it returns
        co_return given;
    }
};

} // namespace

// The tests drive real panels against one service double and reach both through three helpers:
// _place() puts orders on the service behind the panel's back, _panel() gives a shown panel whose
// first poll has arrived, and _poll() makes it read the orders at a known moment. Panels also take
// places that are shared by the whole process, such as the alerts' quote subscription and the
// close hook, so every test has to let its panels go before it ends.
class TstTerminalPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void placedOrderShowsAsAPosition();
    void expiredLoginEmptiesThePositions();
    void signOutAndSwitchEmptyThePreviousLogin();
    void loginWithoutAccountNumber();
    void streamSubscriptionsEndWithThePanel();
    void detachedCopyTakesTheSlotsAndGivesThemBack();
    void oneJournalWholeInBothPanels();
    void historyTabLoadsAndExportsCsv();
    void historyExportsThroughTheFileDialog();
    void tradeTabClicksSurviveThePolls();
    void pollsKeepTheUsersPlace();
    void summaryMarginLevelColours_data();
    void summaryMarginLevelColours();
    void figuresMatchTheDoubleAtEachPoll();
    void accountFiguresOutOfRangeShowAsMissing_data();
    void accountFiguresOutOfRangeShowAsMissing();
    void dayOrderReadsDayInTheAccountsZone_data();
    void dayOrderReadsDayInTheAccountsZone();

private:
    std::unique_ptr<TerminalPanel> _panel();
    Json _place(const char *symbol, const char *side = "buy", const char *type = "market",
                double price = 0);
    // Runs one order poll to its end, so the checks after it need no waiting. The panel's own
    // timer keeps polling beside it.
    bool _poll(TerminalPanel &panel) { return finishes(panel._fetchOrders()); }
    // Fixes the trading prices of the double: {symbol, bid, ask} each.
    bool _setPrices(const QList<std::tuple<const char *, double, double>> &prices);

    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<ServiceDouble> _double;
    std::unique_ptr<LanguageService> _language;
    StreamSession _session;
    QString _token;
    FakeSaveDialogs _dialogs;
};

// The fake save dialogs are installed for the whole process. A test that needs the toolkit's
// dialog has to put the fake back afterwards.
void TstTerminalPanel::initTestCase()
{
    QVERIFY(startDoubleBench(_appData, _double, _language, _token));
    SaveDialogs::install(&_dialogs);
}

// The reset takes away the orders of the previous test, and the sign-in brings back the demo
// account for tests that follow a sign-out or a switch. The questions recorded by the fake dialogs
// are cleared, while its answer stays as last set.
void TstTerminalPanel::init()
{
    QVERIFY(_double->clearFaults());
    QVERIFY(_double->control("POST", "/_double/trading/reset").is_object());
    _session.setSignedIn(trader, QStringLiteral("D-1001"), true, _token);
    _dialogs.asked.clear();
}

// The test's panel is destroyed by now. Both process-wide places must be free again, or the next
// panel would share the alerts or the close hook with one that is gone.
void TstTerminalPanel::cleanup()
{
    QTRY_VERIFY(!QuoteHub::instance().names().contains("alerts"));
    QTRY_VERIFY(terminalCloseHook().isEmpty());
}

// Gives null when the double does not respond or the first poll does not arrive, so callers check
// the pointer. The record is cleared before the panel exists, which makes the poll waited for this
// panel's own. Signed out there is no poll to wait for, and the panel comes back at once.
std::unique_ptr<TerminalPanel> TstTerminalPanel::_panel()
{
    const bool signedIn = _session.login().isLoggedIn;
    if (signedIn && !_double->clearRequests())
        return nullptr;
    auto panel = std::make_unique<TerminalPanel>(QStringLiteral("EURUSD"), _session, *_language);
    panel->resize(1280, 260);
    panel->show();
    if (signedIn && !firstPollReached(*_double))
        return nullptr;
    return panel;
}

// Starts from the common market order body and overrides its parts. A price of 0 means that none
// is set, as suits a market order.
Json TstTerminalPanel::_place(const char *symbol, const char *side, const char *type, double price)
{
    Json body = marketOrderBody(trader, "simulated");
    body["symbol"] = symbol;
    body["side"] = side;
    body["order_type"] = type;
    if (price > 0)
        body["price"] = price;
    return awaited(TradeApiService::instance().createOrder(body, _token));
}

void TstTerminalPanel::placedOrderShowsAsAPosition()
{
    // Placed before the panel opens, so the first poll finds a position that must show in the
    // table without being reported as news.
    QVERIFY(_place("XAUUSD").value("success", false));
    auto panel = _panel();
    QVERIFY(panel);
    QVERIFY(_poll(*panel));
    QCOMPARE(panel->positions().size(), 1);
    QVERIFY(panel->logs().isEmpty()); // the first poll reports nothing

    const JournalSince journal(panel->logs());
    QVERIFY(_place("EURUSD").value("success", false));
    QVERIFY(_place("EURUSD", "buy", "limit", 1.0).value("success", false));
    QVERIFY(_poll(*panel));
    QCOMPARE(panel->positions().size(), 2);
    QCOMPARE(panel->pendingOrders().size(), 1);
    // The searched pieces tell the two orders apart: "Buy @" does not occur in "Buy Limit @1.0",
    // so neither line is counted for the other.
    const auto linesOf = [&journal](const char *order) {
        return journal.lines().filter(QLatin1String(order)).size();
    };
    QCOMPARE(linesOf("] D-1001 EURUSD 0.10 Buy @"), 1);
    QCOMPARE(linesOf("] D-1001 EURUSD 0.10 Buy Limit @1.0 #"), 1);
    QVERIFY(_poll(*panel));
    QCOMPARE(linesOf("] D-1001 EURUSD 0.10 Buy @"), 1); // each order once
    QCOMPARE(linesOf("] D-1001 EURUSD 0.10 Buy Limit @1.0 #"), 1);

    // Balance, margin and the time zone come with the account and not with the orders, so they
    // need this separate read.
    QVERIFY(finishes(panel->_fetchAccount()));
    QVERIFY(panel->balance() > 0);
    QVERIFY(panel->usedMargin() > 0);
    QCOMPARE(panel->tzOffsetHours(), 8);
    // The two positions have different symbols, so each has a row of its own. With the heading and
    // the pending order that makes four rows.
    QCOMPARE(panel->tradeTab()->model().rowCount(), 2 + 1 + 1); // two positions, heading, pending
    saveShot(panel.get(), QStringLiteral("terminal_trade"));
}

void TstTerminalPanel::expiredLoginEmptiesThePositions()
{
    QVERIFY(_place("EURUSD").value("success", false));
    // A sell limit at 9.0 lies far above the market and stays pending for the whole test.
    QVERIFY(_place("EURUSD", "sell", "limit", 9.0).value("success", false));
    auto panel = _panel();
    QVERIFY(panel);
    QVERIFY(_poll(*panel));
    QCOMPARE(panel->positions().size(), 1);
    // With a count of one, a single list request is refused. The poll after it succeeds, which the
    // second half of the test relies on.
    QVERIFY(_double->setFault("/api/v1/demo/users/{userId}/orders", "status",
                              {{"status", 401}, {"count", 1}}));
    const JournalSince journal(panel->logs());
    QVERIFY(_poll(*panel));
    QVERIFY(panel->positions().isEmpty());
    QCOMPARE(panel->pendingOrders().size(), 1); // pending rows stay as they were
    QCOMPARE(panel->ordersError(), LanguageService::tt(QStringLiteral("token_expired_msg")));
    // The expired login is written to the journal once, besides the message shown in place of the
    // table.
    QCOMPARE(journal.count(_language->t(QStringLiteral("token_expired_msg"))), 1);
    QVERIFY(panel->tradeTab()->findChild<QLabel *>("ordersError")->isVisible());

    QVERIFY(_poll(*panel)); // the next good poll shows the table again
    QVERIFY(!panel->ordersError());
    QCOMPARE(panel->positions().size(), 1);
    QVERIFY(panel->tradeTab()->list()->isVisible());
}

void TstTerminalPanel::signOutAndSwitchEmptyThePreviousLogin()
{
    QVERIFY(_place("EURUSD").value("success", false));
    auto panel = _panel();
    QVERIFY(panel);
    QVERIFY(_poll(*panel));
    QVERIFY(finishes(panel->_fetchFunding()));
    QVERIFY(!panel->funding().isEmpty()); // the opening deposits
    JournalSince journal(panel->logs());
    // Sent without any change of login. The first notice writes the login line but must not empty
    // what was already loaded for this account.
    emit _session.loginChanged(); // the panel's first notice: the current login
    QCOMPARE(journal.count(_language->t("logged_in") + ": D-1001"), 1);
    QVERIFY(!panel->funding().isEmpty() && !panel->positions().isEmpty()); // same account: kept

    journal = JournalSince(panel->logs());
    _session.setSignedIn(trader, QStringLiteral("R-1001"), false, _token); // to the real account
    // Checked without waiting: the old account's rows have to go within the notice itself, before
    // anything of the new account is loaded, so they are never shown under the wrong number.
    QVERIFY(panel->positions().isEmpty() && panel->funding().isEmpty());
    QTRY_VERIFY(journal.has(_language->t("switched_to") + ": R-1001"));
    // The switch writes its own line, so the count of login lines stays at the one from the first
    // notice.
    QCOMPARE(panel->logs().filter(_language->t("logged_in")).size(), 1); // the first notice's
    QTRY_VERIFY(!panel->funding().isEmpty()); // loaded again for the new login
    QTest::mouseClick(panel->tabBar()->tabButton(8), Qt::LeftButton);
    // The journal tab lists the funding entries together with the log lines, so its row count is
    // the sum of the two.
    QCOMPARE(panel->journalTab()->list()->model()->rowCount(),
             panel->logs().size() + panel->funding().size());
    saveShot(panel.get(), QStringLiteral("terminal_journal"));

    _session.setSignedOut();
    // Signing out drops the earlier journal, and what remains is the line about the sign-out
    // itself.
    QCOMPARE(panel->logs().size(), 1);
    QVERIFY(panel->logs()[0].endsWith(_language->t("logged_out")));
    QVERIFY(panel->positions().isEmpty() && panel->funding().isEmpty());
    QVERIFY(panel->history().isEmpty());
    QCOMPARE(panel->balance(), 0.0);

    // A line written while signed out belongs to no account. The checks after the next sign-in
    // expect it to be gone.
    TerminalLogBridge::add(_language->t("token_expired_msg"));
    journal = JournalSince(panel->logs());
    _session.setSignedIn(trader, QStringLiteral("D-1001"), true, _token);
    QCOMPARE(journal.count(_language->t("logged_in") + ": D-1001"), 1);
    QVERIFY(!panel->logs().join('\n').contains(_language->t("token_expired_msg")));
    // Right after the sign-in the list is still empty, and the next line waits for it to fill.
    // Together they show that the funding was loaded anew and not kept from before.
    QVERIFY(panel->funding().isEmpty());
    QTRY_VERIFY(!panel->funding().isEmpty());
    QTRY_COMPARE(panel->positions().size(), 1);
}

void TstTerminalPanel::loginWithoutAccountNumber()
{
    _session.setSignedOut();
    auto panel = _panel();
    QVERIFY(panel);
    // An account number may be absent from a login. It is then shown as "-", while
    // lastAccountNumber() stays empty.
    _session.setSignedIn(trader, QString(), true, _token);
    emit _session.loginChanged(); // a second notice of the same login
    const QStringList logged = panel->logs().filter(_language->t("logged_in"));
    // The second notice adds no line. An empty number must not be taken for "no login seen yet",
    // or each notice would write the login again.
    QCOMPARE(logged.size(), 1);
    QVERIFY(logged[0].endsWith(_language->t("logged_in") + ": -"));
    QCOMPARE(panel->_accountNumber(), QStringLiteral("-"));
    QCOMPARE(panel->lastAccountNumber(), QString());
}

void TstTerminalPanel::streamSubscriptionsEndWithThePanel()
{
    _session.subscribed.clear();
    _session.removed.clear();
    auto panel = _panel();
    QVERIFY(panel);
    const QStringList events{"auto_follow_open", "auto_follow_close", "signal_fired",
                             "signal_blocked"};
    QCOMPARE(_session.subscribed, events);
    QSignalSpy received(panel.get(), &TerminalPanel::streamEventReceived);
    // Calls the handler as the stream would. The panel passes the event on as a signal whose first
    // argument is the event's type.
    _session.handlers["signal_blocked"](Json{{"symbol", "EURUSD"}});
    QCOMPARE(received.count(), 1);
    QCOMPARE(received[0][0].toString(), QStringLiteral("signal_blocked"));
    // Destroying the panel has to end the subscriptions. A handler left behind would be called on
    // a panel that no longer exists.
    panel.reset();
    QCOMPARE(_session.removed, events);
    QVERIFY(_session.handlers.isEmpty());
}

void TstTerminalPanel::detachedCopyTakesTheSlotsAndGivesThemBack()
{
    auto panel = _panel();
    QVERIFY(panel);
    // Counts how many times the alerts are joined to the quotes. One is right as long as any panel
    // lives, and two would make them judge each batch of quotes twice.
    const auto alertsJoined = [] {
        return QuoteHub::instance().names().count(QStringLiteral("alerts"));
    };
    QCOMPARE(alertsJoined(), 1);
    QVERIFY(terminalCloseHook().holds(panel.get()));

    QTest::mouseClick(panel->tabBar()->detachButton(), Qt::LeftButton);
    QTRY_VERIFY(panel->detachedDialog() && panel->detachedDialog()->isVisible());
    // The copy is a whole TerminalPanel inside the dialog, found by its object name because the
    // main panel has the same type.
    auto *copy = panel->detachedDialog()->findChild<TerminalPanel *>("detachedTerminalPanel");
    QVERIFY(copy);
    QCOMPARE(alertsJoined(), 1); // the alerts hear each batch once, whatever panels exist
    // While the copy is open the close hook belongs to it, and the main panel gets it back when
    // the copy closes.
    QVERIFY(terminalCloseHook().holds(copy));
    // The two panels are watched separately, because a line must reach both and must not arrive
    // twice in either.
    const JournalSince copyJournal(copy->logs());
    const JournalSince mainJournal(panel->logs());
    TerminalLogBridge::add(QStringLiteral("bridge line"));
    QCOMPARE(copyJournal.count("bridge line"), 1);
    QCOMPARE(mainJournal.count("bridge line"), 1);
    saveShot(panel->detachedDialog(), QStringLiteral("terminal_detached"));

    QTest::mouseClick(panel->detachedDialog()->findChild<QPushButton *>("detachedClose"),
                      Qt::LeftButton);
    QTRY_VERIFY(!panel->detachedDialog());
    // The main panel has its handler back at once, and the alerts stay joined while it lives.
    QCOMPARE(alertsJoined(), 1);
    // Checked at once after the dialog has gone, so there is no moment in which the hook belongs
    // to nobody.
    QVERIFY(terminalCloseHook().holds(panel.get()));

    // Escape closes the copy too.
    QTest::mouseClick(panel->tabBar()->detachButton(), Qt::LeftButton);
    QTRY_VERIFY(panel->detachedDialog() && panel->detachedDialog()->isVisible());
    QTest::keyClick(panel->detachedDialog(), Qt::Key_Escape);
    QTRY_VERIFY(!panel->detachedDialog());
    QVERIFY(terminalCloseHook().holds(panel.get()));
    // The alerts leave with the last panel. This is the state that cleanup() waits for before the
    // next test.
    panel.reset();
    QCOMPARE(alertsJoined(), 0);
}

void TstTerminalPanel::oneJournalWholeInBothPanels()
{
    // The lines a journal tab shows.
    const auto shown = [](TerminalPanel *panel) {
        QStringList lines;
        QAbstractItemModel *model = panel->journalTab()->list()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            lines << model->index(row, 0).data().toString();
        return lines;
    };
    // Compares line endings, so whatever stands before the message, such as its time, does not
    // matter.
    const auto holds = [](const QStringList &lines, const QString &end) {
        return int(std::count_if(lines.begin(), lines.end(),
                                 [&end](const QString &line) { return line.endsWith(end); }));
    };
    auto panel = _panel();
    QVERIFY(panel);
    QVERIFY(_poll(*panel));
    TerminalLogBridge::add(QStringLiteral("written before the detach"));

    QTest::mouseClick(panel->tabBar()->detachButton(), Qt::LeftButton);
    QTRY_VERIFY(panel->detachedDialog() && panel->detachedDialog()->isVisible());
    auto *copy = panel->detachedDialog()->findChild<TerminalPanel *>("detachedTerminalPanel");
    QVERIFY(copy);
    // A panel's first poll reports nothing. Both panels make theirs before the order is placed, so
    // either of them could report it afterwards, and a doubled line would show.
    QVERIFY(_poll(*copy));
    QCOMPARE(holds(shown(copy), "written before the detach"), 1);

    // Both panels poll and both see the new position: the one journal tells of it once.
    QVERIFY(_place("EURUSD").value("success", false));
    QVERIFY(_poll(*panel));
    QVERIFY(_poll(*copy));
    const QString opened = QStringLiteral("D-1001 EURUSD 0.10 ") + _language->t("buy");
    const auto openedLines = [&opened](const QStringList &lines) {
        return lines.filter(opened).size();
    };
    QCOMPARE(openedLines(shown(panel.get())), 1);
    QCOMPARE(openedLines(shown(copy)), 1);
    TerminalLogBridge::add(QStringLiteral("written while detached"));
    // Written through the copy and not through the bridge: a line that starts in one panel has to
    // reach the other as well.
    copy->_addLog(QStringLiteral("written in the copy"));
    for (TerminalPanel *each : {panel.get(), copy}) {
        QCOMPARE(holds(shown(each), "written while detached"), 1);
        QCOMPARE(holds(shown(each), "written in the copy"), 1);
    }
    saveShot(panel->detachedDialog(), QStringLiteral("terminal_detached_journal"));

    QTest::mouseClick(panel->detachedDialog()->findChild<QPushButton *>("detachedClose"),
                      Qt::LeftButton);
    QTRY_VERIFY(!panel->detachedDialog());
    // Read after the copy has closed, to show that the main panel holds everything written during
    // its life, the copy's own line included.
    const QStringList kept = shown(panel.get());
    QCOMPARE(holds(kept, "written before the detach"), 1);
    QCOMPARE(openedLines(kept), 1);
    QCOMPARE(holds(kept, "written while detached"), 1);
    QCOMPARE(holds(kept, "written in the copy"), 1);
}

void TstTerminalPanel::historyTabLoadsAndExportsCsv()
{
    auto panel = _panel();
    QVERIFY(panel);
    QTest::mouseClick(panel->historyTab()->exportButton(), Qt::LeftButton);
    // Checked straight after the click with no closed orders loaded; the export must not ask for a
    // path when it has nothing to write.
    QVERIFY(_dialogs.asked.isEmpty()); // nothing to export: no dialog

    const Json placed = _place("EURUSD");
    const QString id = JsonText::textOf(placed["data"].value("id", Json()));
    QVERIFY(!id.isEmpty());
    // Opening and closing an order through the service gives the account one closed order, the
    // only row the history and the CSV should hold.
    QVERIFY(awaited(TradeApiService::instance().closeOrder(id, "simulated", _token))
                .value("success", false));
    QVERIFY(_double->clearRequests());
    QTest::mouseClick(panel->tabBar()->tabButton(1), Qt::LeftButton);
    QCOMPARE(panel->selectedTab(), 1);
    // The first visit to the tab starts the load, which the recorded status=closed request
    // confirms.
    QTRY_COMPARE(panel->history().size(), 1);
    QVERIFY(JsonText::dump(_double->requests()).contains("status=closed"));
    QVERIFY(_double->clearRequests());
    QTest::mouseClick(panel->tabBar()->tabButton(1), Qt::LeftButton); // rows held: no request
    // Only the 5 s poll may load the history meanwhile, and it asks for the orders first.
    const QStringList sent = requestLinesUpToNow(*_double);
    // Each poll that loads the history has asked for the open orders before it, so closed requests
    // cannot outnumber open ones. With two polls in between the record holds at most 2 and 2; a
    // load started by the click would add a closed request with no open one beside it.
    QVERIFY(sent.filter("status=closed").size() <= sent.filter("status=open").size());

    QTemporaryDir dir;
    _dialogs.answer = dir.filePath(QStringLiteral("history.csv"));
    QTest::mouseClick(panel->historyTab()->exportButton(), Qt::LeftButton);
    QTRY_COMPARE(_dialogs.asked.size(), 1);
    QTRY_VERIFY(currentNotice(panel.get()));
    QCOMPARE(currentNotice(panel.get())->text(),
             _language->t("export_ok") + QStringLiteral(": ") + *_dialogs.answer);
    QVERIFY(QFile::exists(*_dialogs.answer));
    QVERIFY(_dialogs.asked[0].startsWith(
        "ZOLN_history_" + QDate::currentDate().toString(Qt::ISODate) + ".csv|CSV|csv"));
    const QByteArray csv = readFile(*_dialogs.answer);
    // The file starts with the UTF-8 byte order mark, by which spreadsheet programs recognise the
    // encoding of translated headings.
    QVERIFY(csv.startsWith("\xEF\xBB\xBF" + _language->t("order_no").toUtf8() + ','));
    // Two line ends: the heading and the single closed order, each closed by its own newline.
    QCOMPARE(csv.count('\n'), 2);
    QVERIFY(csv.contains(",EURUSD,buy,0.1,"));
    auto *rows = panel->historyTab()->findChild<QListView *>();
    QVERIFY(rows && rows->isVisible());
    QCOMPARE(rows->model()->rowCount(), 1);
    saveShot(panel.get(), QStringLiteral("terminal_history"));
}

// The export as a trader makes it: the toolkit's own save dialog, a path typed into it, Enter.
void TstTerminalPanel::historyExportsThroughTheFileDialog()
{
    // Without an installed replacement the export opens the toolkit's dialog.
    SaveDialogs::install(nullptr);
    // A native dialog belongs to the platform and has no child widgets to find or type into. Qt's
    // own one does.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // A failed QVERIFY returns from the function at once, so the restoring is left to a guard and
    // not to lines at the end.
    const auto restore = qScopeGuard([this] {
        SaveDialogs::install(&_dialogs);
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false);
    });
    const Json placed = _place("EURUSD", "sell");
    const QString id = JsonText::textOf(placed["data"].value("id", Json()));
    QVERIFY(awaited(TradeApiService::instance().closeOrder(id, "simulated", _token))
                .value("success", false));
    // The expected row is built from the order as the service tells it, not from what the panel
    // loaded, so a field mixed up on the way would show.
    const Json closed = TradeApiService::extractOrders(
        awaited(TradeApiService::instance().getClosedOrders(trader, "simulated", _token)))[0];
    auto panel = _panel();
    QVERIFY(panel);
    QTest::mouseClick(panel->tabBar()->tabButton(1), Qt::LeftButton);
    QTRY_COMPARE(panel->history().size(), 1);

    QTest::mouseClick(panel->historyTab()->exportButton(), Qt::LeftButton);
    QFileDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = panel->window()->findChild<QFileDialog *>()) && dialog->isVisible());
    // "fileNameEdit" is the object name that Qt gives the name field inside its own file dialog.
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    QCOMPARE(name->text(), "ZOLN_history_" + QDate::currentDate().toString(Qt::ISODate) + ".csv");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("closed.csv"));
    QApplication::setActiveWindow(dialog); // as a click on it would
    // Keys sent before the field has the focus might not be taken as typed into it, so the focus
    // is awaited.
    QTRY_VERIFY(name->hasFocus());
    // Selects the suggested name, so that the typed path replaces it instead of being added to it.
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(name, dir.filePath(QStringLiteral("closed"))); // the dialog adds ".csv"
    QTest::keyClick(name, Qt::Key_Return);
    QTRY_VERIFY(currentNotice(panel.get()));
    QCOMPARE(currentNotice(panel.get())->text(),
             _language->t("export_ok") + QStringLiteral(": ") + path);

    QStringList header;
    for (const char *key : {"order_no", "symbol", "type", "lot", "open_price", "close_price",
                            "open_time", "close_time", "swap", "profit", "status"})
        header << _language->t(key);
    const auto field = [&closed](const char *key) {
        return JsonText::textOf(closed.value(key, Json()));
    };
    const int zone = panel->tzOffsetHours();
    // The CSV writes times with the year and in the account's zone. A time that cannot be shown
    // becomes an empty field, so the number of columns stays the same.
    const auto withYear = [](const Json &time, int offset) {
        return shownServiceTime(JsonText::textOf(time), offset, QStringLiteral("yyyy-MM-dd HH:mm"))
            .value_or(QString());
    };
    // The order's number as the history tab shows it.
    const QStringList row{field("order_number"),
                          QStringLiteral("EURUSD"),
                          QStringLiteral("sell"),
                          field("lots"),
                          field("open_price"),
                          field("close_price"),
                          withYear(closed.value("open_time", Json()), zone),
                          withYear(closed.value("closed_at", Json()), zone),
                          field("swap_total"),
                          field("profit"),
                          QStringLiteral("closed")};
    // The whole file is compared byte for byte, which fixes the order of the columns, the
    // separators, the mark at the start and the newline at the end.
    QCOMPARE(readFile(path), "\xEF\xBB\xBF" + header.join(QLatin1Char(',')).toUtf8() + '\n' +
                                 row.join(QLatin1Char(',')).toUtf8() + '\n');
}

void TstTerminalPanel::tradeTabClicksSurviveThePolls()
{
    // Two positions in EURUSD and one in XAUUSD: the pair collapses into one group row, while the
    // single one keeps a plain row.
    for (const char *symbol : {"EURUSD", "XAUUSD", "EURUSD"})
        QVERIFY(_place(symbol).value("success", false));
    // Twelve limits from 0.50 to 0.61 make the list longer than the view, which the scrolling
    // below needs.
    for (int i = 0; i < 12; ++i)
        QVERIFY(_place("GBPUSD", "buy", "limit", 0.5 + i * 0.01).value("success", false));
    auto panel = _panel();
    QVERIFY(panel);
    QVERIFY(_poll(*panel));
    TradeTab *tab = panel->tradeTab();
    QListView *list = tab->list();
    TradeListModel &model = tab->model();
    QCOMPARE(model.rowCount(), 2 + 1 + 12); // group EURUSD, XAUUSD, heading, 12 pending rows

    // The expand control of the group header.
    const QRect groupRow = list->visualRect(model.index(0));
    // The point 8 pixels in from the row's corner lies on the expand control. The click on a
    // member row further down goes 30 pixels in, to the row itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, groupRow.topLeft() + QPoint(8, 8));
    QVERIFY(panel->expandedSymbols().contains("EURUSD"));
    // The group header, its two members and the XAUUSD row make four, before the heading and the
    // twelve pending rows.
    QCOMPARE(model.rowCount(), 4 + 1 + 12);

    // A member row selects its position.
    const QRect member = list->visualRect(model.index(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, member.topLeft() + QPoint(30, 8));
    const QString selected = panel->positions()[0].apiOrderId;
    QCOMPARE(panel->selectedOrderId(), selected);

    // The row's close action opens the close dialog; cancelled, it leaves the list as it was.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, tab->actionRect(1, "close").center());
    CloseDialog *close = nullptr;
    QTRY_VERIFY((close = panel->findChild<CloseDialog *>()) && close->isVisible());
    QTest::mouseClick(close->cancelButton(), Qt::LeftButton);
    // Waits until the dialog is destroyed, so it no longer stands over the list when the scrolling
    // and the polls follow.
    QTRY_VERIFY(!panel->findChild<CloseDialog *>());

    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    const int scrolled = list->verticalScrollBar()->value();
    // Guards the test's own setup: if everything fitted into the view, the position would be 0
    // before and after, and the later comparison would prove nothing.
    QVERIFY(scrolled > 0);
    // A model that is reset or loses rows makes the view drop its place and selection. The spies
    // demand that polls with unchanged orders update the rows where they are.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    for (int i = 0; i < 2; ++i)
        QVERIFY(_poll(*panel));
    QCOMPARE(reset.count() + removed.count(), 0);
    QCOMPARE(list->verticalScrollBar()->value(), scrolled);
    QCOMPARE(panel->selectedOrderId(), selected);
    QVERIFY(panel->expandedSymbols().contains("EURUSD"));
    QCOMPARE(model.rowCount(), 4 + 1 + 12);
    list->verticalScrollBar()->setValue(0);
    saveShot(panel.get(), QStringLiteral("terminal_grouped"));
}

void TstTerminalPanel::pollsKeepTheUsersPlace()
{
    for (const char *symbol : {"EURUSD", "XAUUSD", "GBPUSD"})
        QVERIFY(_place(symbol).value("success", false));
    for (int i = 0; i < 12; ++i)
        QVERIFY(_place("GBPUSD", "buy", "limit", 0.5 + i * 0.01).value("success", false));
    // The interval is shared by all panels, so it is changed before this one is built and put back
    // to 5 s by the guard, also when a check fails.
    TerminalPanel::pollInterval = std::chrono::milliseconds(200);
    const auto restore = qScopeGuard([] { TerminalPanel::pollInterval = std::chrono::seconds(5); });
    auto panel = _panel();
    QVERIFY(panel);
    // The focus is compared across the polls, and a widget can hold it only in the active window.
    panel->activateWindow();
    TradeTab *tab = panel->tradeTab();
    QListView *list = tab->list();
    // Positions in three symbols without a group, the heading, and twelve pending orders. Waiting
    // for all of them also ensures that the search for XAUUSD below ends.
    QTRY_COMPARE(tab->model().rowCount(), 3 + 1 + 12);
    const auto waitTwoPolls = [this] {
        // If 4 polls are counted now, the wait ends at 7. The seventh is sent after the answers to
        // the fifth and sixth, so two whole polls have passed through the panel.
        const int before = ordersPolls(*_double);
        // A third poll asked: the two before it have been answered.
        return QTest::qWaitFor([&] { return ordersPolls(*_double) >= before + 3; }, 10000);
    };

    // The trade tab: a position chosen, the list scrolled down by the wheel.
    int row = 0;
    // The type is tested first, because std::get throws on a row that is no position, such as a
    // heading.
    while (!std::holds_alternative<Position>(tab->model().item(row)) ||
           std::get<Position>(tab->model().item(row)).symbol != "XAUUSD")
        ++row;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(tab->model().index(row)).topLeft() + QPoint(30, 8));
    const std::optional<QString> chosen = panel->selectedOrderId();
    QVERIFY(chosen);
    // The wheel is used instead of setting the scroll bar, so the view goes through the same input
    // handling as under a user's hand.
    realWheel(list->viewport(), -3);
    const int scrolled = list->verticalScrollBar()->value();
    QVERIFY(scrolled > 0);
    QWidget *focused = QApplication::focusWidget();
    QVERIFY(waitTwoPolls());
    QCOMPARE(list->verticalScrollBar()->value(), scrolled);
    QCOMPARE(panel->selectedOrderId(), chosen);
    QCOMPARE(QApplication::focusWidget(), focused);

    // The journal: a line chosen above its end while a poll brings a new line.
    QTest::mouseClick(panel->tabBar()->tabButton(8), Qt::LeftButton);
    // Forty lines are enough to overflow the panel, so the journal has something to scroll.
    for (int i = 0; i < 40; ++i)
        TerminalLogBridge::add(QStringLiteral("line %1").arg(i));
    QListView *journal = panel->journalTab()->list();
    QTRY_VERIFY(journal->verticalScrollBar()->maximum() > 0);
    realWheel(journal->viewport(), 4);
    const int journalScrolled = journal->verticalScrollBar()->value();
    // The view has to stand above its end. At the end, following new lines would be right, and the
    // test could not tell a jump from that.
    QVERIFY(journalScrolled < journal->verticalScrollBar()->maximum());
    // The same point serves to choose the line now and to find it after the polls. If the view
    // moves, another line lies under it.
    const QModelIndex line = journal->indexAt(QPoint(20, 30));
    QVERIFY(line.isValid());
    const QString lineText = line.data().toString();
    QTest::mouseClick(journal->viewport(), Qt::LeftButton, {}, QPoint(20, 30));
    QCOMPARE(journal->selectionModel()->selectedIndexes(), QModelIndexList{line});
    const JournalSince since(panel->logs());
    // The price 0.4 is below the twelve limits placed earlier, so its journal line cannot be
    // mistaken for one of theirs.
    QVERIFY(_place("GBPUSD", "buy", "limit", 0.4).value("success", false));
    QTRY_COMPARE(since.lines().filter(QStringLiteral("GBPUSD 0.10 Buy Limit @0.4 #")).size(), 1);
    QVERIFY(waitTwoPolls());
    QCOMPARE(journal->verticalScrollBar()->value(), journalScrolled);
    const QModelIndexList selected = journal->selectionModel()->selectedIndexes();
    QCOMPARE(selected.size(), 1);
    // The text is compared as well as the place, since a selection kept by row number could end up
    // on a different line when lines are added.
    QCOMPARE(selected.front().data().toString(), lineText);
    QCOMPARE(journal->indexAt(QPoint(20, 30)), selected.front());
}

void TstTerminalPanel::summaryMarginLevelColours_data()
{
    QTest::addColumn<double>("equity");
    QTest::addColumn<double>("margin");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("tone");
    // Nothing at risk: no level at all, and no danger colour.
    QTest::newRow("no margin") << 100.0 << 0.0 << "---" << int(Tone::Text);
    // A margin of 0.004 is shown as 0.00 and counts as none. Divided out it would read 100 / 0.004
    // * 100 = 2500000%, beside a margin of zero.
    QTest::newRow("a margin that reads 0.00") << 100.0 << 0.004 << "---" << int(Tone::Text);
    QTest::newRow("no margin, a loss") << -20.0 << 0.0 << "---" << int(Tone::Text);
    // The level is equity / margin * 100, here 75 / 100 * 100 = 75.0%. It lies below 100 and takes
    // the accent tone, while 250.0% keeps the text tone.
    QTest::newRow("75") << 75.0 << 100.0 << "75.0%" << int(Tone::Accent);
    QTest::newRow("250") << 250.0 << 100.0 << "250.0%" << int(Tone::Text);
}

void TstTerminalPanel::summaryMarginLevelColours()
{
    QFETCH(double, equity);
    QFETCH(double, margin);
    // The bar is tested by itself with made-up figures; it needs no panel and no login.
    AccountSummaryBar bar([this](const QString &key) { return _language->t(key); });
    bar.showSummary(AccountSummary::of(equity, margin, {}));
    QLabel *level = bar.cell("margin_level");
    QFETCH(QString, text);
    // The brackets of the surrounding tags are part of the search, so 75.0% does not also match
    // inside a longer number such as 175.0%.
    QVERIFY(level->text().contains(QLatin1Char('>') + text + QLatin1Char('<')));
    QTEST(level->property("valueTone").toInt(), "tone");
    QVERIFY(bar.cell("floating_pnl")->text().contains(QStringLiteral(">+0.00<")));
}

// Stops at the first price the double does not accept, so a failed step is seen before any figure
// is compared.
bool TstTerminalPanel::_setPrices(const QList<std::tuple<const char *, double, double>> &prices)
{
    for (const auto &[symbol, bid, ask] : prices)
        if (!_double
                 ->control("POST", "/_double/trading/price",
                           Json{{"symbol", symbol}, {"bid", bid}, {"ask", ask}})
                 .is_object())
            return false;
    return true;
}

namespace {

// The value text of a summary cell (its label is "<key>: " in a span of its own).
QString summaryValue(AccountSummaryBar *bar, const char *key)
{
    // Takes the text of the last span at the end of the cell: a label span followed by one with
    // 100.00 gives "100.00". A cell of another shape gives an empty string, which fails the
    // comparison.
    static const QRegularExpression last(QStringLiteral(">([^<]*)</span>$"));
    return last.match(bar->cell(QString::fromLatin1(key))->text()).captured(1);
}

} // namespace

void TstTerminalPanel::figuresMatchTheDoubleAtEachPoll()
{
    using namespace TerminalNumbers;
    // Fixed before the orders are placed, so each position has a known opening price that the
    // later steps move away from.
    QVERIFY(_setPrices({{"EURUSD", 1.10000, 1.10004},
                        {"USDCHF", 0.80000, 0.80004},
                        {"XAUUSD", 2000.00, 2000.40},
                        {"XAGUSD", 30.000, 30.030}}));
    QVERIFY(_place("EURUSD").value("success", false));
    QVERIFY(_place("USDCHF", "sell").value("success", false));
    QVERIFY(_place("XAUUSD").value("success", false));
    QVERIFY(_place("XAGUSD", "sell").value("success", false));
    // A limit far below the market. It must stay out of the four open orders and add no profit of
    // its own.
    QVERIFY(_place("EURUSD", "buy", "limit", 0.9).value("success", false));
    auto panel = _panel();
    QVERIFY(panel);

    // Each step moves every price before the panel's polls; gains first, then losses.
    const QList<QList<std::tuple<const char *, double, double>>> steps{
        {{"EURUSD", 1.10250, 1.10254},
         {"USDCHF", 0.79750, 0.79754},
         {"XAUUSD", 2010.50, 2010.90},
         {"XAGUSD", 29.812, 29.840}},
        {{"EURUSD", 1.09731, 1.09736},
         {"USDCHF", 0.80411, 0.80416},
         {"XAUUSD", 1992.37, 1992.80},
         {"XAGUSD", 30.577, 30.607}},
        {{"EURUSD", 1.10007, 1.10011},
         {"USDCHF", 0.79999, 0.80003},
         {"XAUUSD", 2000.01, 2000.41},
         {"XAGUSD", 30.001, 30.031}},
    };
    // The EURUSD buy opens at the ask of 1.10004. Its bid is then 1.10250, a gain, 1.09731, a
    // loss, and at last 1.10007, just 0.00003 above the opening price, where a slip in sign or
    // rounding shows most.
    for (qsizetype step = 0; step < steps.size(); ++step) {
        QVERIFY(_setPrices(steps[step]));
        // Prices and profits of the rows come with the orders, the figures of the bar with the
        // account. Both have to be read again after every change of price.
        QVERIFY(_poll(*panel));
        QVERIFY(finishes(panel->_fetchAccount()));

        // The expected figures are taken from the service's own account record, so the bar is held
        // to the service and not to a second calculation in the test.
        const Json accounts = _double->control(
            "GET", QStringLiteral("/api/v1/users/%1/accounts").arg(trader), nullptr, _token);
        Json account;
        for (const Json &entry : accounts.value("data", Json::array()))
            if (entry.value("account_type", "") == "simulated")
                account = entry;
        QVERIFY2(account.is_object(), "the double has no demo account");
        const double balance = account["balance"].get<double>();
        const double equity = account["equity"].get<double>();
        const double used = account["used_margin"].get<double>();
        // The margin is the divisor of the level below and must not be zero.
        QVERIFY(used > 0);
        AccountSummaryBar *bar = panel->summaryBar();
        // Added to both sides of each comparison. It changes no result, but a failure message then
        // says at which step it happened.
        const QString at = QStringLiteral(" at step %1").arg(step);
        QCOMPARE(summaryValue(bar, "balance") + at, fixed(balance, 2) + at);
        QCOMPARE(summaryValue(bar, "equity") + at, fixed(equity, 2) + at);
        QCOMPARE(summaryValue(bar, "margin") + at, fixed(used, 2) + at);
        QCOMPARE(summaryValue(bar, "free_margin") + at,
                 fixed(account["free_margin"].get<double>(), 2) + at);
        // The panel works the level out from equity and margin with one decimal: 1000 and 80 would
        // show as 1250.0%.
        QCOMPARE(summaryValue(bar, "margin_level") + at,
                 fixed(equity / used * 100, 1) + QLatin1Char('%') + at);
        QCOMPARE(summaryValue(bar, "floating_pnl") + at, signedFixed(equity - balance) + at);

        const Json open = _double->control(
            "GET",
            QStringLiteral("/api/v1/demo/users/%1/orders?account_type=simulated&status=open")
                .arg(trader),
            nullptr, _token);
        const Json &orders = open["data"]["orders"];
        QCOMPARE(orders.size(), size_t(4));
        const TradeListModel &model = panel->tradeTab()->model();
        const Translate t = [this](const QString &key) { return _language->t(key); };
        int checked = 0;
        for (int row = 0; row < model.rowCount(); ++row) {
            const auto *position = std::get_if<Position>(&model.item(row));
            if (!position)
                continue;
            for (const Json &order : orders) {
                // Rows and orders are matched by id, since the table need not list them in the
                // order of the service's answer.
                if (JsonText::textOf(order["id"]) != position->apiOrderId)
                    continue;
                // Each symbol has its own number of decimals, so the expected price is written
                // with the digits of that symbol.
                const int digits = int(ZolnSymbols::digits(position->symbol));
                const std::vector<Cell> cells =
                    tradeRowCells(model.item(row), TradeRowContext{t, 8});
                const QString of = QLatin1Char(' ') + position->symbol + at;
                QCOMPARE(cells.at(7).text + of,
                         fixed(order["current_price"].get<double>(), digits) + of);
                QCOMPARE(cells.at(10).text + of, signedFixed(order["profit"].get<double>()) + of);
                ++checked;
            }
        }
        // Rows that are no positions are skipped silently, so this count is what proves that all
        // four positions were compared.
        QCOMPARE(checked, 4);
    }
}

void TstTerminalPanel::accountFiguresOutOfRangeShowAsMissing_data()
{
    QTest::addColumn<Json>("balance");
    QTest::addColumn<Json>("margin");
    // Balance, equity, margin, free margin and margin level as the bar shows them.
    QTest::addColumn<QStringList>("shown");
    // Without a readable balance, everything derived from it is "-" too, while the margin of
    // 100.00 still stands by itself.
    const QStringList unreadableBalance{"-", "-", "100.00", "-", "-"};
    // Here balance and equity stay, and free margin and level, which need the margin, are "-". A
    // single dash means a figure that cannot be read; three dashes mean that there is no margin to
    // measure against.
    const QStringList unreadableMargin{"1000.00", "1000.00", "-", "-", "-"};
    // 1e308 is a finite double, so a test for infinity alone would let it through and the bar
    // would have to show 309 digits.
    QTest::newRow("a balance of 309 digits") << Json(1e308) << Json(100.0) << unreadableBalance;
    QTest::newRow("a debt of 309 digits") << Json(-1e308) << Json(100.0) << unreadableBalance;
    QTest::newRow("the text inf") << Json("inf") << Json(100.0) << unreadableBalance;
    QTest::newRow("a negative margin") << Json(1000.0) << Json(-250.5) << unreadableMargin;
    QTest::newRow("a margin of 309 digits") << Json(1000.0) << Json(1e308) << unreadableMargin;
    QTest::newRow("the text nan") << Json(1000.0) << Json("nan") << unreadableMargin;
    // Readable but below a cent: it shows as 0.00, leaves the free margin at the full 1000.00, and
    // gives no level.
    QTest::newRow("a margin too small to show")
        << Json(1000.0) << Json(1e-300)
        << QStringList{"1000.00", "1000.00", "0.00", "1000.00", "---"};
    // A debt is a valid figure: the free margin is -50 - 100 = -150.00 and the level -50 / 100 *
    // 100 = -50.0%.
    QTest::newRow("a negative balance stays")
        << Json(-50.0) << Json(100.0)
        << QStringList{"-50.00", "-50.00", "100.00", "-150.00", "-50.0%"};
}

void TstTerminalPanel::accountFiguresOutOfRangeShowAsMissing()
{
    QFETCH(Json, balance);
    QFETCH(Json, margin);
    const Json account{{"account_type", "simulated"},
                       {"account_number", "D-1001"},
                       {"balance", balance},
                       {"used_margin", margin}};
    // The fault is used to replace the answer, with status 200 and a body of its own, since the
    // double would not hold such figures by itself.
    QVERIFY(_double->setFault(
        "/api/v1/users/{userId}/accounts", "status",
        {{"status", 200}, {"body", Json{{"success", true}, {"data", Json::array({account})}}}}));
    auto panel = _panel();
    QVERIFY(panel);
    QVERIFY(finishes(panel->_fetchAccount()));
    AccountSummaryBar *bar = panel->summaryBar();
    QStringList shown;
    for (const char *key : {"balance", "equity", "margin", "free_margin", "margin_level"})
        shown << summaryValue(bar, key);
    QTEST(shown, "shown");
    // There are no open positions, so the floating result is zero whatever the account says. For
    // the same reason the equity equals the balance in the table of expected values.
    QCOMPARE(summaryValue(bar, "floating_pnl"), QStringLiteral("+0.00"));
}

void TstTerminalPanel::dayOrderReadsDayInTheAccountsZone_data()
{
    QTest::addColumn<QString>("machineZone");
    QTest::addColumn<QString>("accountZone");
    // The first two rows have machine and account in the same zone. The last two set them apart,
    // so a label worked out in the machine's zone would differ near the end of a day.
    QTest::newRow("Shanghai machine, Shanghai account") << "Asia/Shanghai"
                                                        << "Asia/Shanghai";
    QTest::newRow("UTC machine, UTC account") << "UTC"
                                              << "UTC";
    QTest::newRow("UTC machine, Shanghai account") << "UTC"
                                                   << "Asia/Shanghai";
    QTest::newRow("Shanghai machine, account at -10") << "Asia/Shanghai"
                                                      << "Pacific/Honolulu";
}

void TstTerminalPanel::dayOrderReadsDayInTheAccountsZone()
{
    QFETCH(QString, machineZone);
    QFETCH(QString, accountZone);
    // Holds the process in the chosen zone for the length of this test, so it has to stay a named
    // object.
    const MachineZone zone(machineZone);
    QVERIFY(_double
                ->control("PUT", QStringLiteral("/api/v1/users/%1/timezone").arg(trader),
                          Json{{"timezone", JsonText::toStd(accountZone)}}, _token)
                .value("success", false));
    for (const char *tif : {"day", "week"}) {
        Json body = marketOrderBody(trader, "simulated");
        body["order_type"] = "limit";
        // The price marks which order is which when the rows are read back: 0.5 for the day order,
        // 0.6 for the week order.
        body["price"] = QByteArray(tif) == "day" ? 0.5 : 0.6;
        body["time_in_force"] = tif;
        QVERIFY(
            awaited(TradeApiService::instance().createOrder(body, _token)).value("success", false));
    }
    auto panel = _panel();
    QVERIFY(panel);
    // The account is read first because the labels depend on its zone. A poll made before that
    // would name the orders by another offset.
    QVERIFY(finishes(panel->_fetchAccount()));
    QCOMPARE(panel->tzOffsetHours(), TimezoneUtils::offsetHours(accountZone));
    QVERIFY(_poll(*panel));
    QCOMPARE(panel->pendingOrders().size(), 2);
    for (const Json &row : panel->pendingOrders()) {
        // 0.5 is exact in binary, so comparing the price with == is sound here.
        const QString expected =
            row["price"].get<double>() == 0.5 ? _language->t("tif_day") : _language->t("tif_week");
        QCOMPARE(JsonText::textOf(row["tif"]), expected);
    }
    // The trade tab shows the label on the row.
    const TradeListModel &model = panel->tradeTab()->model();
    const Translate t = [this](const QString &key) { return _language->t(key); };
    QStringList shown;
    // The label was already settled when the order was read, so the offset of 8 given to the row
    // does not alter it, even for the account at -10.
    for (int row = 0; row < model.rowCount(); ++row)
        for (const Cell &cell : tradeRowCells(model.item(row), TradeRowContext{t, 8}))
            shown << cell.text;
    // One row for each label: the week order must not read as a day order, nor the other way
    // round.
    QCOMPARE(shown.filter(_language->t("tif_day")).size(), 1);
    QCOMPARE(shown.filter(_language->t("tif_week")).size(), 1);
}

QTEST_MAIN(TstTerminalPanel)
#include "tst_terminal_panel.moc"
