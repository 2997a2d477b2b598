// The trade tab's actions against the service double, from the rows' buttons, the dialogs and the
// close shortcut: close whole and in part, close all and close by symbol one request after
// another with their counts, stop loss and take profit, the trailing stop, cancelling and editing
// pending orders (also when the new order is refused after the old one was cancelled), and
// every confirm sending one request however often it is pressed.
#include "double_click.h"
#include "services/desktop/language_service.h"
#include "services/trade/lots_text.h"
#include "services/trade/trade_api_service.h"
#include "services/trade/zoln_symbols.h"
#include "ui/modal_dialog.h"
#include "ui/notice.h"
#include "widgets/terminal/close_dialog.h"
#include "widgets/terminal/in_flight_orders.h"
#include "widgets/terminal/modify_dialog.h"
#include "widgets/terminal/pending_edit_dialog.h"
#include "widgets/terminal/terminal_panel.h"
#include "widgets/terminal/trade_tab.h"
#include "widgets/terminal/trailing_stop_dialog.h"

#include "double_session.h"
#include "fake_shell.h"
#include "journal_lines.h"
#include "panel_first_poll.h"
#include "request_lines.h"
#include "test_env.h"
#include "top_level.h"
#include "trade_api_fixture.h"
#include "trade_tab_bench.h"
#include "view_shot.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

namespace {

constexpr qint64 trader = 1001;

QString bodyOf(const Json &request)
{
    return JsonText::fromStd(request.value("body", std::string()));
}

} // namespace

class TstTerminalActions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void closeWholeFromTheRow_data();
    void closeWholeFromTheRow();
    void closePartFromTheRow();
    void refusedCloseKeepsThePosition();
    void closeAllOneAfterAnother();
    void closeAllWithoutApiIdsEmptiesTheList();
    void closeAllOfASymbol();
    void closeAllRunsOnceAtATime();
    void busyPositionRefusesAnotherAction_data();
    void busyPositionRefusesAnotherAction();
    void pendingOrderIsCancelledOnce();
    void idsInRoutesArePercentEncoded();
    void cancelPendingOrder();
    void modifyFromTheRowAndTheTopBar();
    void trailingStopMovesTheStopLossOnce();
    void trailingStopFromTheCurrentPrice_data();
    void trailingStopFromTheCurrentPrice();
    void pendingEditWhenTheNewOrderIsRefused();
    void stopLimitEditKeepsItsStopPrice();
    void pendingEditWithoutAPriceSendsNothing();
    void closeShortcut();

private:
    std::unique_ptr<TerminalPanel> _panel();
    QString _place(const char *symbol, double lots = 0.1, const char *type = "market",
                   double price = 0);
    bool _poll(TerminalPanel &panel) { return finishes(panel._fetchOrders()); }
    // The polls of the orders answer `orders` (maps of the trade API), as open and as pending.
    bool _answerOrders(const Json &orders);
    // The service refuses the next `action` ("close", "cancel", ...) of `orderId` (any when empty)
    // with `error`, and changes nothing.
    bool _refuse(const char *action, const char *error, const QString &orderId = {});
    // The service acts on each `action` ("close", "cancel") at once but answers it late: late
    // beside the looks at the log, which a loaded machine makes slow.
    bool _answerLate(const char *action)
    {
        return _double->setFault(QStringLiteral("/api/v1/demo/orders/{orderId}/") + action, "stall",
                                 {{"delay_ms", 5000}});
    }
    // The requests whose path ends with `suffix`, oldest first.
    QList<Json> _requests(const QString &method, const QString &suffix);
    // A request holding `later` reached the double after the last one holding `earlier`.
    bool _cameAfter(const QString &later, const QString &earlier)
    {
        return cameAfter(requestLines(*_double), later, earlier);
    }
    QStringList _logUpToNow() { return requestLinesUpToNow(*_double); }
    void _clickAction(TerminalPanel &panel, int row, const QString &action);
    QLabel *_notice(TerminalPanel &panel) { return currentNotice(&panel); }

    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<ServiceDouble> _double;
    std::unique_ptr<LanguageService> _language;
    FakeSession _session;
    QString _token;
};

void TstTerminalActions::initTestCase()
{
    QVERIFY(startDoubleBench(_appData, _double, _language, _token));
}

void TstTerminalActions::init()
{
    QVERIFY(_double->clearFaults());
    QVERIFY(_double->control("POST", "/_double/trading/reset").is_object());
    _session.setSignedIn(trader, QStringLiteral("D-1001"), true, _token);
}

void TstTerminalActions::cleanup()
{
    QTRY_VERIFY(terminalCloseHook().isEmpty());
    // The double numbers its orders anew after each reset: an answer still held for this case
    // would leave its mark on an order id of the next.
    QTRY_VERIFY_WITH_TIMEOUT(InFlightOrders::shared().idle(), 20000);
}

std::unique_ptr<TerminalPanel> TstTerminalActions::_panel()
{
    return shownTerminalPanel(*_double, _session, *_language);
}

QString TstTerminalActions::_place(const char *symbol, double lots, const char *type, double price)
{
    return placeOnDouble(_token, symbol, lots, type, price);
}

