// The new-order dialog against the service double when the answer to an order does not come
// whole (a server error after the order was taken, a dropped connection, an answer later than the
// terminal waits): the dialog looks the order up, and a second confirmation sends no second
// order; an order the service did not take may go again; while the orders cannot be read, the
// dialog sends nothing. Neither another login's order of the same values nor the clocks of the
// terminal and the service change what is found; the look-up outlives the dialog, and a new
// dialog for the same order says that one is in doubt and asks before sending.
#include "widgets/market/order_dialog.h"

#include "services/account/terminal_log_bridge.h"
#include "services/desktop/language_service.h"
#include "services/session/order_doubts.h"
#include "services/session/trading_services.h"
#include "services/trade/known_orders.h"
#include "services/trade/order_lookup.h"
#include "services/trade/terminal_clock.h"
#include "services/trade/trade_api_service.h"
#include "ui/notice.h"

#include "double_session.h"
#include "fake_shell.h"
#include "service_double.h"
#include "short_waits.h"
#include "test_env.h"
#include "view_lookup.h"
#include "view_shot.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

namespace {

constexpr qint64 trader = 1001;
const QString orders = QStringLiteral("/api/v1/demo/orders");
const QString orderLists = QStringLiteral("/api/v1/demo/users/1001/orders");

} // namespace

class TstOrderOutcomes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void unknownAnswerPlacesOneOrder_data();
    void unknownAnswerPlacesOneOrder();
    void uncheckedOrderKeepsTheDialogBusy();
    void orderNotTakenMayGoAgain();
    void unreadOrdersSendNothing();
    void anotherLoginsOrderIsNotBorrowed();
    void clocksApartFindThePlacedOrder();
    void doubtOutlivesItsDialog();

private:
    // A server error instead of the answer; `acted`: after the service took the order.
    bool _serverError(bool acted);
    bool _listsReadThenUnreadable();
    OrderDialog *_open(bool limit);
    // The account's orders on the double with `status` ("open", "pending").
    qsizetype _held(const char *status);
    int _posts() { return _double->requestCount("POST", orders); }
    QStringList _failures() const
    {
        return _lines.filter(QRegularExpression(QStringLiteral("^Order failed")));
    }

    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<ServiceDouble> _double;
    std::unique_ptr<LanguageService> _language;
    std::unique_ptr<QWidget> _window;
    std::unique_ptr<ShortWaits> _waits;
    std::chrono::milliseconds _recentFor{};
    FakeSession _session;
    QString _token;
    QObject _journal;
    QStringList _lines;
};

void TstOrderOutcomes::initTestCase()
{
    QVERIFY(startDoubleBench(_appData, _double, _language, _token));
    _recentFor = KnownOrders::recentFor;
    _session.setSignedIn(trader, QStringLiteral("D-1001"), true, _token);
    TradingServices::useApplicationServices(_session);
    TerminalLogBridge::addSink(&_journal, [this](const QString &text, bool) { _lines << text; });
}

void TstOrderOutcomes::init()
{
    QVERIFY(_double->control("POST", "/_double/trading/reset").is_object());
    OrderDoubts::shared().endAllForTests();
    OrderLookup::forgetClaimsForTests(); // the double numbers its orders anew
    KnownOrders::shared().forgetForTests();
    _waits = std::make_unique<ShortWaits>();
    QVERIFY(_double->clearFaults());
    // A buy limit at the mid stays pending, and needs no slippage question.
    QVERIFY(_double
                ->control("POST", "/_double/trading/price",
                          Json{{"symbol", "EURUSD"}, {"bid", 1.08500}, {"ask", 1.08520}})
                .is_object());
    QVERIFY(_double->control("POST", "/_double/market/freeze", Json{{"frozen", true}}).is_object());
    QVERIFY(
        _double
            ->control("POST", "/_double/market/price", Json{{"symbol", "EURUSD"}, {"mid", 1.0851}})
            .is_object());
    QVERIFY(_double->clearRequests());
    _window = std::make_unique<QWidget>();
    _window->resize(900, 640);
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    _lines.clear();
}

void TstOrderOutcomes::cleanup()
{
    _window.reset();
    _waits.reset();
    TerminalClock::setForTests({});
    KnownOrders::recentFor = _recentFor;
}

bool TstOrderOutcomes::_listsReadThenUnreadable()
{
    // Read just before they fail, the lists stand for the account's orders when the order goes
    // out; every look-up after it cannot read them.
    KnownOrders::recentFor = std::chrono::hours(1);
    const auto known = waitWithin(
        TradeApiService::instance().knownOrderIds(trader, QStringLiteral("simulated"), _token));
    return known && *known &&
           _double->setFault(orderLists, "status", {{"status", 503}, {"method", "GET"}});
}

