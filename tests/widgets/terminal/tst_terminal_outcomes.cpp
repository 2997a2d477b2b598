// The trade tab's order actions against the service double when an answer does not come whole (a
// server error after the service acted, a dropped connection, an answer later than the terminal
// waits): close whole and in part, close all and close by symbol, cancel, and the pending edit's
// new order are looked up in the account's orders, reported as what the service did, and never
// sent twice for one intent; while the orders cannot be read the row takes no other action. An
// edited day order stays a day order.
#include "services/desktop/language_service.h"
#include "services/session/order_doubts.h"
#include "services/trade/known_orders.h"
#include "services/trade/lots_text.h"
#include "services/trade/order_lookup.h"
#include "services/trade/trade_api_service.h"
#include "ui/modal_dialog.h"
#include "ui/notice.h"
#include "widgets/terminal/close_dialog.h"
#include "widgets/terminal/in_flight_orders.h"
#include "widgets/terminal/pending_edit_dialog.h"
#include "widgets/terminal/terminal_panel.h"
#include "widgets/terminal/trade_tab.h"
#include "widgets/terminal/trailing_stop_dialog.h"

#include "double_session.h"
#include "fake_shell.h"
#include "journal_lines.h"
#include "panel_first_poll.h"
#include "short_waits.h"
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

using namespace std::chrono_literals;

namespace {

constexpr qint64 trader = 1001;
// The placeholder form of the route covers the lists of any user. Other tests here name a concrete
// user or order in the path to spoil just that one.
const QString orderLists = QStringLiteral("/api/v1/demo/users/{userId}/orders");

} // namespace

// Each test follows one pattern: place orders on the double, let a panel read them, set a fault,
// clear the request record, act through the widgets, then compare three accounts of the outcome.
// Those are the journal and notice, the requests the double received, and the orders it holds. The
// fault has to be set after the placing, and the record cleared before the action, or the counts
// would include the preparation.
class TstTerminalOutcomes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void closeWithUnknownAnswer_data();
    void closeWithUnknownAnswer();
    void uncheckedCloseKeepsTheRowBusy();
    void closeRunNamesTheUnknownApart_data();
    void closeRunNamesTheUnknownApart();
    void cancelWithUnknownAnswer_data();
    void cancelWithUnknownAnswer();
    void pendingEditWithUnknownNewOrder_data();
    void pendingEditWithUnknownNewOrder();
    void editedDayOrderStaysADayOrder();
    void pendingEditWaitsForReadableLists();
    void trailingStopWithUnknownAnswer();

private:
    std::unique_ptr<TerminalPanel> _panel();
    // The tests take an empty return value as a refused order and otherwise use it as the order's
    // id.
    QString _place(const char *symbol, double lots = 0.1, const char *type = "market",
                   double price = 0, const char *timeInForce = nullptr);
    bool _poll(TerminalPanel &panel) { return finishes(panel._fetchOrders()); }
    // The answers to `method` requests of `route` are spoilt by `mode` after the service acted.
    bool _spoil(const QString &route, const char *method, const QString &mode,
                const QByteArray &fault);
    // The path is matched by its ending, so "/orders" fits both the route that takes new orders
    // and the lists of an account. The method tells them apart: POST for the first, GET for the
    // second.
    int _count(const char *method, const QString &suffix);
    // The double's orders of the account with `status`.
    Json _held(const char *status);
    void _clickAction(TerminalPanel &panel, int row, const QString &action);
    // No notice reads as empty text, so the checks that a notice does not start with a failure
    // text also hold when none is shown.
    QString _noticeText(TerminalPanel &panel)
    {
        QLabel *notice = currentNotice(&panel);
        return notice ? notice->text() : QString();
    }
    static void _spoiltAnswers();

    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<ServiceDouble> _double;
    std::unique_ptr<LanguageService> _language;
    FakeSession _session;
    QString _token;
    // An optional, so that the shortened waits begin after the bench has started and end in
    // cleanupTestCase() instead of with the test object.
    std::optional<ShortWaits> _waits;
};

void TstTerminalOutcomes::initTestCase()
{
    QVERIFY(startDoubleBench(_appData, _double, _language, _token));
    _waits.emplace();
}

void TstTerminalOutcomes::cleanupTestCase()
{
    _waits.reset();
}