bool TstTerminalActions::_answerOrders(const Json &orders)
{
    const Json body{{"success", true}, {"data", {{"orders", orders}}}};
    return _double->setFault("/api/v1/demo/users/{userId}/orders", "status",
                             {{"status", 200}, {"body", body}, {"method", "GET"}});
}

bool TstTerminalActions::_refuse(const char *action, const char *error, const QString &orderId)
{
    const Json answer = _double->control(
        "POST", "/_double/trading/refuse",
        Json{{"action", action}, {"order_id", JsonText::toStd(orderId)}, {"error", error}});
    return answer.is_object() && answer.value("success", false);
}

QList<Json> TstTerminalActions::_requests(const QString &method, const QString &suffix)
{
    QList<Json> found;
    for (const Json &entry : _double->requests())
        if (JsonText::fromStd(entry.value("method", "")) == method &&
            JsonText::fromStd(entry.value("path", "")).endsWith(suffix))
            found << entry;
    return found;
}

void TstTerminalActions::_clickAction(TerminalPanel &panel, int row, const QString &action)
{
    clickTradeAction(panel, row, action);
}

void TstTerminalActions::closeWholeFromTheRow_data()
{
    QTest::addColumn<double>("lots");
    QTest::addColumn<QString>("shown");
    QTest::newRow("half a lot") << 0.5 << "0.50";
    // Any positive size is placed: the dialog offers exactly what is open, not a rounded 0.01.
    QTest::newRow("half a hundredth") << 0.005 << "0.005";
}

void TstTerminalActions::closeWholeFromTheRow()
{
    QFETCH(double, lots);
    QFETCH(QString, shown);
    QVERIFY(!_place("EURUSD", lots).isEmpty());
    auto panel = _panel();
    QVERIFY(panel);
    QVERIFY(_poll(*panel));
    QCOMPARE(panel->positions().size(), 1);
    QVERIFY(_double->clearRequests());

    _clickAction(*panel, 0, "close");
    CloseDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog<CloseDialog>(panel.get())));
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(dialog->lotsField()->text(), shown);
    saveScreenShot(panel.get(), QStringLiteral("terminal_close_dialog"));
    const JournalSince journal(panel->logs());
    QTest::keyClick(dialog->lotsField(), Qt::Key_Return);
    QTest::keyClick(dialog->lotsField(), Qt::Key_Return);
    QTRY_VERIFY(panel->positions().isEmpty()); // removed at once, before any poll
    // The one-second notice comes with the journal line: read it then, before it is gone.
    const QString line = "D-1001 EURUSD " + shown + ' ' + _language->t("close_success");
    QTRY_VERIFY_WITH_TIMEOUT(journal.has(line), 15000);
    QVERIFY(_notice(*panel));
    QCOMPARE(_notice(*panel)->text(), _language->t("close_success") + ": EURUSD " + shown);
    QCOMPARE(_notice(*panel)->property("seconds").toInt(), 1);
    QCOMPARE(journal.count(line), 1);
    // The history is loaded after the answer: a second close would have reached the double first.
    QTRY_VERIFY(_cameAfter("status=closed", "PUT "));
    const QList<Json> closes = _requests("PUT", "/close");
    QCOMPARE(closes.size(), 1);
    QVERIFY(bodyOf(closes[0]).isEmpty()); // a whole close sends no lots
}

void TstTerminalActions::closePartFromTheRow()
{
    QVERIFY(!_place("EURUSD", 0.5).isEmpty());
    auto panel = _panel();
    QVERIFY(panel);
    QVERIFY(_poll(*panel));
    QVERIFY(_double->clearRequests());
    _clickAction(*panel, 0, "close");
    CloseDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog<CloseDialog>(panel.get())));
    dialog->lotsField()->clear();
    QTest::keyClicks(dialog->lotsField(), QStringLiteral("0.2"));
    const JournalSince journal(panel->logs());
    doubleClick(dialog->confirmButton());
    QTRY_VERIFY_WITH_TIMEOUT(journal.has("EURUSD 0.20 " + _language->t("close_success")), 15000);
    QVERIFY(_notice(*panel)); // shown with the journal line, for one second
    QCOMPARE(_notice(*panel)->text(), _language->t("close_success") + ": EURUSD 0.20");
    QCOMPARE(panel->positions().size(), 1); // fetched again: the rest stays open
    QCOMPARE(panel->positions()[0].lots, 0.3);
    QTRY_VERIFY(_cameAfter("status=closed", "PUT "));
    QCOMPARE(journal.count("EURUSD 0.20 " + _language->t("close_success")), 1);
    const QList<Json> closes = _requests("PUT", "/close");
    QCOMPARE(closes.size(), 1);
    QCOMPARE(bodyOf(closes[0]), QStringLiteral(R"({"lots":0.2})"));
}

void TstTerminalActions::refusedCloseKeepsThePosition()
{
    QVERIFY(!_place("EURUSD").isEmpty());
    auto panel = _panel();
    QVERIFY(panel);
    QVERIFY(_poll(*panel));
    QVERIFY(_refuse("close", "market closed"));
    _clickAction(*panel, 0, "close");
    CloseDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog<CloseDialog>(panel.get())));
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    QTRY_VERIFY(_notice(*panel) &&
                _notice(*panel)->text() == _language->t("close_failed") + ": market closed");
    QCOMPARE(_notice(*panel)->property("kind").toInt(), int(NoticeKind::Failure));
    QCOMPARE(_notice(*panel)->property("seconds").toInt(), 2);
    QCOMPARE(panel->positions().size(), 1);
}

