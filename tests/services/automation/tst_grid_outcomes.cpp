// The grid engine on the service double when the answer to a cancel or a close does not come
// whole: "stop and close all" looks the order up, closes only open positions, and a session is
// removed only once none of its layers holds a pending order or one in doubt (delete cancels
// them first, or keeps the session and names them).
#include "services/automation/grid_wiring.h"

#include "services/trade/trade_api_service.h"

#include "double_session.h"
#include "grid_fakes.h"
#include "trade_api_fixture.h"

#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace {

constexpr qint64 userId = 1001;

} // namespace

class TestGridOutcomes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void stopAndCloseLooksUpALostCancel_data();
    void stopAndCloseLooksUpALostCancel();
    void lostCloseIsLookedUp();
    void closeInDoubtIsNotSettledByAListReadBeforeIt();
    void deleteKeepsASessionWhoseOrderStaysLive_data();
    void deleteKeepsASessionWhoseOrderStaysLive();
    void deleteKeepsASessionWhoseCloseIsInDoubt();
    void deleteKeepsASessionWhosePlacementIsInDoubt();

private:
    QString _start();
    Json _orders();
    QString _statusOf(const QString &orderId);
    GridLayer _layer(int index) { return _engine->byId(_id)->gridLayers.at(index); }
    bool _refuse(const char *action, const QString &orderId, int count);
    int _requests(const char *method, const QString &orderId, const char *action);
    bool _ordersUnreadable();

    TradeApiFixture _fixture;
    QString _token;
    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<GridEngine> _engine;
    LoginSnapshot _login;
    QString _id;
};

void TestGridOutcomes::initTestCase()
{
    QVERIFY(_fixture.start());
    _token = doubleToken(_fixture.service());
    QVERIFY(!_token.isEmpty());
}

void TestGridOutcomes::init()
{
    QVERIFY(_fixture.reset());
    QVERIFY(_fixture.setPrice(QStringLiteral("EURUSD"), 1.1000, 1.1002));
    _appData = std::make_unique<TempAppData>();
    _engine = std::make_unique<GridEngine>(GridStore());
    _login = doubleTraderLogin(_token, "R-1001", false);
    grid_wiring::installHooks(
        *_engine, [this] { return _login; }, _fixture.prefixed());
    _engine->setAccountNumber(_login.accountNumber);
    _engine->onQuotes({{"EURUSD", 1.1000}}, {{"EURUSD", 1.1002}});
}

void TestGridOutcomes::cleanup()
{
    _engine.reset();
    _appData.reset();
}

QString TestGridOutcomes::_start()
{
    _id = waited(_engine->start(buyBand())).id;
    return _id;
}

Json TestGridOutcomes::_orders()
{
    return grid_wiring::ordersOf(
        waited(_fixture.prefixed().getOrders(userId, QStringLiteral("real"), _token)));
}

QString TestGridOutcomes::_statusOf(const QString &orderId)
{
    for (const Json &order : _orders())
        if (textAt(order, "id") == orderId)
            return textAt(order, "status");
    return {};
}

bool TestGridOutcomes::_refuse(const char *action, const QString &orderId, int count)
{
    return !_fixture.service()
                .control("POST", QStringLiteral("/_double/trading/refuse"),
                         {{"action", action},
                          {"order_id", orderId.toStdString()},
                          {"error", "order is busy"},
                          {"count", count}})
                .is_discarded();
}

int TestGridOutcomes::_requests(const char *method, const QString &orderId, const char *action)
{
    return _fixture.service().requestCount(
        method, QStringLiteral("/api/v1/real/orders/%1/%2").arg(orderId, QLatin1String(action)));
}

bool TestGridOutcomes::_ordersUnreadable()
{
    return _fixture.service().setFault(QStringLiteral("/api/v1/real/users/{userId}/orders"),
                                       "status", {{"status", 503}, {"method", "GET"}});
}

void TestGridOutcomes::stopAndCloseLooksUpALostCancel_data()
{
    QTest::addColumn<bool>("cancelled"); // whether the service carried the cancel out
    QTest::addColumn<QString>("mode");   // how its answer is spoilt
    QTest::newRow("cancelled, connection dropped") << true << "drop";
    QTest::newRow("cancelled, server error") << true << "status";
    QTest::newRow("refused, connection dropped") << false << "drop";
    QTest::newRow("refused, server error") << false << "status";
}