// Claims, doubts and known orders are kept for the whole process, not per panel. The reset makes
// order numbers come round again, so an entry left from the previous test could be taken for an
// order of this one.
void TstTerminalOutcomes::init()
{
    QVERIFY(_double->clearFaults());
    QVERIFY(_double->control("POST", "/_double/trading/reset").is_object());
    OrderLookup::forgetClaimsForTests(); // the double numbers its orders anew
    OrderDoubts::shared().endAllForTests();
    KnownOrders::shared().forgetForTests();
    _session.setSignedIn(trader, QStringLiteral("D-1001"), true, _token);
}

// A lookup may still be running after its panel is gone. Waiting for idle keeps its requests out
// of the next test's record and away from the next reset.
void TstTerminalOutcomes::cleanup()
{
    QTRY_VERIFY_WITH_TIMEOUT(InFlightOrders::shared().idle(), 20000);
}

std::unique_ptr<TerminalPanel> TstTerminalOutcomes::_panel()
{
    return shownTerminalPanel(*_double, _session, *_language);
}

QString TstTerminalOutcomes::_place(const char *symbol, double lots, const char *type, double price,
                                    const char *timeInForce)
{
    return placeOnDouble(_token, symbol, lots, type, price, timeInForce);
}

// Adds the method and a count of one to the fault's own options: {"delay_ms":4000} becomes a delay
// for the first matching PUT alone. A second sending of the same request would get through, which
// is why the tests also count the requests.
bool TstTerminalOutcomes::_spoil(const QString &route, const char *method, const QString &mode,
                                 const QByteArray &fault)
{
    Json options = JsonText::parse(fault);
    options["method"] = method;
    options["count"] = 1;
    return _double->setFault(route, mode, options);
}

// Each comparison adds 1 or 0 to the sum. The record starts at the last clearRequests(), so the
// count covers just what came after it.
int TstTerminalOutcomes::_count(const char *method, const QString &suffix)
{
    int found = 0;
    for (const Json &entry : _double->requests())
        found += JsonText::fromStd(entry.value("method", "")) == QLatin1String(method) &&
                 JsonText::fromStd(entry.value("path", "")).endsWith(suffix);
    return found;
}

// Reads the lists through the ordinary client, so it adds a GET to the double's record and would
// meet a fault set on the lists. Count the list reads before calling it, and clear such a fault
// first.
Json TstTerminalOutcomes::_held(const char *status)
{
    return TradeApiService::extractOrders(awaited(TradeApiService::instance().getOrders(
        trader, QStringLiteral("simulated"), _token, QString::fromLatin1(status))));
}

void TstTerminalOutcomes::_clickAction(TerminalPanel &panel, int row, const QString &action)
{
    clickTradeAction(panel, row, action);
}

// Every way an answer can fail to come whole after the service acted on the request.
void TstTerminalOutcomes::_spoiltAnswers()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QByteArray>("fault");
    QTest::newRow("server error")
        << "status"
        << QByteArray(R"({"status":500,"body":{"success":false,"error":"internal server error"}})");
    QTest::newRow("connection dropped") << "drop" << QByteArray("{}");
    QTest::newRow("answer past the time-out") << "stall" << QByteArray(R"({"delay_ms":4000})");
}

void TstTerminalOutcomes::closeWithUnknownAnswer_data()
{
    _spoiltAnswers();
}