void TstTerminalActions::closeAllOneAfterAnother()
{
    QStringList ids;
    for (const char *symbol : {"EURUSD", "XAUUSD", "GBPUSD"})
        ids << _place(symbol);
    QVERIFY(!ids.contains(QString()));
    auto panel = _panel();
    QVERIFY(panel);
    QVERIFY(_poll(*panel));
    QCOMPARE(panel->positions().size(), 3);
    QStringList listed;
    for (const Position &p : panel->positions())
        listed << p.apiOrderId;
    // The second is refused, the first answers late: nothing else goes out meanwhile. The delay
    // is long beside the looks at the log, which a loaded machine makes slow.
    QVERIFY(_refuse("close", "no", listed[1]));
    QVERIFY(_double->setFault("/api/v1/demo/orders/" + listed[0] + "/close", "stall",
                              {{"delay_ms", 3000}}));
    QVERIFY(_double->clearRequests());
    const JournalSince journal(panel->logs());
    QTest::mouseClick(panel->tradeTab()->findChild<QPushButton *>("closeAll"), Qt::LeftButton);
    QTRY_COMPARE(_requests("PUT", "/close").size(), 1);
    // A request of the test's own, sent while the first close waits for its answer, comes
    // before any other close.
    QCOMPARE(_logUpToNow().filter("/close").size(), 1);

    const QString done = _language->t("close_complete") + ": 2/1";
    QTRY_VERIFY_WITH_TIMEOUT(_notice(*panel) && _notice(*panel)->text() == done, 10000);
    QCOMPARE(_notice(*panel)->property("seconds").toInt(), 2);
    QCOMPARE(journal.count(done), 1);
    QStringList closed;
    for (const Json &request : _requests("PUT", "/close"))
        closed << JsonText::fromStd(request["params"].value("orderId", ""));
    QCOMPARE(closed, listed); // in list order
    // The orders are fetched once more at the end: only the refused one is left.
    QCOMPARE(panel->positions().size(), 1);
    QCOMPARE(panel->positions()[0].apiOrderId, listed[1]);
}

void TstTerminalActions::closeAllWithoutApiIdsEmptiesTheList()
{
    auto panel = _panel();
    QVERIFY(panel);
    QVERIFY(_poll(*panel));
    const Json orders = Json::array(
        {Json{{"order_number", "N-1"}, {"symbol", "EURUSD"}, {"side", "buy"}, {"lots", 0.1}},
         Json{{"order_number", "N-2"}, {"symbol", "XAUUSD"}, {"side", "sell"}, {"lots", 0.2}}});
    QVERIFY(_answerOrders(orders));
    QVERIFY(_poll(*panel));
    QCOMPARE(panel->positions().size(), 2);
    const JournalSince journal(panel->logs());
    QVERIFY(_double->clearRequests());
    QTest::mouseClick(panel->tradeTab()->findChild<QPushButton *>("closeAll"), Qt::LeftButton);
    QVERIFY(panel->positions().isEmpty()); // at once
    QVERIFY(_logUpToNow().filter("/close").isEmpty());
    QVERIFY(journal.lines().filter(_language->t("close_complete")).isEmpty());
}

void TstTerminalActions::closeAllOfASymbol()
{
    const QString real = _place("EURUSD");
    QVERIFY(!real.isEmpty());
    const Json listed = awaited(TradeApiService::instance().getOrders(
        trader, "simulated", _token, QStringLiteral("open")))["data"]["orders"];
    QCOMPARE(listed.size(), size_t(1));
    // One without an id, one the service does not know.
    const Json orders = Json::array(
        {listed[0],
         Json{{"order_number", "N-2"}, {"symbol", "EURUSD"}, {"side", "buy"}, {"lots", 0.1}},
         Json{{"id", "missing-3"}, {"symbol", "EURUSD"}, {"side", "sell"}, {"lots", 0.1}}});
    auto panel = _panel();
    QVERIFY(panel);
    QVERIFY(_poll(*panel));
    QVERIFY(_answerOrders(orders));
    QVERIFY(_poll(*panel));
    QCOMPARE(panel->positions().size(), 3);
    QVERIFY(_double->clearRequests());

    // Cancel, then a tap beside the question: nothing is sent.
    for (const QString how : {"cancel", "outside"}) {
        _clickAction(*panel, 0, "close_symbol");
        ModalDialog *question = nullptr;
        QTRY_VERIFY((question = shownConfirm(panel.get())));
        QCOMPARE(question->findChild<QLabel *>("confirmMessage")->text(),
                 "EURUSD: 3 " + _language->t("position_count"));
        QVERIFY(QTest::qWaitForWindowExposed(question));
        if (how == QLatin1String("cancel"))
            QTest::mouseClick(question->findChild<QPushButton *>("confirmNo"), Qt::LeftButton);
        else
            QTest::mouseClick(question, Qt::LeftButton, {}, QPoint(-20, -20));
        QTRY_VERIFY(!shownConfirm(panel.get()));
    }
    QVERIFY(_logUpToNow().filter("/close").isEmpty());

    _clickAction(*panel, 0, "close_symbol");
    ModalDialog *question = nullptr;
    QTRY_VERIFY((question = shownConfirm(panel.get())));
    QVERIFY(QTest::qWaitForWindowExposed(question));
    saveScreenShot(panel.get(), QStringLiteral("terminal_close_symbol"));
    JournalSince journal(panel->logs());
    doubleClick(question->findChild<QPushButton *>("confirmYes"));
    const QString title = _language->t("close_all_symbol") + ": ";
    QTRY_VERIFY(_notice(*panel) && _notice(*panel)->text() == title + "1/3");
    QCOMPARE(_notice(*panel)->property("seconds").toInt(), 2);
    QCOMPARE(journal.count(title + "EURUSD 1/1"), 1);
    // The run ends with a poll of the orders: a second run's first close came before it.
    QVERIFY(_cameAfter("GET ", "PUT "));
    QCOMPARE(_requests("PUT", "/close").size(), 2); // one run, the position without an id skipped

    // The polls still list all three; a doubled Enter on the question starts one run too, and
    // this time the service knows neither of the two it is asked to close.
    _clickAction(*panel, 0, "close_symbol");
    QTRY_VERIFY((question = shownConfirm(panel.get())));
    QVERIFY(QTest::qWaitForWindowExposed(question));
    journal = JournalSince(panel->logs());
    QTest::keyClick(question, Qt::Key_Return);
    QTest::keyClick(question, Qt::Key_Return);
    QTRY_VERIFY(journal.has(title + "EURUSD 0/2"));
    QCOMPARE(_notice(*panel)->text(), title + "0/3");
    QVERIFY(_cameAfter("GET ", "PUT "));
    QCOMPARE(journal.lines().filter(title + "EURUSD").size(), 1);
    QCOMPARE(_requests("PUT", "/close").size(), 4);
}

