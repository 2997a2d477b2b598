/*
 * Starts the double and fetches a token once for the whole class, then gives each test a reset
 * double, a new folder and a new engine. The look-ups ask the service itself, so they show what it
 * holds and not what the engine believes.
 */
#include "grid_on_double.h"

#include "services/automation/grid_wiring.h"

#include "double_session.h"
// The grid tests' waits, band and login, kept beside the tests that share them.
#include "grid_fakes.h"

LoginSnapshot GridOnDoubleTest::loginOf(const char *accountNumber, bool demo) const
{
    return doubleTraderLogin(_token, accountNumber, demo);
}

void GridOnDoubleTest::initTestCase()
{
    QVERIFY(_fixture.start());
    _token = doubleToken(_fixture.service());
    QVERIFY(!_token.isEmpty());
}

void GridOnDoubleTest::init()
{
    QVERIFY(_fixture.reset());
    QVERIFY(_fixture.setPrice(QStringLiteral("EURUSD"), 1.1000, 1.1002));
    _appData = std::make_unique<TempAppData>();
    _engine = std::make_unique<GridEngine>(GridStore());
    _login = loginOf("R-1001", false);
    // The hook reads the login at each call, so a test that changes _login later is seen by the
    // engine without new wiring.
    grid_wiring::installHooks(
        *_engine, [this] { return _login; }, _fixture.prefixed());
    _cloudErrors.clear();
    _engine->onCloudError.set(this, [this](QString message) { _cloudErrors << message; });
    _engine->setAccountNumber(_login.accountNumber);
    // The same bid and ask as set at the double above; the two must stay equal.
    _engine->onQuotes({{"EURUSD", 1.1000}}, {{"EURUSD", 1.1002}});
}

void GridOnDoubleTest::cleanup()
{
    // The engine goes first, while its folder still exists.
    _engine.reset();
    _appData.reset();
}

QString GridOnDoubleTest::startedId()
{
    _id = waited(_engine->start(buyBand())).id;
    return _id;
}

Json GridOnDoubleTest::serviceOrders(const char *type)
{
    const Json envelope =
        waited(_fixture.prefixed().getOrders(userId, QString::fromLatin1(type), _token));
    return grid_wiring::ordersOf(envelope);
}

int GridOnDoubleTest::pendingAt(double price)
{
    int pending = 0;
    // Each match adds 1. The prices are compared exactly, without a tolerance.
    for (const Json &order : serviceOrders("real"))
        pending += order.at("status") == "pending" && order.at("price") == price;
    return pending;
}