void TestGridOutcomes::stopAndCloseLooksUpALostCancel()
{
    QFETCH(bool, cancelled);
    QFETCH(QString, mode);
    _start();
    QVERIFY(_fixture.setPrice(QStringLiteral("EURUSD"), 1.0978, 1.0980));
    finish(_engine->_pollOnce());
    QCOMPARE(_layer(3).status, GridLayerStatus::open); // the top layer filled
    const QString lost = *_layer(1).orderId;
    QVERIFY(cancelled || _refuse("cancel", lost, 1));
    QVERIFY(_fixture.service().setFault(QStringLiteral("/api/v1/real/orders/") + lost +
                                            QStringLiteral("/cancel"),
                                        mode, {{"status", 500}, {"count", 1}, {"method", "PUT"}}));

    finish(_engine->stopAndCloseAll(_id));
    const GridSession session = *_engine->byId(_id);
    QCOMPARE(session.status, GridSessionStatus::stopped);
    QCOMPARE(_requests("PUT", lost, "cancel"), 1);
    // A pending order is cancelled, never closed.
    QCOMPARE(_requests("PUT", lost, "close"), 0);
    QCOMPARE(_layer(1).status, cancelled ? GridLayerStatus::cancelled : GridLayerStatus::pending);
    QCOMPARE(_statusOf(lost), cancelled ? QStringLiteral("cancelled") : QStringLiteral("pending"));
    QCOMPARE(_layer(3).status, GridLayerStatus::closed);
    QVERIFY(!_engine->layerInDoubt(_id, 1));

    // Delete cancels what is left before the session goes.
    QCOMPARE(waited(_engine->remove(_id)), QStringList());
    QVERIFY(!_engine->byId(_id));
    QCOMPARE(_statusOf(lost), QStringLiteral("cancelled"));
    QCOMPARE(_requests("PUT", lost, "cancel"), cancelled ? 1 : 2);
}

void TestGridOutcomes::lostCloseIsLookedUp()
{
    _start();
    QVERIFY(_fixture.setPrice(QStringLiteral("EURUSD"), 1.0978, 1.0980));
    finish(_engine->_pollOnce());
    const QString position = *_layer(3).orderId;
    QVERIFY(_fixture.service().setFault(
        QStringLiteral("/api/v1/real/orders/") + position + QStringLiteral("/close"), "status",
        {{"status", 502}, {"count", 1}, {"method", "PUT"}}));
    finish(_engine->stopAndCloseAll(_id));
    QCOMPARE(_layer(3).status, GridLayerStatus::closed);
    QCOMPARE(_statusOf(position), QStringLiteral("closed"));
    QCOMPARE(_requests("PUT", position, "close"), 1);
}

// A poll's read of the orders began before the close went out: the position it lists open says
// nothing of what the close did.
void TestGridOutcomes::closeInDoubtIsNotSettledByAListReadBeforeIt()
{
    const QString orders = QStringLiteral("/api/v1/real/users/{userId}/orders");
    _start();
    QVERIFY(_fixture.setPrice(QStringLiteral("EURUSD"), 1.0978, 1.0980));
    finish(_engine->_pollOnce());
    const QString position = *_layer(3).orderId;
    QVERIFY(_fixture.service().setFault(orders, "hold", {{"count", 1}, {"method", "GET"}}));
    QVERIFY(_fixture.service().clearRequests());
    auto stale = _engine->_pollOnce();
    QTRY_COMPARE(_fixture.service().requestCount("GET", "/api/v1/real/users/1001/orders"), 1);
    // The close is carried out, its answer is a server error and the orders cannot be read.
    QVERIFY(_fixture.service().setFault(
        QStringLiteral("/api/v1/real/orders/") + position + QStringLiteral("/close"), "status",
        {{"status", 502}, {"count", 1}, {"method", "PUT"}}));
    QVERIFY(_fixture.service().setFault(orders, "status", {{"status", 503}, {"method", "GET"}}));
    finish(_engine->stopAndCloseAll(_id));
    QVERIFY(_engine->layerInDoubt(_id, 3));

    QVERIFY(_fixture.service().setFault(orders, "none"));
    QVERIFY(!_fixture.service().control("POST", "/_double/fault/release").is_discarded());
    finish(std::move(stale));
    QVERIFY(_engine->layerInDoubt(_id, 3));
    finish(_engine->_pollOnce()); // read after the close: it was carried out
    QVERIFY(!_engine->layerInDoubt(_id, 3));
    QCOMPARE(_layer(3).status, GridLayerStatus::closed);
    QCOMPARE(_layer(3).cycles, 0); // closed by hand, not by its take profit
    QCOMPARE(_statusOf(position), QStringLiteral("closed"));
    QCOMPARE(_requests("PUT", position, "close"), 1);
}

void TestGridOutcomes::deleteKeepsASessionWhoseOrderStaysLive_data()
{
    QTest::addColumn<bool>("unreadable"); // the cancel's answer is lost and the orders unreadable
    QTest::newRow("cancel refused") << false;
    QTest::newRow("cancel not known") << true;
}