void TstTerminalActions::closeAllRunsOnceAtATime()
{
    QVERIFY(!_place("EURUSD").isEmpty());
    QVERIFY(!_place("XAUUSD").isEmpty());
    auto panel = _panel();
    QVERIFY(panel);
    QVERIFY(_poll(*panel));
    QCOMPARE(panel->positions().size(), 2);
    QVERIFY(_answerLate("close"));
    QVERIFY(_double->clearRequests());
    auto *closeAll = panel->tradeTab()->findChild<QPushButton *>("closeAll");
    const JournalSince journal(panel->logs());
    doubleClick(closeAll);
    QTRY_COMPARE(_requests("PUT", "/close").size(), 1);
    QTest::mouseClick(closeAll, Qt::LeftButton); // pressed again while the first answer is due

    const QString complete = _language->t("close_complete") + ": ";
    QTRY_VERIFY_WITH_TIMEOUT(journal.has(complete + "2/0"), 30000);
    // The run ended with a poll of the orders: the closes of a second run would be in by now.
    QCOMPARE(_logUpToNow().filter("/close").size(), 2);
    QCOMPARE(journal.lines().filter(complete).size(), 1);
    QVERIFY(panel->positions().isEmpty());

    // With the run over, close all runs again.
    QVERIFY(_double->clearFaults());
    QVERIFY(!_place("GBPUSD").isEmpty());
    QVERIFY(_poll(*panel));
    QTest::mouseClick(closeAll, Qt::LeftButton);
    QTRY_VERIFY(journal.has(complete + "1/0"));
}

void TstTerminalActions::busyPositionRefusesAnotherAction_data()
{
    QTest::addColumn<QString>("second"); // a row action, or "close_all"
    QTest::newRow("close") << "close";
    QTest::newRow("modify") << "modify";
    QTest::newRow("trailing") << "trailing";
    QTest::newRow("close all") << "close_all";
}