void TstTerminalOutcomes::closeWithUnknownAnswer()
{
    QFETCH(QString, mode);
    QFETCH(QByteArray, fault);
    // The first pass closes 0.2 of a 0.5 position. The second places nothing new: a fresh panel
    // reads the remaining 0.3 and closes it with the lots the dialog offers, an empty string
    // meaning that the field is left alone.
    for (const QString lots : {"0.2", ""}) { // in part, then what is left
        if (lots.isEmpty())
            QVERIFY(_double->clearFaults());
        else
            QVERIFY(!_place("EURUSD", 0.5).isEmpty());
        auto panel = _panel();
        QVERIFY(panel);
        QVERIFY(_poll(*panel));
        QCOMPARE(panel->positions().size(), 1);
        const double before = panel->positions()[0].lots;
        // Set after the poll, and again in each pass, because the fault is used up by the first
        // close.
        QVERIFY(_spoil("/api/v1/demo/orders/{orderId}/close", "PUT", mode, fault));
        QVERIFY(_double->clearRequests());

        _clickAction(*panel, 0, "close");
        CloseDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = shownDialog<CloseDialog>(panel.get())));
        // The field comes filled with a volume, so it is emptied before typing. Otherwise the keys
        // would be added to the text already there.
        if (!lots.isEmpty()) {
            dialog->lotsField()->clear();
            QTest::keyClicks(dialog->lotsField(), lots);
        }
        // The journal writes lots with two decimals: the typed "0.2" becomes "0.20", and the rest
        // is 0.5 - 0.2 = "0.30".
        const QString closed = "EURUSD " + (lots.isEmpty() ? QStringLiteral("0.30") : lots + '0');
        const JournalSince journal(panel->logs());
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        // The request's own answer was spoilt, so this success line can only come from finding the
        // close in the account's orders.
        QTRY_VERIFY_WITH_TIMEOUT(journal.has(closed + ' ' + _language->t("close_success")), 15000);
        const QStringList lines = journal.lines();
        // The first count catches any line about checking, the second one the exact wording.
        // Together they show that one such line was written and that it named this close.
        QCOMPARE(lines.filter(_language->t("outcome_checking")).size(), 1);
        QCOMPARE(journal.count(_language->t("outcome_checking") + ": Close " + closed), 1);
        QVERIFY(lines.filter(_language->t("close_failed")).isEmpty());
        QVERIFY(!_noticeText(*panel).startsWith(_language->t("close_failed")));
        QCOMPARE(_count("PUT", "/close"), 1);
        const Json open = _held("open");
        if (lots.isEmpty()) {
            QCOMPARE(open.size(), size_t(0));
            // The service's list is final at once, but the panel learns of it through a later
            // read, hence the retrying check.
            QTRY_VERIFY(panel->positions().isEmpty());
        } else {
            QCOMPARE(open.size(), size_t(1));
            // The subtraction leaves a rounding remainder in binary. QCOMPARE compares doubles
            // with a tolerance, which absorbs it.
            QCOMPARE(open[0]["lots"].get<double>(), before - 0.2);
            QTRY_COMPARE(panel->positions()[0].lots, 0.3);
        }
        // The lookup has to end before this pass's panel is destroyed and the next pass begins,
        // since both work on the same order.
        QTRY_VERIFY_WITH_TIMEOUT(InFlightOrders::shared().idle(), 20000);
    }
}

void TstTerminalOutcomes::uncheckedCloseKeepsTheRowBusy()
{
    QVERIFY(!_place("EURUSD", 0.5).isEmpty());
    auto panel = _panel();
    QVERIFY(panel);
    QVERIFY(_poll(*panel));
    // The close is carried out and then answered with 503. The 0.3 lots found at the end of the
    // test prove that the service did act.
    QVERIFY(_spoil("/api/v1/demo/orders/{orderId}/close", "PUT", "status",
                   R"({"status":503,"body":{"success":false,"error":"busy"}})"));
    QVERIFY(_double->clearRequests());
    _clickAction(*panel, 0, "close");
    CloseDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog<CloseDialog>(panel.get())));
    dialog->lotsField()->clear();
    QTest::keyClicks(dialog->lotsField(), QStringLiteral("0.2"));
    const JournalSince journal(panel->logs());
    // The orders cannot be read once the close has gone out.
    QVERIFY(_double->setFault(orderLists, "status", {{"status", 503}, {"method", "GET"}}));
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    const QString unchecked = _language->t("outcome_unchecked") + ": Close EURUSD 0.20";
    QTRY_VERIFY_WITH_TIMEOUT(journal.has(unchecked), 15000);
    QTRY_COMPARE(_noticeText(*panel), _language->t("outcome_unchecked"));
    saveScreenShot(panel.get(), QStringLiteral("terminal_close_unchecked"));

    // The trader tries again: the row takes no action while its close is not known.
    QTRY_VERIFY(!shownDialog<CloseDialog>(panel.get()));
    _clickAction(*panel, 0, "close");
    QVERIFY(!shownDialog<CloseDialog>(panel.get()));
    // Taken after the refused click, so the next line needs at least three further reads of the
    // lists. They show that the lookup goes on while the row is blocked.
    const int looks = _count("GET", "/orders");
    QTRY_VERIFY(_count("GET", "/orders") > looks + 2); // it went on looking meanwhile
    QCOMPARE(_count("PUT", "/close"), 1);

    QVERIFY(_double->clearFaults());
    // With the lists readable again, the running lookup finds the close by itself; nobody clicks
    // in between.
    QTRY_VERIFY_WITH_TIMEOUT(journal.has("EURUSD 0.20 " + _language->t("close_success")), 15000);
    // However many looks failed, the trader was told once that the outcome could not be checked.
    QCOMPARE(journal.count(unchecked), 1);
    QCOMPARE(_count("PUT", "/close"), 1);
    const Json left = _held("open");
    QCOMPARE(left.size(), size_t(1));
    QCOMPARE(left[0]["lots"].get<double>(), 0.3);
}