bool TstOrderOutcomes::_serverError(bool acted)
{
    if (acted)
        return _double->setFault(
            orders, "status",
            {{"status", 500},
             {"body", {{"success", false}, {"error", "internal server error"}}},
             {"count", 1},
             {"method", "POST"}});
    return !_double
                ->control("POST", "/_double/trading/refuse",
                          {{"action", "create"},
                           {"status", 500},
                           {"error", "internal server error"},
                           {"count", 1}})
                .is_discarded();
}

OrderDialog *TstOrderOutcomes::_open(bool limit)
{
    auto *dialog =
        new OrderDialog(_window.get(), QStringLiteral("EURUSD"), {}, TradingServices::current());
    dialog->present();
    QTest::mouseClick(child<QPushButton>(dialog, "chip_0.10"), Qt::LeftButton);
    if (limit) {
        QTest::mouseClick(child<QPushButton>(dialog, "order_type_limit"), Qt::LeftButton);
        QTest::keyClicks(child<QLineEdit>(dialog, "orderPrice"), QStringLiteral("1.08510"));
    }
    return dialog;
}

qsizetype TstOrderOutcomes::_held(const char *status)
{
    const auto answer = waitWithin(TradeApiService::instance().getOrders(
        trader, QStringLiteral("simulated"), _token, QString::fromLatin1(status)));
    return answer ? qsizetype(TradeApiService::extractOrders(*answer).size()) : -1;
}

void TstOrderOutcomes::unknownAnswerPlacesOneOrder_data()
{
    QTest::addColumn<bool>("limit");
    QTest::addColumn<QString>("mode"); // how the answer is spoilt after the service took the order
    QTest::addColumn<QByteArray>("fault");
    const QByteArray serverError(
        R"({"status":500,"body":{"success":false,"error":"internal server error"},"count":1})");
    const QByteArray drop(R"({"count":1})");
    const QByteArray late(R"({"delay_ms":3000,"count":1})");
    for (const bool limit : {false, true}) {
        const char *kind = limit ? "limit" : "market";
        QTest::addRow("%s, server error", kind) << limit << "status" << serverError;
        QTest::addRow("%s, connection dropped", kind) << limit << "drop" << drop;
        QTest::addRow("%s, answer past the time-out", kind) << limit << "stall" << late;
    }
}

void TstOrderOutcomes::unknownAnswerPlacesOneOrder()
{
    QFETCH(bool, limit);
    QFETCH(QString, mode);
    QFETCH(QByteArray, fault);
    const HttpLimits limits = TradeApiService::instance().limits();
    HttpLimits shorter = limits;
    shorter.headers = std::chrono::milliseconds(1000);
    TradeApiService::instance().setLimits(shorter);
    const auto restore = qScopeGuard([limits] { TradeApiService::instance().setLimits(limits); });
    Json options = JsonText::parse(fault);
    options["method"] = "POST";
    QVERIFY(_double->setFault(orders, mode, options));
    // The first look at the orders is slow, so that the second confirmation comes during it.
    QVERIFY(_double->setFault(orderLists, "stall",
                              {{"delay_ms", 300}, {"count", 1}, {"method", "GET"}}));

    OrderDialog *dialog = _open(limit);
    QPointer<OrderDialog> alive(dialog);
    auto *confirm = child<QPushButton>(dialog, "orderConfirm");
    QTest::mouseClick(confirm, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!alive || dialog->isChecking(), 10000);
    if (alive) {
        QCOMPARE(confirm->text(), QStringLiteral("Checking what the service did"));
        saveShot(dialog, QStringLiteral("order_dialog_checking"));
        QTest::mouseClick(confirm, Qt::LeftButton);
        QTest::keyClick(dialog, Qt::Key_Return);
    }

    // Found: the order the service took is reported placed, once, and the dialog closes.
    QTRY_VERIFY_WITH_TIMEOUT(!alive, 10000);
    const QString what = QStringLiteral("Buy EURUSD 0.10 lots");
    QTRY_COMPARE(_lines.size(), 2);
    QCOMPARE(_lines.at(0), "Checking what the service did: " + what);
    QVERIFY2(_lines.at(1).startsWith("Order placed: " + what + " #ZD"), qPrintable(_lines.at(1)));
    QVERIFY(_failures().isEmpty());
    QCOMPARE(noticeText(_window.get())
                 .startsWith(limit ? "Pending order placed: " : "Market order placed: "),
             true);
    QCOMPARE(_posts(), 1);
    QCOMPARE(_held("open"), limit ? 0 : 1);
    QCOMPARE(_held("pending"), limit ? 1 : 0);
}