void TstTerminalActions::busyPositionRefusesAnotherAction()
{
    QFETCH(QString, second);
    QVERIFY(!_place("EURUSD").isEmpty());
    QVERIFY(!_place("XAUUSD").isEmpty());
    auto panel = _panel();
    QVERIFY(panel);
    QVERIFY(_poll(*panel));
    QCOMPARE(panel->positions().size(), 2);
    const QString busy = panel->positions()[0].apiOrderId;
    // The first close is refused, late: the row stays, and stays free once the answer is in.
    QVERIFY(_refuse("close", "market closed", busy));
    QVERIFY(_answerLate("close"));
    QVERIFY(_double->clearRequests());
    _clickAction(*panel, 0, "close");
    CloseDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog<CloseDialog>(panel.get())));
    QTest::keyClick(dialog->lotsField(), Qt::Key_Return);
    QTRY_COMPARE(_requests("PUT", "/close").size(), 1);

    const JournalSince journal(panel->logs());
    if (second == QLatin1String("close_all")) {
        QTest::mouseClick(panel->tradeTab()->findChild<QPushButton *>("closeAll"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(journal.has(_language->t("close_complete") + ": 1/0"), 30000);
    } else {
        _clickAction(*panel, 0, second);
        QVERIFY(!shownDialog<PositionDialog>(panel.get())); // nothing opens on the busy row
    }
    QStringList closed;
    for (const Json &request : _requests("PUT", "/close"))
        closed << JsonText::fromStd(request["params"].value("orderId", ""));
    QCOMPARE(closed.count(busy), 1);

    // Once the answer is in (the run's own notice may take its place), the row takes an action
    // again.
    const auto closeOpens = [&] {
        if (shownDialog<CloseDialog>(panel.get()))
            return true;
        const QRect rect = panel->tradeTab()->actionRect(0, "close");
        QTest::mouseClick(panel->tradeTab()->list()->viewport(), Qt::LeftButton, {}, rect.center());
        return shownDialog<CloseDialog>(panel.get()) != nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(closeOpens(), 30000);
    QCOMPARE(panel->positions()[0].apiOrderId, busy);
    if (second != QLatin1String("close_all"))
        QCOMPARE(_notice(*panel)->text(), _language->t("close_failed") + ": market closed");
    dialog = shownDialog<CloseDialog>(panel.get());
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(!shownDialog<CloseDialog>(panel.get()));
}

void TstTerminalActions::pendingOrderIsCancelledOnce()
{
    QVERIFY(!_place("EURUSD", 0.1, "limit", 1.0).isEmpty());
    auto panel = _panel();
    QVERIFY(panel);
    QVERIFY(_poll(*panel));
    QCOMPARE(panel->pendingOrders().size(), 1);
    QVERIFY(_answerLate("cancel"));
    QVERIFY(_double->clearRequests());
    // Rows: the pending heading, then the order.
    _clickAction(*panel, 1, "delete_pending");
    QTRY_COMPARE(_requests("PUT", "/cancel").size(), 1);
    _clickAction(*panel, 1, "delete_pending"); // again while the answer is due
    QTRY_VERIFY_WITH_TIMEOUT(panel->pendingOrders().isEmpty(), 30000);
    QCOMPARE(_logUpToNow().filter("/cancel").size(), 1);
}

void TstTerminalActions::idsInRoutesArePercentEncoded()
{
    auto panel = _panel();
    QVERIFY(panel);
    QVERIFY(_poll(*panel));
    QVERIFY(_answerOrders(Json::array({Json{{"id", "a/b c?d"},
                                            {"order_number", "N-1"},
                                            {"symbol", "EURUSD"},
                                            {"side", "buy"},
                                            {"lots", 0.1}}})));
    QVERIFY(_poll(*panel));
    QVERIFY(_double->clearRequests());
    _clickAction(*panel, 0, "close");
    CloseDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog<CloseDialog>(panel.get())));
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    QTRY_VERIFY(_notice(*panel) &&
                _notice(*panel)->text().startsWith(_language->t("close_failed") + ": "));
    const QList<Json> closes = _requests("PUT", "/close");
    QCOMPARE(closes.size(), 1);
    QCOMPARE(JsonText::fromStd(closes[0]["target"]),
             QStringLiteral("/api/v1/demo/orders/a%2Fb%20c%3Fd/close"));
}

void TstTerminalActions::cancelPendingOrder()
{
    QVERIFY(!_place("EURUSD", 0.1, "limit", 1.0).isEmpty());
    QVERIFY(!_place("EURUSD", 0.1, "limit", 0.9).isEmpty());
    auto panel = _panel();
    QVERIFY(panel);
    QVERIFY(_poll(*panel));
    QCOMPARE(panel->pendingOrders().size(), 2);
    const QString first = JsonText::fromStd(panel->pendingOrders()[0]["orderNo"]);
    const QString firstId = JsonText::fromStd(panel->pendingOrders()[0]["apiOrderId"]);

    // Rows: the pending heading, then the two orders.
    const JournalSince journal(panel->logs());
    _clickAction(*panel, 1, "delete_pending");
    QTRY_COMPARE(panel->pendingOrders().size(), 1);
    const QString cancelled = first + ' ' + _language->t("cancelled");
    QCOMPARE(_notice(*panel)->text(), _language->t("pending_order") + ' ' + cancelled);
    QCOMPARE(_notice(*panel)->property("seconds").toInt(), 1);
    QCOMPARE(journal.count("D-1001 " + cancelled), 1);
    // The row under the click is the one left only once the first cancel has ended; before, the
    // click would land on the cancelled order, whose action is still under way.
    QTRY_VERIFY(!InFlightOrders::shared().orderBusy(QStringLiteral("D-1001"), firstId));

    QVERIFY(_refuse("cancel", "order is busy"));
    _clickAction(*panel, 1, "delete_pending");
    QTRY_VERIFY(_notice(*panel) &&
                _notice(*panel)->text() == _language->t("cancel_failed") + ": order is busy");
    QCOMPARE(_notice(*panel)->property("kind").toInt(), int(NoticeKind::Failure));
    QCOMPARE(_notice(*panel)->property("seconds").toInt(), 2);
    QCOMPARE(panel->pendingOrders().size(), 1);
}