void TstTerminalOutcomes::closeRunNamesTheUnknownApart_data()
{
    QTest::addColumn<bool>("bySymbol");
    QTest::newRow("close all") << false;
    QTest::newRow("close by symbol") << true;
}

void TstTerminalOutcomes::closeRunNamesTheUnknownApart()
{
    QFETCH(bool, bySymbol);
    QStringList ids;
    // The three volumes differ, so the journal line of the spoilt close can be told from those of
    // the other two.
    for (const double lots : {0.1, 0.2, 0.3})
        ids << _place("EURUSD", lots);
    QVERIFY(!ids.contains(QString()));
    auto panel = _panel();
    QVERIFY(panel);
    QVERIFY(_poll(*panel));
    QCOMPARE(panel->positions().size(), 3);
    // A copy, since the panel's list is empty by the time the volume is needed for the expected
    // line.
    const Position spoilt = panel->positions()[1];
    // The route names one order's id, so the other two closes of the run get their answers whole.
    QVERIFY(_spoil("/api/v1/demo/orders/" + spoilt.apiOrderId + "/close", "PUT", "status",
                   R"({"status":500,"body":{"success":false}})"));
    QVERIFY(_double->clearRequests());
    const JournalSince journal(panel->logs());
    if (bySymbol) {
        _clickAction(*panel, 0, "close_symbol");
        ModalDialog *question = nullptr;
        QTRY_VERIFY((question = shownConfirm(panel.get())));
        // The question has to be on the screen before the click, or the click may reach a window
        // that is not ready for input.
        QVERIFY(QTest::qWaitForWindowExposed(question));
        QTest::mouseClick(question->findChild<QPushButton *>("confirmYes"), Qt::LeftButton);
    } else {
        QTest::mouseClick(panel->tradeTab()->findChild<QPushButton *>("closeAll"), Qt::LeftButton);
    }
    // The run's summary reads "2/0" with the checking text and 1 after it: two closed, none
    // failed, one not known yet. Counting the unknown one as failed would give "2/1".
    const QString counted = (bySymbol ? _language->t("close_all_symbol") + ": EURUSD 2/0"
                                      : _language->t("close_complete") + ": 2/0") +
                            " · " + _language->t("outcome_checking") + ": 1";
    QTRY_VERIFY_WITH_TIMEOUT(journal.has(counted), 15000);
    const QString found = "EURUSD " + Lots::text(spoilt.lots) + ' ' + _language->t("close_success");
    // The third close is reported on its own once the lookup has found it, after the summary was
    // written.
    QTRY_VERIFY_WITH_TIMEOUT(journal.has(found), 15000);
    QCOMPARE(journal.count(found), 1);
    QVERIFY(journal.lines().filter(_language->t("close_failed")).isEmpty());
    // One request for each of the three positions: the unknown one was looked up and not sent
    // again.
    QCOMPARE(_count("PUT", "/close"), 3);
    QCOMPARE(_held("open").size(), size_t(0));
    QTRY_VERIFY(panel->positions().isEmpty());
}

void TstTerminalOutcomes::cancelWithUnknownAnswer_data()
{
    _spoiltAnswers();
}