void TstOrderOutcomes::uncheckedOrderKeepsTheDialogBusy()
{
    QVERIFY(
        _double->setFault(orders, "status", {{"status", 502}, {"count", 1}, {"method", "POST"}}));
    QVERIFY(_listsReadThenUnreadable());
    OrderDialog *dialog = _open(false);
    QPointer<OrderDialog> alive(dialog);
    auto *confirm = child<QPushButton>(dialog, "orderConfirm");
    QTest::mouseClick(confirm, Qt::LeftButton);
    const QString unchecked = QStringLiteral("Could not be checked yet: Buy EURUSD 0.10 lots");
    QTRY_VERIFY_WITH_TIMEOUT(_lines.contains(unchecked), 10000);
    QVERIFY(dialog->isChecking());
    QCOMPARE(confirm->text(), QStringLiteral("Checking what the service did"));
    QCOMPARE(noticeText(dialog), QStringLiteral("Could not be checked yet"));
    saveShot(dialog, QStringLiteral("order_dialog_unchecked"));

    // Pressed again and again: nothing goes out, and the dialog keeps looking.
    const int looks = _double->requestCount("GET", orderLists);
    QTest::mouseClick(confirm, Qt::LeftButton);
    QTest::keyClick(dialog, Qt::Key_Return);
    QTRY_VERIFY(_double->requestCount("GET", orderLists) > looks + 2);
    QCOMPARE(_posts(), 1);
    QVERIFY(_failures().isEmpty());

    // The orders can be read again: the order is found, once.
    QVERIFY(_double->clearFaults());
    QTRY_VERIFY_WITH_TIMEOUT(!alive, 10000);
    QCOMPARE(_lines.count(unchecked), 1);
    QCOMPARE(_lines.filter(QStringLiteral("Order placed: Buy EURUSD 0.10 lots #ZD")).size(), 1);
    QCOMPARE(_posts(), 1);
    QCOMPARE(_held("open"), 1);
}

void TstOrderOutcomes::orderNotTakenMayGoAgain()
{
    // The service refuses the order, and the refusal is lost in a server error.
    QVERIFY(
        !_double
             ->control(
                 "POST", "/_double/trading/refuse",
                 {{"action", "create"}, {"status", 400}, {"error", "market closed"}, {"count", 1}})
             .is_discarded());
    QVERIFY(_double->setFault(orders, "status",
                              {{"status", 500},
                               {"body", {{"success", false}, {"error", "internal server error"}}},
                               {"count", 1},
                               {"method", "POST"}}));
    OrderDialog *dialog = _open(false);
    QPointer<OrderDialog> alive(dialog);
    auto *confirm = child<QPushButton>(dialog, "orderConfirm");
    QTest::mouseClick(confirm, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!_failures().isEmpty(), 10000);
    QCOMPARE(_lines.at(0), QStringLiteral("Checking what the service did: Buy EURUSD 0.10 lots"));
    QCOMPARE(_failures(), QStringList{QStringLiteral("Order failed: Buy EURUSD 0.10 lots")});
    QTRY_VERIFY(!dialog->isSubmitting());
    QVERIFY(!dialog->isChecking());
    QCOMPARE(noticeText(dialog), QStringLiteral("Order failed: internal server error"));
    QCOMPARE(_held("open"), 0);

    // Not taken: the trader may send it again.
    QTest::mouseClick(confirm, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!alive, 10000);
    QCOMPARE(_posts(), 2);
    QCOMPARE(_held("open"), 1);
}