void TstTerminalActions::modifyFromTheRowAndTheTopBar()
{
    auto panel = _panel();
    QVERIFY(panel);
    QVERIFY(_poll(*panel));
    auto *modifySelected = panel->tradeTab()->findChild<QPushButton *>("modifySelected");
    QTest::mouseClick(modifySelected, Qt::LeftButton);
    QCOMPARE(_notice(*panel)->text(), _language->t("select_position_to_modify"));
    QCOMPARE(_notice(*panel)->property("seconds").toInt(), 1); // no positions

    QVERIFY(!_place("EURUSD").isEmpty());
    QVERIFY(_poll(*panel));
    QTest::mouseClick(modifySelected, Qt::LeftButton);
    QCOMPARE(_notice(*panel)->property("seconds").toInt(), 2); // none selected
    QVERIFY(!shownDialog<ModifyDialog>(panel.get()));

    QVERIFY(_double->clearRequests());
    _clickAction(*panel, 0, "modify");
    ModifyDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog<ModifyDialog>(panel.get())));
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    dialog->stopLossField()->setText(QStringLiteral("0.5"));
    dialog->takeProfitField()->setText(QStringLiteral("1.9"));
    const JournalSince journal(panel->logs());
    QTest::keyClick(dialog->takeProfitField(), Qt::Key_Return);
    QTest::keyClick(dialog->takeProfitField(), Qt::Key_Return);
    QTRY_VERIFY(journal.has(_language->t("modify_order") + ": EURUSD SL/TP"));
    QTRY_COMPARE(panel->positions()[0].sl, 0.5); // the double holds the change
    QCOMPARE(panel->positions()[0].tp, 1.9);
    // The orders are fetched after the answer: a second change would have come before.
    QTRY_VERIFY(_cameAfter("GET ", "PUT "));
    QCOMPARE(_requests("PUT", "/modify").size(), 1);

    // The selected row through the top bar.
    const QRect row = panel->tradeTab()->list()->visualRect(panel->tradeTab()->model().index(0));
    QTest::mouseClick(panel->tradeTab()->list()->viewport(), Qt::LeftButton, {},
                      row.topLeft() + QPoint(30, 8));
    QVERIFY(panel->selectedOrderId());
    QTest::mouseClick(modifySelected, Qt::LeftButton);
    QTRY_VERIFY((dialog = shownDialog<ModifyDialog>(panel.get())));
    QCOMPARE(dialog->stopLossField()->text(), QStringLiteral("0.5"));
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(!shownDialog<ModifyDialog>(panel.get()));
    QCOMPARE(_logUpToNow().filter("/modify").size(), 1);
}

void TstTerminalActions::trailingStopMovesTheStopLossOnce()
{
    QVERIFY(_double
                ->control("POST", "/_double/trading/price",
                          Json{{"symbol", "EURUSD"}, {"bid", 1.08523}, {"ask", 1.08527}})
                .is_object());
    QVERIFY(!_place("EURUSD").isEmpty());
    auto panel = _panel();
    QVERIFY(panel);
    QVERIFY(_poll(*panel));
    const Position position = panel->positions()[0];
    QVERIFY(_double->clearRequests());

    // Zero points: nothing is sent.
    _clickAction(*panel, 0, "trailing");
    TrailingStopDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog<TrailingStopDialog>(panel.get())));
    dialog->pointsField()->setText(QStringLiteral("0"));
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    QTRY_VERIFY(!shownDialog<TrailingStopDialog>(panel.get()));
    QVERIFY(_logUpToNow().filter("/modify").isEmpty());

    _clickAction(*panel, 0, "trailing");
    QTRY_VERIFY((dialog = shownDialog<TrailingStopDialog>(panel.get())));
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    saveScreenShot(panel.get(), QStringLiteral("terminal_trailing_dialog"));
    QTest::keyClick(dialog->pointsField(), Qt::Key_Return);
    QTest::keyClick(dialog->pointsField(), Qt::Key_Return);
    const double expected =
        QString::number(position.currentPrice - 50 * 0.00001, 'f', 5).toDouble();
    const QString shown = QString::number(expected, 'f', 5);
    QTRY_VERIFY(_notice(*panel) && _notice(*panel)->text() == _language->t("trailing_stop") + ' ' +
                                                                  _language->t("order_success") +
                                                                  ": " + shown);
    QCOMPARE(_notice(*panel)->property("kind").toInt(), int(NoticeKind::Accent));
    QCOMPARE(_notice(*panel)->property("seconds").toInt(), 2);
    QTRY_VERIFY(_cameAfter("GET ", "PUT ")); // the poll after the answer
    const QList<Json> modifies = _requests("PUT", "/modify");
    QCOMPARE(modifies.size(), 1);
    // The stop loss alone, in the symbol's decimals; the take profit is left as it was.
    QCOMPARE(bodyOf(modifies[0]),
             "{\"stop_loss\":" + QString::number(expected, 'g', QLocale::FloatingPointShortest) +
                 '}');
    QTRY_COMPARE(panel->positions()[0].sl, expected);
}

void TstTerminalActions::trailingStopFromTheCurrentPrice_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("side");
    QTest::addColumn<double>("openBid");
    QTest::addColumn<double>("openAsk");
    QTest::addColumn<double>("bid"); // when the trailing stop is set
    QTest::addColumn<double>("ask");
    QTest::addColumn<QString>("open");    // shown in the row: the fill at the mid
    QTest::addColumn<QString>("current"); // shown in the row: the price the position closes at
    QTest::addColumn<QString>("stopLoss");
    QTest::newRow("sell: 50 points above the ask")
        << "USDCHF"
        << "sell" << 0.79999 << 0.80001 << 0.79499 << 0.79501 << "0.80000"
        << "0.79501"
        << "0.79551";
    QTest::newRow("buy: 50 points below the bid")
        << "EURUSD"
        << "buy" << 1.09998 << 1.10002 << 1.10300 << 1.10304 << "1.10000"
        << "1.10300"
        << "1.1025";
    QTest::newRow("buy of three digits")
        << "XAGUSD"
        << "buy" << 30.000 << 30.020 << 30.400 << 30.430 << "30.010"
        << "30.400"
        << "30.35";
}