void TstTerminalOutcomes::cancelWithUnknownAnswer()
{
    QFETCH(QString, mode);
    QFETCH(QByteArray, fault);
    QVERIFY(!_place("EURUSD", 0.1, "limit", 1.0).isEmpty());
    auto panel = _panel();
    QVERIFY(panel);
    QVERIFY(_poll(*panel));
    QCOMPARE(panel->pendingOrders().size(), 1);
    // Read before the cancel, because the row that carries the number goes away with it.
    const QString orderNo = JsonText::fromStd(panel->pendingOrders()[0]["orderNo"]);
    QVERIFY(_spoil("/api/v1/demo/orders/{orderId}/cancel", "PUT", mode, fault));
    QVERIFY(_double->clearRequests());
    const JournalSince journal(panel->logs());
    // Rows: the pending heading, then the order.
    _clickAction(*panel, 1, "delete_pending");
    const QString cancelled = orderNo + ' ' + _language->t("cancelled");
    QTRY_VERIFY_WITH_TIMEOUT(journal.has(cancelled), 15000);
    // The whole line is compared, so it must say what is being checked, a deletion of a pending
    // order, and which order it concerns.
    QCOMPARE(journal.count(_language->t("outcome_checking") + ": " + _language->t("delete") + ' ' +
                           _language->t("pending_order") + ' ' + orderNo),
             1);
    QVERIFY(journal.lines().filter(_language->t("cancel_failed")).isEmpty());
    QCOMPARE(_noticeText(*panel), _language->t("pending_order") + ' ' + cancelled);
    QCOMPARE(_count("PUT", "/cancel"), 1); // the network layer never sent it again
    QCOMPARE(_held("pending").size(), size_t(0));
    QTRY_VERIFY(panel->pendingOrders().isEmpty());
}

void TstTerminalOutcomes::pendingEditWithUnknownNewOrder_data()
{
    _spoiltAnswers();
}

// An edit is sent as a cancel of the old order followed by a new one. The fault hits the second
// step, when the old order is already gone, so a wrong conclusion would leave the trader with no
// order or with two.
void TstTerminalOutcomes::pendingEditWithUnknownNewOrder()
{
    QFETCH(QString, mode);
    QFETCH(QByteArray, fault);
    QVERIFY(!_place("EURUSD", 0.2, "limit", 1.0).isEmpty());
    auto panel = _panel();
    QVERIFY(panel);
    QVERIFY(_poll(*panel));
    const QString orderNo = JsonText::fromStd(panel->pendingOrders()[0]["orderNo"]);
    // Clears away the POST that placed the first order, so the later count of one POST means the
    // edit alone.
    QVERIFY(_double->clearRequests());
    _clickAction(*panel, 1, "modify_pending");
    PendingEditDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog<PendingEditDialog>(panel.get())));
    dialog->priceField()->setText(QStringLiteral("1.06"));
    // Set just before confirming. Earlier, the single use of the fault could have gone to another
    // POST to this route.
    QVERIFY(_spoil("/api/v1/demo/orders", "POST", mode, fault));
    const JournalSince journal(panel->logs());
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);

    // The new order was taken: it is reported placed, and no retry dialog offers it again.
    QTRY_VERIFY_WITH_TIMEOUT(
        journal.has(orderNo + ' ' + _language->t("modify_order") + " EURUSD @1.06 TP:-"), 15000);
    QCOMPARE(journal.lines().filter(_language->t("outcome_checking")).size(), 1);
    QCOMPARE(journal.count(_language->t("outcome_checking") + ": " + _language->t("modify_order") +
                           " EURUSD @1.06"),
             1);
    QVERIFY(!shownDialog<PendingEditDialog>(panel.get()));
    QVERIFY(!_noticeText(*panel).startsWith(_language->t("order_failed")));
    QCOMPARE(_count("PUT", "/cancel"), 1);
    QCOMPARE(_count("POST", "/orders"), 1);
    const Json pending = _held("pending");
    // A single pending order at the new price rules out both mishaps: the old one left standing
    // and the new one placed twice.
    QCOMPARE(pending.size(), size_t(1));
    QCOMPARE(pending[0]["price"].get<double>(), 1.06);
}