void TstOrderOutcomes::unreadOrdersSendNothing()
{
    QVERIFY(_double->setFault(orderLists, "status", {{"status", 503}, {"method", "GET"}}));
    OrderDialog *dialog = _open(false);
    QTest::mouseClick(child<QPushButton>(dialog, "orderConfirm"), Qt::LeftButton);
    QTRY_COMPARE(noticeText(dialog), LanguageService::tt(QStringLiteral("orders_unread_not_sent")));
    QVERIFY(_double->requestCount("GET", orderLists) > 0);
    QCOMPARE(_posts(), 0);
    QVERIFY(!dialog->isSubmitting());

    // Readable again, the same confirm sends it.
    QVERIFY(_double->clearFaults());
    QPointer<OrderDialog> alive(dialog);
    QTest::mouseClick(child<QPushButton>(dialog, "orderConfirm"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!alive, 10000);
    QCOMPARE(_posts(), 1);
}

void TstOrderOutcomes::anotherLoginsOrderIsNotBorrowed()
{
    // The account's lists as the terminal last read them, before the other login's order.
    const auto before = waitWithin(
        TradeApiService::instance().knownOrderIds(trader, QStringLiteral("simulated"), _token));
    QVERIFY(before && *before && (*before)->isEmpty());
    const QString other = doubleToken(*_double);
    QVERIFY(!other.isEmpty());
    const auto placed =
        waitWithin(TradeApiService::instance().createOrder(Json{{"user_id", trader},
                                                                {"account_type", "simulated"},
                                                                {"symbol", "EURUSD"},
                                                                {"side", "buy"},
                                                                {"order_type", "market"},
                                                                {"lots", 0.1},
                                                                {"price", 1.0851},
                                                                {"leverage", 100}},
                                                           other));
    QVERIFY(placed && TradeApiService::succeeded(*placed));
    const QString theirs = OrderRules::orderNumberOf(*placed);
    OrderLookup::forgetClaimsForTests(); // it is the other login's: this terminal never claimed it
    TerminalClock::setForTests(std::chrono::minutes(1), std::chrono::minutes(1));

    QVERIFY(_serverError(false));
    OrderDialog *dialog = _open(false);
    QTest::mouseClick(child<QPushButton>(dialog, "orderConfirm"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!_failures().isEmpty(), 10000);
    QCOMPARE(_failures(), QStringList{QStringLiteral("Order failed: Buy EURUSD 0.10 lots")});
    QVERIFY(_lines.filter(QStringLiteral("Order placed")).isEmpty());
    QVERIFY(!noticeText(dialog).contains(theirs));
    QCOMPARE(_posts(), 2);
    QCOMPARE(_held("open"), 1);
}

void TstOrderOutcomes::clocksApartFindThePlacedOrder()
{
    // The service's clock three minutes behind the terminal's.
    QVERIFY(
        _double->control("POST", "/_double/trading/clock", Json{{"ahead_s", -180}}).is_object());
    QVERIFY(_serverError(true));
    OrderDialog *dialog = _open(false);
    QPointer<OrderDialog> alive(dialog);
    auto *confirm = child<QPushButton>(dialog, "orderConfirm");
    QTest::mouseClick(confirm, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!alive || !_failures().isEmpty() ||
                                 !_lines.filter(QStringLiteral("Order placed")).isEmpty(),
                             10000);
    if (alive)
        QTest::mouseClick(confirm, Qt::LeftButton); // the trader's second confirm
    QTRY_VERIFY_WITH_TIMEOUT(!alive, 10000);
    QVERIFY(_failures().isEmpty());
    QCOMPARE(_lines.filter(QStringLiteral("Order placed: Buy EURUSD 0.10 lots #ZD")).size(), 1);
    QCOMPARE(_posts(), 1);
    QCOMPARE(_held("open"), 1);
}

void TstOrderOutcomes::doubtOutlivesItsDialog()
{
    QVERIFY(_serverError(true));
    QVERIFY(_listsReadThenUnreadable());
    OrderDialog *first = _open(false);
    QPointer<OrderDialog> alive(first);
    QTest::mouseClick(child<QPushButton>(first, "orderConfirm"), Qt::LeftButton);
    const QString unchecked = QStringLiteral("Could not be checked yet: Buy EURUSD 0.10 lots");
    QTRY_VERIFY_WITH_TIMEOUT(_lines.contains(unchecked), 10000);
    QTest::mouseClick(child<QPushButton>(first, "orderClose"), Qt::LeftButton);
    QTRY_VERIFY(!alive);

    // A new dialog of the same order says that one is in doubt, and asks before it sends.
    OrderDialog *second = _open(false);
    QPointer<OrderDialog> secondAlive(second);
    QVERIFY(second->showsDoubt());
    QTRY_VERIFY(child<QLabel>(second, "orderInDoubt")->isVisible());
    saveShot(second, QStringLiteral("order_dialog_in_doubt"));
    QTest::mouseClick(child<QPushButton>(second, "orderConfirm"), Qt::LeftButton);
    QTRY_VERIFY(second->findChild<QWidget *>("confirmDialog"));
    auto *question = second->findChild<QWidget *>("confirmDialog");
    QCOMPARE(child<QLabel>(question, "confirmMessage")->text(),
             _language->t("order_in_doubt_confirm"));
    QTest::mouseClick(child<QPushButton>(question, "confirmNo"), Qt::LeftButton);
    QTRY_VERIFY(!second->isSubmitting());
    QCOMPARE(_posts(), 1);

    // The orders can be read again: the look-up, still going, tells the journal and a notice.
    const int looks = _double->requestCount("GET", orderLists);
    QTRY_VERIFY(_double->requestCount("GET", orderLists) > looks);
    QVERIFY(_double->clearFaults());
    QTRY_VERIFY_WITH_TIMEOUT(
        _lines.filter(QStringLiteral("Order placed: Buy EURUSD 0.10 lots #ZD")).size() == 1, 10000);
    QTRY_VERIFY(noticeText(_window.get()).startsWith(QStringLiteral("Market order placed: ")));
    QTRY_VERIFY(!second->showsDoubt());
    QVERIFY(!child<QLabel>(second, "orderInDoubt")->isVisible());
    QCOMPARE(_posts(), 1);
    QCOMPARE(_held("open"), 1);
}

QTEST_MAIN(TstOrderOutcomes)
#include "tst_order_outcomes.moc"