void TstTerminalActions::trailingStopFromTheCurrentPrice()
{
    QFETCH(QString, symbol);
    QFETCH(QString, side);
    const auto setPrice = [this, &symbol](double bid, double ask) {
        return _double
            ->control("POST", "/_double/trading/price",
                      Json{{"symbol", JsonText::toStd(symbol)}, {"bid", bid}, {"ask", ask}})
            .is_object();
    };
    QFETCH(double, openBid);
    QFETCH(double, openAsk);
    QVERIFY(setPrice(openBid, openAsk));
    Json body = marketOrderBody(trader, "simulated");
    body["symbol"] = JsonText::toStd(symbol);
    body["side"] = JsonText::toStd(side);
    QVERIFY(awaited(TradeApiService::instance().createOrder(body, _token)).value("success", false));
    QFETCH(double, bid);
    QFETCH(double, ask);
    QVERIFY(setPrice(bid, ask));
    auto panel = _panel();
    QVERIFY(panel);
    QVERIFY(_poll(*panel));
    QCOMPARE(panel->positions().size(), 1);
    const int digits = int(ZolnSymbols::digits(symbol));
    const Translate t = [this](const QString &key) { return _language->t(key); };
    const std::vector<Cell> cells =
        tradeRowCells(panel->tradeTab()->model().item(0), TradeRowContext{t, 8});
    QTEST(cells.at(6).text, "open");
    QTEST(cells.at(7).text, "current");
    QVERIFY(_double->clearRequests());

    _clickAction(*panel, 0, "trailing");
    TrailingStopDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog<TrailingStopDialog>(panel.get())));
    QTest::keyClick(dialog->pointsField(), Qt::Key_Return);
    QTRY_VERIFY(!_requests("PUT", "/modify").isEmpty());
    QFETCH(QString, stopLoss);
    QCOMPARE(bodyOf(_requests("PUT", "/modify").at(0)), "{\"stop_loss\":" + stopLoss + '}');
    QTRY_COMPARE(TerminalNumbers::fixed(panel->positions()[0].sl, digits),
                 TerminalNumbers::fixed(stopLoss.toDouble(), digits));
}

void TstTerminalActions::pendingEditWhenTheNewOrderIsRefused()
{
    QVERIFY(!_place("EURUSD", 0.2, "limit", 1.0).isEmpty());
    auto panel = _panel();
    QVERIFY(panel);
    QVERIFY(_poll(*panel));
    QCOMPARE(panel->pendingOrders().size(), 1);
    const QString orderNo = JsonText::fromStd(panel->pendingOrders()[0]["orderNo"]);
    QVERIFY(_double->clearRequests());

    _clickAction(*panel, 1, "modify_pending");
    PendingEditDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog<PendingEditDialog>(panel.get())));
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(dialog->priceField()->text(), QStringLiteral("1.0"));
    saveScreenShot(panel.get(), QStringLiteral("terminal_pending_edit"));
    dialog->priceField()->setText(QStringLiteral("1.01"));
    dialog->takeProfitField()->setText(QStringLiteral("1.3"));
    QVERIFY(_refuse("create", "no margin"));
    const JournalSince beforeConfirm(panel->logs());
    doubleClick(dialog->confirmButton());

    // The old order is gone, the new one was not placed: the notice says both, and the values
    // come back for a placement alone.
    PendingEditDialog *retry = nullptr;
    QTRY_VERIFY((retry = shownDialog<PendingEditDialog>(panel.get())));
    QLabel *notice = _notice(*panel);
    QCOMPARE(notice->text(), _language->t("order_failed") + ": no margin\n" +
                                 _language->t("pending_cancelled_not_placed"));
    QCOMPARE(notice->property("seconds").toInt(), 3);
    QCOMPARE(notice->property("kind").toInt(), int(NoticeKind::Failure));
    QCOMPARE(retry->priceField()->text(), QStringLiteral("1.01"));
    QCOMPARE(retry->takeProfitField()->text(), QStringLiteral("1.3"));
    QCOMPARE(retry->findChild<QLabel *>("pendingNote")->text(), _language->t("pending_retry_note"));
    // The journal keeps what the notice told for a moment: the order is gone, not replaced.
    QCOMPARE(beforeConfirm.count("D-1001 " + orderNo + " EURUSD " +
                                 _language->t("pending_cancelled_not_placed")),
             1);
    QCOMPARE(_requests("PUT", "/cancel").size(), 1);
    QCOMPARE(_requests("POST", "/orders").size(), 1);
    saveScreenShot(panel.get(), QStringLiteral("terminal_pending_retry"));

    const JournalSince journal(panel->logs());
    QTest::keyClick(retry->priceField(), Qt::Key_Return);
    QTest::keyClick(retry->priceField(), Qt::Key_Return);
    QTRY_VERIFY(_notice(*panel) &&
                _notice(*panel)->text() == _language->t("order_success") + ": EURUSD @1.01");
    QCOMPARE(_notice(*panel)->property("seconds").toInt(), 2);
    // The poll that follows the placement writes the new order's own line too.
    QCOMPARE(journal.count(orderNo + ' ' + _language->t("modify_order") + " EURUSD @1.01 TP:1.3"),
             1);
    QTRY_VERIFY(_cameAfter("GET ", "POST "));
    QCOMPARE(_requests("PUT", "/cancel").size(), 1); // never cancelled twice
    const QList<Json> creates = _requests("POST", "/orders");
    QCOMPARE(creates.size(), 2);
    const Json body = JsonText::parse(bodyOf(creates[1]).toUtf8());
    QCOMPARE(JsonText::dump(body),
             QByteArray(R"({"user_id":1001,"account_type":"simulated","symbol":"EURUSD",)"
                        R"("side":"buy","order_type":"limit","lots":0.2,"price":1.01,)"
                        R"("take_profit":1.3})"));
    // The poll that follows shows the new order in place of the old.
    QTRY_VERIFY(panel->pendingOrders().size() == 1 &&
                JsonText::textOf(panel->pendingOrders()[0]["price"]) == QStringLiteral("1.01"));
}