void TstTerminalOutcomes::pendingEditWaitsForReadableLists()
{
    QVERIFY(!_place("EURUSD", 0.2, "limit", 1.0).isEmpty());
    auto panel = _panel();
    QVERIFY(panel);
    QVERIFY(_poll(*panel));
    _clickAction(*panel, 1, "modify_pending");
    PendingEditDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog<PendingEditDialog>(panel.get())));
    dialog->priceField()->setText(QStringLiteral("1.06"));
    // The lists fail from here on, and what the last poll read no longer counts as recent.
    QVERIFY(_double->setFault(QStringLiteral("/api/v1/demo/users/1001/orders"), "status",
                              {{"status", 503}, {"method", "GET"}}));
    KnownOrders::shared().forgetForTests();
    QVERIFY(_double->clearRequests());
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);

    // The old order is left as it was: nothing is cancelled with nothing to replace it.
    QTRY_VERIFY(_noticeText(*panel).contains(_language->t("orders_unread_not_sent")));
    // At least one read was tried, so the refusal followed from the failed lists and not from a
    // check made before asking.
    QVERIFY(_count("GET", "/orders") > 0);
    QCOMPARE(_count("PUT", "/cancel"), 0);
    QCOMPARE(_count("POST", "/orders"), 0);
    // The fault would hit _held() as well, so it is lifted before the order is compared.
    QVERIFY(_double->clearFaults());
    const Json pending = _held("pending");
    QCOMPARE(pending.size(), size_t(1));
    QCOMPARE(pending[0]["price"].get<double>(), 1.0);
}

void TstTerminalOutcomes::editedDayOrderStaysADayOrder()
{
    QVERIFY(!_place("EURUSD", 0.2, "limit", 1.0, "day").isEmpty());
    // The expiry is noted before the edit because the edit replaces the order by another one, and
    // the old one leaves the pending list.
    const Json before = _held("pending");
    QCOMPARE(before.size(), size_t(1));
    const QString expiry = textAt(before[0], "expiry_time");
    QVERIFY(!expiry.isEmpty());
    auto panel = _panel();
    QVERIFY(panel);
    QVERIFY(_poll(*panel));
    _clickAction(*panel, 1, "modify_pending");
    PendingEditDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog<PendingEditDialog>(panel.get())));
    dialog->priceField()->setText(QStringLiteral("1.01"));
    const JournalSince journal(panel->logs());
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(journal.has(" EURUSD @1.01 TP:-"), 15000);
    const Json after = _held("pending");
    QCOMPARE(after.size(), size_t(1));
    QCOMPARE(after[0]["price"].get<double>(), 1.01);
    // It ends with the day it was placed on, as the old one did.
    QCOMPARE(textAt(after[0], "expiry_time"), expiry);
    // value(0) gives an empty Json while the list is empty, so the check can be repeated during
    // the change from the old order to the new without reading past the end.
    QTRY_COMPARE(JsonText::textOf(panel->pendingOrders().value(0)["tif"]), _language->t("tif_day"));
}

// The stop loss a trailing stop sets, moved by the service though its answer was a server error:
// the lists read after it tell that it moved.
void TstTerminalOutcomes::trailingStopWithUnknownAnswer()
{
    // Pins the market before the position is opened, so that the stop loss is worked out from a
    // known bid and ask.
    QVERIFY(_double
                ->control("POST", "/_double/trading/price",
                          Json{{"symbol", "EURUSD"}, {"bid", 1.08523}, {"ask", 1.08527}})
                .is_object());
    QVERIFY(!_place("EURUSD").isEmpty());
    auto panel = _panel();
    QVERIFY(panel);
    QVERIFY(_poll(*panel));
    QVERIFY(_spoil("/api/v1/demo/orders/{orderId}/modify", "PUT", "status",
                   R"({"status":500,"body":{"success":false,"error":"internal server error"}})"));
    QVERIFY(_double->clearRequests());
    _clickAction(*panel, 0, "trailing");
    TrailingStopDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog<TrailingStopDialog>(panel.get())));
    // Return in the points field confirms the dialog with the distance it proposes.
    QTest::keyClick(dialog->pointsField(), Qt::Key_Return);
    const QString moved =
        _language->t("trailing_stop") + ' ' + _language->t("order_success") + ": ";
    QTRY_VERIFY_WITH_TIMEOUT(_noticeText(*panel).startsWith(moved), 15000);
    // The notice must have the kind of a success as well as its text, although the answer to the
    // request was a 500.
    QCOMPARE(currentNotice(panel.get())->property("kind").toInt(), int(NoticeKind::Accent));
    QCOMPARE(_count("PUT", "/modify"), 1);
    // Not retried: by the time the notice is shown, the panel's own row has to carry the new stop
    // loss already.
    QVERIFY(panel->positions()[0].sl > 0);
}

QTEST_MAIN(TstTerminalOutcomes)
#include "tst_terminal_outcomes.moc"