void TestGridOutcomes::deleteKeepsASessionWhoseOrderStaysLive()
{
    QFETCH(bool, unreadable);
    _start();
    const QString live = *_layer(0).orderId;
    const QString number = *_layer(0).orderNumber;
    // Stopped with one pending order whose cancel the service refused.
    QVERIFY(_refuse("cancel", live, unreadable ? 1 : 0));
    finish(_engine->stopAndCloseAll(_id));
    QCOMPARE(_engine->byId(_id)->status, GridSessionStatus::stopped);
    QCOMPARE(_layer(0).status, GridLayerStatus::pending);
    if (unreadable) {
        // The next cancel is carried out, but its answer is lost and the orders cannot be read.
        QVERIFY(_fixture.service().setFault(QStringLiteral("/api/v1/real/orders/") + live +
                                                QStringLiteral("/cancel"),
                                            "drop", {{"method", "PUT"}}));
        QVERIFY(_fixture.service().setFault(QStringLiteral("/api/v1/real/users/{userId}/orders"),
                                            "status", {{"status", 503}, {"method", "GET"}}));
    }
    if (unreadable)
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression(QStringLiteral("orders in doubt not looked up")));
    QCOMPARE(waited(_engine->remove(_id)), QStringList{number});
    QVERIFY(_engine->byId(_id));
    QCOMPARE(_engine->layerInDoubt(_id, 0), unreadable);

    // Once the order can be cancelled, or is known cancelled, delete removes the session.
    QVERIFY(_fixture.service().clearFaults());
    QVERIFY(!_fixture.service().control("DELETE", "/_double/trading/refuse").is_discarded());
    QCOMPARE(waited(_engine->remove(_id)), QStringList());
    QVERIFY(!_engine->byId(_id));
    QCOMPARE(_statusOf(live), QStringLiteral("cancelled"));
    QCOMPARE(_requests("PUT", live, "cancel"), unreadable ? 2 : 3);
}

// A position whose close was carried out but not answered, while the orders cannot be read: the
// session is kept (its number named) until the close is known.
void TestGridOutcomes::deleteKeepsASessionWhoseCloseIsInDoubt()
{
    _start();
    QVERIFY(_fixture.setPrice(QStringLiteral("EURUSD"), 1.0978, 1.0980));
    finish(_engine->_pollOnce());
    const GridLayer held = _layer(3);
    QCOMPARE(held.status, GridLayerStatus::open);
    QVERIFY(_fixture.service().setFault(QStringLiteral("/api/v1/real/orders/") + *held.orderId +
                                            QStringLiteral("/close"),
                                        "drop", {{"count", 1}, {"method", "PUT"}}));
    QVERIFY(_ordersUnreadable());
    finish(_engine->stopAndCloseAll(_id));
    QVERIFY(_engine->layerInDoubt(_id, 3));
    QCOMPARE(_layer(3).status, GridLayerStatus::open);

    QCOMPARE(waited(_engine->remove(_id)), QStringList{*held.orderNumber});
    QVERIFY(_engine->byId(_id));
    QVERIFY(_fixture.service().clearFaults());
    QCOMPARE(_statusOf(*held.orderId), QStringLiteral("closed")); // the service had closed it
    QCOMPARE(waited(_engine->remove(_id)), QStringList());
    QVERIFY(!_engine->byId(_id));
    QCOMPARE(_requests("PUT", *held.orderId, "close"), 1);
}

// A layer's order answered with a server error after the service took it, while the orders
// cannot be read: the session is kept ("#0") until the order is found, which delete then cancels.
void TestGridOutcomes::deleteKeepsASessionWhosePlacementIsInDoubt()
{
    QVERIFY(_fixture.service().setFault(
        QStringLiteral("/api/v1/real/orders"), "status",
        {{"status", 500}, {"count", 1}, {"method", "POST"}, {"body", R"({"success":false})"}}));
    _start();
    QVERIFY(_engine->layerInDoubt(_id, 0));
    QVERIFY(_ordersUnreadable());
    QCOMPARE(waited(_engine->remove(_id)), QStringList{QStringLiteral("#0")});
    QVERIFY(_engine->byId(_id));
    QVERIFY(_fixture.service().clearFaults());
    QCOMPARE(waited(_engine->remove(_id)), QStringList());
    QVERIFY(!_engine->byId(_id));
    for (const Json &order : _orders())
        QCOMPARE(textAt(order, "status"), QStringLiteral("cancelled"));
    QCOMPARE(_orders().size(), size_t(4));
}

QTEST_MAIN(TestGridOutcomes)
#include "tst_grid_outcomes.moc"