void TstTerminalActions::stopLimitEditKeepsItsStopPrice()
{
    Json placed = marketOrderBody(trader, "simulated");
    placed["order_type"] = "stop_limit";
    placed["price"] = 1.4; // above the market: the stop is not reached
    placed["stop_price"] = 1.5;
    QVERIFY(
        awaited(TradeApiService::instance().createOrder(placed, _token)).value("success", false));
    auto panel = _panel();
    QVERIFY(panel);
    QVERIFY(_poll(*panel));
    QCOMPARE(panel->pendingOrders().size(), 1);
    QVERIFY(_double->clearRequests());

    _clickAction(*panel, 1, "modify_pending");
    PendingEditDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog<PendingEditDialog>(panel.get())));
    dialog->priceField()->setText(QStringLiteral("1.45"));
    doubleClick(dialog->confirmButton());

    // The new order is the old one at its new price: still a stop limit, with its own trigger.
    QTRY_VERIFY(panel->pendingOrders().size() == 1 &&
                JsonText::textOf(panel->pendingOrders()[0]["price"]) == QStringLiteral("1.45"));
    const Json row = panel->pendingOrders()[0];
    QCOMPARE(JsonText::textOf(row["type"]), QStringLiteral("buy_stop_limit"));
    QCOMPARE(JsonText::textOf(row["stopPrice"]), QStringLiteral("1.5"));
    const QList<Json> creates = _requests("POST", "/orders");
    QCOMPARE(creates.size(), 1);
    QCOMPARE(JsonText::parse(bodyOf(creates[0]).toUtf8()).value("stop_price", 0.0), 1.5);
    QVERIFY(!shownDialog<PendingEditDialog>(panel.get())); // no placement to try again
}

void TstTerminalActions::pendingEditWithoutAPriceSendsNothing()
{
    QVERIFY(!_place("EURUSD", 0.2, "limit", 1.0).isEmpty());
    auto panel = _panel();
    QVERIFY(panel);
    QVERIFY(_poll(*panel));
    QVERIFY(_double->clearRequests());
    for (const QString price : {"", "abc", "0"}) {
        _clickAction(*panel, 1, "modify_pending");
        PendingEditDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = shownDialog<PendingEditDialog>(panel.get())));
        dialog->priceField()->setText(price);
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        QTRY_VERIFY(!shownDialog<PendingEditDialog>(panel.get()));
    }
    QVERIFY(_logUpToNow().filter("/cancel").isEmpty());
    QCOMPARE(panel->pendingOrders().size(), 1);
}

void TstTerminalActions::closeShortcut()
{
    QVERIFY(!_place("EURUSD", 0.3).isEmpty());
    QVERIFY(!_place("EURUSD", 0.7).isEmpty());
    auto panel = _panel();
    QVERIFY(panel);
    QVERIFY(_poll(*panel));
    const auto hook = terminalCloseHook().get();
    QVERIFY(hook);
    const auto ask = [&hook](const char *symbol) {
        return waitWithin((*hook)(QString::fromLatin1(symbol)), 5000)
            .value_or(CloseShortcutAnswer::Offline);
    };
    QVERIFY(ask("gbpusd") == CloseShortcutAnswer::None);
    QVERIFY(ask("eurusd") == CloseShortcutAnswer::Shown); // the case does not matter
    CloseDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog<CloseDialog>(panel.get())));
    // The first position of the symbol in list order.
    QCOMPARE(dialog->findChild<QLabel *>("closeLots")->text(),
             Lots::text(panel->positions()[0].lots));
    QVERIFY(_double->clearRequests());
    QTest::keyClick(dialog->lotsField(), Qt::Key_Return);
    QTRY_COMPARE(panel->positions().size(), 1);
    QCOMPARE(_requests("PUT", "/close").size(), 1);

    panel->hide();
    QVERIFY(ask("EURUSD") == CloseShortcutAnswer::Offline);
}

QTEST_MAIN(TstTerminalActions)
#include "tst_terminal_actions.moc"
