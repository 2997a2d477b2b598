// The grid engine on hooks that answer from memory: validation, start and first placement,
// order states, the circuit breaker, expiry on an injected clock, the user's actions and the
// guards that keep every order on the account that owns its session.
#include "services/automation/grid_engine.h"

#include "grid_fakes.h"
#include "store_alert_log.h"
#include "test_env.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <memory>

namespace {

// The login that init gives the engine. The raw placement records written further down repeat this
// text by hand, so both have to change together.
const QString account = QStringLiteral("R-1001");

// The band of the examples: 1.0 to 2.0 in steps of 0.25, five layers.
GridSession band(GridMode mode = GridMode::both)
{
    // The layers fill the band exactly: (5 - 1) * 0.25 = 1.0, so one more layer already overruns
    // it. The stops lie just outside, 0.9 below the lower edge and 2.1 above the upper, as
    // validation demands.
    GridSession session;
    session.symbol = QStringLiteral("EURUSD");
    session.mode = mode;
    session.lower = 1.0;
    session.upper = 2.0;
    session.step = 0.25;
    session.layers = 5;
    session.lots = 0.1;
    session.stopLoss = 0.9;
    session.stopLossSell = 2.1;
    return session;
}

// Turns a refused start into its text key and a successful one into an empty string, so that both
// can be compared. The session is taken by value because the coroutine keeps its own copy while it
// is suspended.
QCoro::Task<QString> startKey(GridEngine *engine, GridSession session)
{
    try {
        // Awaiting inside the try block is what makes the catch work: an exception from the start
        // is rethrown at this point.
        co_await engine->start(std::move(session));
        co_return QString();
    } catch (const GridStartError &error) {
        co_return error.key();
    }
}

// A batch of quotes with a single symbol; bids and asks are passed to the engine as two such maps.
PriceMap prices(const QString &symbol, double value)
{
    return PriceMap{{symbol, value}};
}

// The prices of the circuit breaker's fires among the events a spy caught.
QStringList firedPrices(const QSignalSpy &events)
{
    QStringList result;
    for (const QList<QVariant> &arguments : events) {
        // The spy keeps the arguments of each emission as QVariants, and the event is the first of
        // them. Events of other types are skipped, so a caller may pause and resume without
        // disturbing the list.
        const GridEvent event = arguments.first().value<GridEvent>();
        if (event.type == QStringLiteral("grid_stop_fired"))
            result << event.data.value("price");
    }
    return result;
}

} // namespace

// Needed for the session column of validation_data. It stands outside the unnamed namespace
// because the macro specialises a Qt template at global scope.
Q_DECLARE_METATYPE(GridSession)

class TestGridEngine : public QObject {
    Q_OBJECT
private slots:
    // QTest runs init and cleanup around each test function and each data row, so no quotes,
    // sessions or stored files carry over from one row to the next.
    void init();
    void cleanup();

    void validation_data();
    void validation();
    void weekEnd_data();
    void weekEnd();
    void rounding_data();
    void rounding();

    void startRefusesWithoutAccountOrWithAFailingRule();
    void startLaysOutLayersAndPlacesThePassiveSide();
    void startWithoutQuotePlacesBuysBelowTheMiddle();
    void sellLayerNearZeroGetsNoTakeProfit();
    void refusedPlacementLeavesTheLayerFailed();
    void accountSwitchDuringFirstPlacementStopsIt();
    void orderThatWentOutWhilePausingIsCancelled();
    void orderThatWentOutAfterRemovalIsCancelled();

    void orderStates();
    void profitIsBookedOncePerOrder();
    void pausedSessionCountsButDoesNotOrderAgain();
    void pollFailureEndsTheTickOnly();
    void failedHooksLeaveADebugLine_data();
    void failedHooksLeaveADebugLine();

    void circuitBreakerNamesTheCrossedLine_data();
    void circuitBreakerNamesTheCrossedLine();
    void pausedOrHostedSessionsDoNotFire();
    void weeklyExpiryOnTheInjectedClock();

    void cancelAllReportsRefusals();
    void stopAndCloseAllStopsAndReports();
    void retryFailedPlacesOnlyForARunningLocalSession();
    void retryPressedTwiceOrdersEachLayerOnce();
    void eachOrderIsMarkedOnDiskWhileOnItsWay();
    void unreadablePlacementMarksAreKeptAside();
    void placementMarksThatCannotBeReadAreKeptAsideAndTold();
    void stoppedSessionIsNeverRevivedBySetStatus();
    void logoutStopsTimersAndForgetsPrices();

private:
    GridSession started(GridSession session);
    GridLayer layerOf(int index);

    // Declared before the engine, so that on destruction too the engine goes first and the folder
    // it writes to goes last.
    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<GridEngine> _engine;
    FakeTrading _trading;
    // The engine's whole sense of time. The clock hook reads it on each call, so assigning a new
    // value moves time at once, without waiting.
    qint64 _nowMs = 0;
    // The session that layerOf looks at. It is set by started and overwritten by each further
    // start; tests that need it while the start is still running set it themselves.
    QString _id;
};

void TestGridEngine::init()
{
    // The temporary data folder has to be in place before the store and the engine are created.
    _appData = std::make_unique<TempAppData>();
    _engine = std::make_unique<GridEngine>(GridStore());
    // A fresh fake drops the recorded orders and the failure switches of the test before, and only
    // then is it installed on the new engine.
    _trading = FakeTrading();
    _trading.install(*_engine);
    // A Wednesday, so the weekly limit lies some days ahead and ordinary ticks do not run into the
    // expiry.
    _nowMs = QDateTime(QDate(2026, 12, 16), QTime(9, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    _engine->clock = [this] { return _nowMs; };
    _engine->setAccountNumber(account);
    _id.clear();
}

void TestGridEngine::cleanup()
{
    // The engine goes first, so that nothing is left using the folder when it is removed.
    _engine.reset();
    _appData.reset();
}

// Runs a start to its end, first placements included, and remembers the id. The returned session
// is a snapshot of that moment; later changes are visible only through byId or layerOf.
GridSession TestGridEngine::started(GridSession session)
{
    const GridSession result = waited(_engine->start(std::move(session)));
    _id = result.id;
    return result;
}

GridLayer TestGridEngine::layerOf(int index)
{
    // Asks the engine anew on each call, so the result reflects the latest tick. The session has
    // to exist, since the lookup is dereferenced without a check.
    return _engine->byId(_id)->gridLayers.at(index);
}

// ---- Validation ----

void TestGridEngine::validation_data()
{
    QTest::addColumn<GridSession>("session");
    // A bid of 0 means the row feeds no quotes at all. An empty key means the session is accepted.
    QTest::addColumn<double>("bid");
    QTest::addColumn<double>("ask");
    QTest::addColumn<QString>("key");

    // Applies one change to a valid band, so that each refused row breaks the rule it names and
    // the rest stays in order.
    const auto with = [](auto change) {
        GridSession session = band();
        change(session);
        return session;
    };
    QTest::newRow("span equal to the band is valid") << band() << 0.0 << 0.0 << "";
    QTest::newRow("empty symbol") << with([](GridSession &s) { s.symbol.clear(); }) << 0.0 << 0.0
                                  << "grid_err_symbol";
    // The symbol setting is case-sensitive, unlike the look-up of quotes, which also finds prices
    // sent under "eurusd".
    QTest::newRow("symbol matched exactly")
        << with([](GridSession &s) { s.symbol = "eurusd"; }) << 0.0 << 0.0 << "grid_err_symbol";
    QTest::newRow("lower 0") << with([](GridSession &s) { s.lower = 0; }) << 0.0 << 0.0
                             << "grid_err_range";
    QTest::newRow("upper equal to lower")
        << with([](GridSession &s) { s.upper = 1.0; }) << 0.0 << 0.0 << "grid_err_range";
    QTest::newRow("layers 1") << with([](GridSession &s) { s.layers = 1; }) << 0.0 << 0.0
                              << "grid_err_layers";
    QTest::newRow("layers 2") << with([](GridSession &s) { s.layers = 2; }) << 0.0 << 0.0 << "";
    // The step shrinks along with the count: 49 * 0.01 = 0.49 fits the band of 1.0, so only the
    // number of layers is on trial.
    QTest::newRow("layers 50") << with([](GridSession &s) {
        s.layers = 50;
        s.step = 0.01;
    }) << 0.0 << 0.0 << "";
    // 50 * 0.01 = 0.5 would still fit, so the refusal can only come from the limit of 50 layers.
    QTest::newRow("layers 51") << with([](GridSession &s) {
        s.layers = 51;
        s.step = 0.01;
    }) << 0.0 << 0.0 << "grid_err_layers";
    QTest::newRow("step 0") << with([](GridSession &s) { s.step = 0; }) << 0.0 << 0.0
                            << "grid_err_step";
    // With two layers the span is the step itself, 1.25 against a band of 1.0. It would fail the
    // span rule as well, and the row fixes that the step rule speaks first.
    QTest::newRow("step wider than the band") << with([](GridSession &s) {
        s.step = 1.25;
        s.layers = 2;
    }) << 0.0 << 0.0 << "grid_err_step";
    // (6 - 1) * 0.25 = 1.25, which is more than the band of 1.0.
    QTest::newRow("layers 6 overrun the band")
        << with([](GridSession &s) { s.layers = 6; }) << 0.0 << 0.0 << "grid_err_span";
    // 1.2 - 1.1 is a hair below 0.1 in binary; the band still holds a step of 0.1.
    QTest::newRow("decimal band of one step") << with([](GridSession &s) {
        s.lower = 1.1;
        s.upper = 1.2;
        s.step = 0.1;
        s.layers = 2;
        // The stops move with the band, as 0.9 and 2.1 were chosen for another one; what matters
        // is that they stay outside 1.1 to 1.2.
        s.stopLoss = 1.0;
        s.stopLossSell = 1.3;
    }) << 0.0 << 0.0 << "";
    // The five layers of the base band remain, so the span is 4 * 0.025 = 0.1, again equal to the
    // band only up to binary rounding.
    QTest::newRow("decimal band of four steps") << with([](GridSession &s) {
        s.lower = 1.1;
        s.upper = 1.2;
        s.step = 0.025;
        s.stopLoss = 1.0;
        s.stopLossSell = 1.3;
    }) << 0.0 << 0.0 << "";
    QTest::newRow("lots 0") << with([](GridSession &s) { s.lots = 0; }) << 0.0 << 0.0
                            << "grid_err_lots";
    QTest::newRow("no buy stop") << with([](GridSession &s) { s.stopLoss.reset(); }) << 0.0 << 0.0
                                 << "grid_err_stop";
    // The stop has to lie strictly below the lowest layer; on the same price it would be hit
    // together with that layer's entry.
    QTest::newRow("buy stop at lower")
        << with([](GridSession &s) { s.stopLoss = 1.0; }) << 0.0 << 0.0 << "grid_err_stop_below";
    // Each mode asks only for the stop of the side it trades.
    QTest::newRow("sell mode needs no buy stop") << with([](GridSession &s) {
        s.mode = GridMode::sell;
        s.stopLoss.reset();
    }) << 0.0 << 0.0 << "";
    QTest::newRow("no sell stop") << with([](GridSession &s) { s.stopLossSell.reset(); }) << 0.0
                                  << 0.0 << "grid_err_stop_sell";
    QTest::newRow("sell stop at upper") << with([](GridSession &s) { s.stopLossSell = 2.0; }) << 0.0
                                        << 0.0 << "grid_err_stop_above";
    // 1.5 lies inside the band and would be refused if sells were placed. In buy mode the value is
    // not looked at.
    QTest::newRow("buy mode ignores the sell stop") << with([](GridSession &s) {
        s.mode = GridMode::buy;
        s.stopLossSell = 1.5;
    }) << 0.0 << 0.0 << "";
    // Touching the line is enough: the bid equals the stop of 0.9, and a session started now would
    // have to stop at once.
    QTest::newRow("bid at the buy stop") << band() << 0.9 << 0.91 << "grid_err_stop_above_market";
    // The bid of 0.95 is above the stop at 0.9 but below the lowest layer at 1.0, so no buy layer
    // would lie under the market.
    QTest::newRow("bid below lower") << with([](GridSession &s) { s.mode = GridMode::buy; }) << 0.95
                                     << 0.96 << "grid_err_range_above_market";
    // The sell side is judged by the ask: it sits on the line at 2.1 while the bid, at 2.09, does
    // not.
    QTest::newRow("ask at the sell stop") << with([](GridSession &s) { s.mode = GridMode::sell; })
                                          << 2.09 << 2.1 << "grid_err_stop_below_market";
    // The mirror case: the ask of 2.01 is past the highest sell layer at 2.0 but has not reached
    // the stop at 2.1.
    QTest::newRow("ask above upper") << with([](GridSession &s) { s.mode = GridMode::sell; }) << 2.0
                                     << 2.01 << "grid_err_range_below_market";
    QTest::newRow("quotes inside the band") << band() << 1.45 << 1.46 << "";
}

void TestGridEngine::validation()
{
    QFETCH(GridSession, session);
    QFETCH(double, bid);
    QFETCH(double, ask);
    QFETCH(QString, key);
    // The bid is sent under a lower-case name and the ask under an upper-case one, so a row with
    // quotes passes only if the engine finds prices regardless of case.
    if (bid > 0)
        _engine->onQuotes(prices(QStringLiteral("eurusd"), bid),
                          prices(QStringLiteral("EURUSD"), ask));
    const auto found = _engine->validateAgainstMarket(session);
    QCOMPARE(found.value_or(QString()), key);
    // Without quotes the market check has nothing to add, so the plain rules have to give the same
    // answer on their own.
    if (bid == 0)
        QCOMPARE(GridEngine::validate(session).value_or(QString()), key);
}

// The week ends at Monday 00:00 as the display zone shows it, and that instant is the limit
// itself.
void TestGridEngine::weekEnd_data()
{
    QTest::addColumn<QDateTime>("shown"); // the time as the display zone shows it
    QTest::addColumn<int>("offset");
    QTest::addColumn<QDateTime>("expected");
    const auto at = [](int day, int hour, int minute) {
        return QDateTime(QDate(2026, 12, day), QTime(hour, minute), QTimeZone::utc());
    };
    // Starting on a Monday leads to the following Monday, not to the midnight just passed, which
    // would make the session expired at birth.
    QTest::newRow("Monday 10:00 gives a full week") << at(14, 10, 0) << 8 << at(21, 0, 0);
    // The shortest possible week: one minute is left.
    QTest::newRow("Sunday 23:59 gives the next day") << at(20, 23, 59) << 8 << at(21, 0, 0);
    QTest::newRow("Wednesday, zone behind UTC") << at(16, 1, 0) << -5 << at(21, 0, 0);
}

void TestGridEngine::weekEnd()
{
    QFETCH(QDateTime, shown);
    QFETCH(int, offset);
    QFETCH(QDateTime, expected);
    // The shown time is written down as if it were UTC, so the offset has to come off to get the
    // real instant: 10:00 at +8 is 02:00 UTC, and 01:00 at -5 is 06:00 UTC. The expected time is
    // shifted the same way.
    const qint64 now = shown.toSecsSinceEpoch() - qint64(offset) * 3600;
    QCOMPARE(GridEngine::weekEndEpochAt(now, offset),
             expected.toSecsSinceEpoch() - qint64(offset) * 3600);
}

void TestGridEngine::rounding_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<double>("price");
    QTest::addColumn<double>("expected");
    // 158.8125 is exact in binary, so this is a true tie. Rounding half to even would give
    // 158.812.
    QTest::newRow("3 digits, half away from zero") << "USDJPY" << 158.8125 << 158.813;
    // For a symbol without known digits the size of the price decides: five decimals here, two for
    // 123.456 and three for 1.23456.
    QTest::newRow("outside the table, small") << "ZZZ" << 0.123456 << 0.12346;
    QTest::newRow("outside the table, large") << "ZZZ" << 123.456 << 123.46;
    QTest::newRow("outside the table, middle") << "ZZZ" << 1.23456 << 1.235;
    // Layer prices are sums of this shape, and 3 * 0.1 is a hair above 0.3 in binary. Rounding
    // removes such residue before the price goes out.
    QTest::newRow("5 digits") << "EURUSD" << 1.0 + 3 * 0.1 << 1.3;
}

void TestGridEngine::rounding()
{
    QFETCH(QString, symbol);
    QFETCH(double, price);
    QFETCH(double, expected);
    // QCOMPARE on doubles allows a tiny relative difference, so this checks the number of decimals
    // and the direction of rounding, not the last bit.
    QCOMPARE(GridEngine::_roundToDigits(symbol, price), expected);
}

// ---- Start and first placement ----

void TestGridEngine::startRefusesWithoutAccountOrWithAFailingRule()
{
    // Broken while the account is still set, so that the key can only come from the rule and not
    // from the missing login.
    GridSession invalid = band();
    invalid.layers = 51;
    QCOMPARE(waited(startKey(_engine.get(), invalid)), QStringLiteral("grid_err_layers"));
    _engine->setAccountNumber(std::nullopt);
    QCOMPARE(waited(startKey(_engine.get(), band())), QStringLiteral("login_required"));
    // A refused start leaves no trace: no session in the list, no store file and no order sent.
    // The account is put back first, so the list is looked at under a login.
    _engine->setAccountNumber(account);
    QVERIFY(_engine->sessions().isEmpty());
    QVERIFY(!QFile::exists(_engine->storePath()));
    QVERIFY(_trading.placed.isEmpty());
}

void TestGridEngine::startLaysOutLayersAndPlacesThePassiveSide()
{
    QSignalSpy events(_engine.get(), &GridEngine::events);
    // The bid of 1.45 divides the band: buys at 1.0 and 1.25 lie below the market, sells at 1.75
    // and 2.0 above it.
    _engine->onQuotes(prices(QStringLiteral("EURUSD"), 1.45),
                      prices(QStringLiteral("EURUSD"), 1.46));
    const GridSession session = started(band());

    // The id comes from the clock in milliseconds, so two starts at the same _nowMs would share
    // one. Tests with a second start therefore move the clock or give an id.
    QCOMPARE(session.id, QStringLiteral("g") + QString::number(_nowMs));
    QCOMPARE(session.ownerAccount, account);
    QCOMPARE(session.status, GridSessionStatus::running);
    // The engine works with a display offset of 8 hours here. From Wednesday 09:00 UTC the limit
    // is Monday 00:00 in that zone, which is Sunday 16:00 UTC.
    QCOMPARE(session.validUntil, GridEngine::weekEndEpochAt(_nowMs / 1000, 8));
    QCOMPARE(session.contractSize, 100000.0);
    QStringList layout;
    for (const GridLayer &layer : session.gridLayers)
        layout << QStringLiteral("%1 %2 %3")
                      .arg(layer.price)
                      .arg(layer.side, GridNames::of(layer.status));
    // The layer at 1.5 has the buy side but lies above the ask of 1.46. A buy there would not wait
    // below the market, so it stays idle and no order is sent.
    QCOMPARE(layout, QStringList({"1 buy pending", "1.25 buy pending", "1.5 buy idle",
                                  "1.75 sell pending", "2 sell pending"}));
    // Lowest first, each with its take profit one step away and its side's stop line.
    QCOMPARE(_trading.placed.size(), 4);
    QCOMPARE(_trading.placed[0].layer.price, 1.0);
    QCOMPARE(_trading.placed[0].layer.takeProfit, 1.25);
    QCOMPARE(_trading.placed[0].layer.stopLoss, 0.9);
    // The idle layer is skipped in the list of orders, so the third order is the fourth layer, the
    // sell at 1.75. Its profit lies downwards, 1.75 - 0.25 = 1.5, and its stop is the sell line.
    QCOMPARE(_trading.placed[2].layer.takeProfit, 1.5);
    QCOMPARE(_trading.placed[2].layer.stopLoss, 2.1);
    // The ids are already in the returned session, because the start ends only after the first
    // placements were answered.
    QCOMPARE(session.gridLayers[0].orderId, _trading.placed[0].orderId);
    QCOMPARE(session.gridLayers[0].orderNumber, QStringLiteral("ZD") + _trading.placed[0].orderId);

    QCOMPARE(events.size(), 1);
    const GridEvent event = events.first().first().value<GridEvent>();
    QCOMPARE(event.type, QStringLiteral("grid_started"));
    // Event values are text, the numbers included. The count is of orders that went through, and
    // the reference price is the bid.
    QCOMPARE(event.data.value("count"), QStringLiteral("4"));
    QCOMPARE(event.data.value("ref"), QStringLiteral("1.45"));
    // Stored as started.
    GridEngine reread{GridStore()};
    reread.load();
    // A second engine reads what the first one wrote. Comparing whole sessions means that order
    // ids and layer states reached the disk, not just the settings.
    QCOMPARE(*reread.byId(session.id), session);
}

void TestGridEngine::startWithoutQuotePlacesBuysBelowTheMiddle()
{
    QSignalSpy events(_engine.get(), &GridEngine::events);
    // With no quote known, the middle of the band, (1.0 + 2.0) / 2 = 1.5, stands in for the
    // market. The layer at exactly 1.5 is not below it and stays idle.
    const GridSession session = started(band(GridMode::buy));
    QCOMPARE(session.pendingOrderCount(), 2); // 1.0 and 1.25 lie below the middle 1.5
    QCOMPARE(session.gridLayers[2].status, GridLayerStatus::idle);
    QCOMPARE(events.first().first().value<GridEvent>().data.value("ref"), QStringLiteral("1.5"));
}

void TestGridEngine::sellLayerNearZeroGetsNoTakeProfit()
{
    GridSession session = band(GridMode::sell);
    // For the lower layer the profit price would be 0.004 - 0.005 = -0.001, which is no price, so
    // the order goes out without one. The upper layer gets 0.009 - 0.005 = 0.004.
    session.lower = 0.004;
    session.upper = 0.009;
    session.step = 0.005;
    session.layers = 2;
    session.stopLossSell = 0.02;
    // The quote lies below both layers, so both sells count as passive and are sent.
    _engine->onQuotes(prices("EURUSD", 0.002), prices("EURUSD", 0.003));
    started(session);
    QCOMPARE(_trading.placed.size(), 2);
    QVERIFY(!_trading.placed[0].layer.takeProfit);
    QCOMPARE(_trading.placed[1].layer.takeProfit, 0.004);
}

void TestGridEngine::refusedPlacementLeavesTheLayerFailed()
{
    _trading.refusePlace = true;
    QSignalSpy events(_engine.get(), &GridEngine::events);
    const GridSession session = started(band(GridMode::buy));
    // A refusal does not make the start fail: the session exists, its layer carries the reason
    // given, and the event reports 0 orders.
    QCOMPARE(session.gridLayers[0].status, GridLayerStatus::error);
    QCOMPARE(session.gridLayers[0].error, QStringLiteral("insufficient margin"));
    QCOMPARE(events.first().first().value<GridEvent>().data.value("count"), QStringLiteral("0"));

    _engine->placeOrder = nullptr; // without the hook the layers stay as laid out
    GridSession second = band(GridMode::buy);
    // An id of its own, because the clock has not moved and the derived one would match the first
    // session.
    second.id = QStringLiteral("g-unhooked");
    QCOMPARE(waited(_engine->start(second)).gridLayers[0].status, GridLayerStatus::idle);
}

void TestGridEngine::accountSwitchDuringFirstPlacementStopsIt()
{
    // The hook runs while an order is on its way, so the login changes between the sending of the
    // first order and its answer. The delay below gives that gap a real length.
    _trading.duringPlace = [this](int call) {
        if (call == 1)
            _engine->setAccountNumber(QStringLiteral("D-1001"));
    };
    _trading.placeDelayMs = 20;
    GridSession session = band(GridMode::buy);
    // The id is fixed in advance so that the session can be looked up afterwards whatever the
    // login then is.
    session.id = QStringLiteral("g-switch");
    waited(_engine->start(session));
    QCOMPARE(_trading.placed.size(), 1); // the order already on its way, nothing after it
    // Looking a session up by id still works under the other account; it is only the sending of
    // orders that is barred.
    const GridSession after = *_engine->byId(QStringLiteral("g-switch"));
    QCOMPARE(after.gridLayers[0].status, GridLayerStatus::pending); // recorded, not lost
    QCOMPARE(after.gridLayers[1].status, GridLayerStatus::error);   // refused, to be retried
    QCOMPARE(after.gridLayers[1].error, QStringLiteral("not_logged_in"));
    QCOMPARE(after.gridLayers[2].status, GridLayerStatus::idle); // not below the middle
    QVERIFY(_trading.cancelled.isEmpty()); // nothing sent under the other login
}

void TestGridEngine::orderThatWentOutWhilePausingIsCancelled()
{
    // Pauses the session while its second order is unanswered. The first one is pending by then,
    // so both kinds of order have to be taken back.
    _trading.duringPlace = [this](int call) {
        if (call == 2)
            _engine->setStatus(QStringLiteral("g-pause"), GridSessionStatus::paused);
    };
    _trading.placeDelayMs = 20;
    GridSession session = band(GridMode::buy);
    session.id = QStringLiteral("g-pause");
    // Set by hand because started is not used here: the hook needs the id before the start
    // returns.
    _id = session.id;
    waited(_engine->start(session));
    QCOMPARE(_trading.placed.size(), 2);
    // The pause cancels the first order; the second can be cancelled only once its answer has
    // brought an id. Left alone, it could fill for a session that is paused.
    QCOMPARE(_trading.cancelled,
             QStringList({_trading.placed[0].orderId, _trading.placed[1].orderId}));
    QCOMPARE(layerOf(0).status, GridLayerStatus::cancelled);
    QCOMPARE(layerOf(1).status, GridLayerStatus::cancelled);

    _trading.duringPlace = nullptr;
    _engine->setStatus(_id, GridSessionStatus::running);
    // setStatus is not awaited, so its orders go out later through the event loop. QTRY_COMPARE
    // keeps that loop running until they arrive.
    QTRY_COMPARE(_trading.placed.size(), 4); // the resume orders both layers again
    QTRY_COMPARE(layerOf(1).status, GridLayerStatus::pending);
}

void TestGridEngine::orderThatWentOutAfterRemovalIsCancelled()
{
    GridSession session = band(GridMode::buy);
    session.id = QStringLiteral("g-gone");
    // The session vanishes while its first order is on the way. The answer finds no layer to be
    // recorded in, so the order is cancelled and the second layer is not sent.
    _trading.duringPlace = [this](int) { _engine->remove(QStringLiteral("g-gone")); };
    _trading.placeDelayMs = 20;
    waited(_engine->start(session));
    QCOMPARE(_trading.placed.size(), 1);
    QCOMPARE(_trading.cancelled, QStringList({_trading.placed[0].orderId}));
    QVERIFY(!_engine->byId(QStringLiteral("g-gone")));
}

// ---- Order states ----

void TestGridEngine::orderStates()
{
    _engine->onQuotes(prices("EURUSD", 1.45), prices("EURUSD", 1.46));
    started(band());
    const QString first = layerOf(0).orderId.value();
    const QString second = layerOf(1).orderId.value();
    const QString third = layerOf(3).orderId.value();
    // The arguments after the status are the profit, here none, and the opening price, which ends
    // up as the layer's filled price.
    _trading.report(first, "filled", nullptr, 1.0001);
    _trading.report(second, "closed"); // filled and closed by its take profit between two ticks
    _trading.report(third, "cancelled");
    // Runs one tick by hand in place of the timer, so the checks below see a finished tick.
    finish(_engine->_pollOnce());
    QCOMPARE(layerOf(0).status, GridLayerStatus::open);
    QCOMPARE(layerOf(0).filledPrice, 1.0001);
    // The layer went from pending to closed without being seen open, and it still counts as a full
    // cycle.
    QCOMPARE(layerOf(1).cycles, 1);
    QCOMPARE(layerOf(1).status, GridLayerStatus::pending);
    QVERIFY(layerOf(1).orderId != second); // ordered again at the same price and side
    QCOMPARE(_trading.placed.last().layer.price, 1.25);
    // A cancelled order is not replaced. Together with the one reorder above this makes five
    // orders in all, which the last line of this test checks.
    QCOMPARE(layerOf(3).status, GridLayerStatus::cancelled);

    // An open layer reported cancelled stays open; the kept cycle reached the store at once.
    _trading.orders = Json::array();
    // A cancel report for a filled order must not drop the position: the layer would lose sight of
    // something that is still on the account.
    _trading.report(first, "cancelled");
    finish(_engine->_pollOnce());
    QCOMPARE(layerOf(0).status, GridLayerStatus::open);
    GridEngine reread{GridStore()};
    reread.load();
    QCOMPARE(reread.byId(_id)->gridLayers[1].cycles, 1);
    QCOMPARE(_trading.placed.size(), 5);
}

void TestGridEngine::profitIsBookedOncePerOrder()
{
    started(band(GridMode::buy));
    const QString first = layerOf(0).orderId.value();
    _trading.report(first, "open", nullptr, 1.0);
    finish(_engine->_pollOnce());
    // Paused, the closed layer keeps its order, so the next tick sees that same order again.
    _engine->setStatus(_id, GridSessionStatus::paused);
    // The earlier report is removed first, so that the fake answers with a single state for this
    // order.
    _trading.orders = Json::array();
    // The profit comes as text here and as a number in the next test; both are accepted.
    _trading.report(first, "closed", "12.5");
    finish(_engine->_pollOnce());
    // The second tick sees the same closed order once more. Without the remembered profitOrderId
    // the profit would grow to 25 and be wrong from then on.
    finish(_engine->_pollOnce());
    QCOMPARE(layerOf(0).orderId, first);
    QCOMPARE(layerOf(0).realizedProfit, 12.5);
    QCOMPARE(layerOf(0).profitOrderId, first);
    QCOMPARE(layerOf(0).cycles, 1);
    QCOMPARE(_engine->byId(_id)->realizedCashPnl(), 12.5);
}

void TestGridEngine::pausedSessionCountsButDoesNotOrderAgain()
{
    started(band(GridMode::buy));
    const QString first = layerOf(0).orderId.value();
    _trading.report(first, "open", nullptr, 1.0);
    finish(_engine->_pollOnce());
    _engine->setStatus(_id, GridSessionStatus::paused);
    // The cancels of a pause run after setStatus has returned, hence the waiting.
    QTRY_COMPARE(_trading.cancelled.size(), 1); // the pending layer; the position stays
    _trading.orders = Json::array();
    _trading.report(first, "closed", 3.0);
    finish(_engine->_pollOnce());
    QCOMPARE(layerOf(0).cycles, 1);
    QCOMPARE(layerOf(0).status, GridLayerStatus::closed);
    _engine->setStatus(_id, GridSessionStatus::running);
    // Resuming orders the layer that the pause had cancelled. The layer that closed during the
    // pause stays closed.
    QTRY_COMPARE(layerOf(1).status, GridLayerStatus::pending); // only the cancelled one
    QCOMPARE(layerOf(0).status, GridLayerStatus::closed);
    // Two orders from the start and one from the resume.
    QCOMPARE(_trading.placed.size(), 3);
}

void TestGridEngine::pollFailureEndsTheTickOnly()
{
    started(band(GridMode::buy));
    _trading.failFetch = true;
    // ignoreMessage also demands the line: the test fails if it is not logged. The poll itself
    // must end without passing the exception on.
    QTest::ignoreMessage(QtDebugMsg, "[GridEngine] poll failed: connection refused");
    finish(_engine->_pollOnce());
    _trading.failFetch = false;
    // The price is text where a number is required, so reading the record fails. The message has
    // to name the field, and the state "open" must not be applied by halves.
    _trading.orders = Json::array({Json{
        {"id", layerOf(0).orderId->toStdString()}, {"status", "open"}, {"open_price", "1.0"}}});
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression("^\\[GridEngine\\] poll failed: .*open_price"));
    finish(_engine->_pollOnce()); // the busy flag was cleared: this tick runs and fails itself
    QCOMPARE(layerOf(0).status, GridLayerStatus::pending);
}

void TestGridEngine::failedHooksLeaveADebugLine_data()
{
    QTest::addColumn<bool>("failActs");
    QTest::addColumn<bool>("failFetch");
    QTest::addColumn<QString>("line"); // a pattern; %1: the first layer's order id
    // A cancel that raised may or may not have reached the server, so the order is named as in
    // doubt and not counted as cancelled.
    QTest::newRow("a cancel that raised")
        << true << false << "^\\[GridEngine\\] order %1 in doubt: connection reset$";
    QTest::newRow("states not read after the stop")
        << false << true << "^\\[GridEngine\\] states not refreshed: connection refused$";
}

void TestGridEngine::failedHooksLeaveADebugLine()
{
    QFETCH(bool, failActs);
    QFETCH(bool, failFetch);
    QFETCH(QString, line);
    // Started before the failures are switched on, so that there are pending orders for the stop
    // to deal with.
    started(band(GridMode::buy));
    _trading.failActs = failActs;
    _trading.failFetch = failFetch;
    // The id is filled into the pattern only now, since it exists only after the placement.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(line.arg(layerOf(0).orderId.value())));
    finish(_engine->stopAndCloseAll(_id));
    // Neither failure holds up the stop: the session ends up stopped even if its orders could not
    // all be dealt with.
    QCOMPARE(_engine->byId(_id)->status, GridSessionStatus::stopped);
}

// ---- Circuit breaker and expiry ----

void TestGridEngine::circuitBreakerNamesTheCrossedLine_data()
{
    // The buy line at 0.9 is held against the bid and the sell line at 2.1 against the ask. The
    // event carries the price that crossed and the line it crossed, which may differ.
    QTest::addColumn<double>("bid");
    QTest::addColumn<double>("ask");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("line");
    QTest::newRow("bid at the buy line") << 0.9 << 0.91 << "0.90000"
                                         << "0.90000";
    QTest::newRow("ask at the sell line") << 2.1 << 2.12 << "2.12000"
                                          << "2.10000";
    // With 0.8 and 2.2 both sides are beyond their lines. The buy side is reported and there is no
    // second event for the other.
    QTest::newRow("both crossed fires once with the bid") << 0.8 << 2.2 << "0.80000"
                                                          << "0.90000";
}

void TestGridEngine::circuitBreakerNamesTheCrossedLine()
{
    QFETCH(double, bid);
    QFETCH(double, ask);
    QFETCH(QString, price);
    QFETCH(QString, line);
    _engine->onQuotes(prices("EURUSD", 1.45), prices("EURUSD", 1.46));
    started(band());
    // One layer is turned into an open position first, so the stop has both something to close and
    // something to cancel.
    const QString open = layerOf(0).orderId.value();
    _trading.report(open, "open", nullptr, 1.0);
    finish(_engine->_pollOnce());
    // Nothing is reported from here on, so the layer's open state has to come from what the tick
    // above recorded.
    _trading.orders = Json::array();
    QSignalSpy events(_engine.get(), &GridEngine::events);

    // The stop does its work over several steps, so the second batch arrives while the first is
    // still being handled. The session has to count as fired from the first batch on.
    _engine->onQuotes(prices("EURUSD", bid), prices("EURUSD", ask));
    _engine->onQuotes(prices("EURUSD", bid), prices("EURUSD", ask)); // cannot fire again
    QTRY_COMPARE(events.size(), 1);
    const GridEvent event = events.first().first().value<GridEvent>();
    QCOMPARE(event.type, QStringLiteral("grid_stop_fired"));
    QCOMPARE(event.data.value("price"), price);
    QCOMPARE(event.data.value("line"), line);
    const GridSession session = *_engine->byId(_id);
    QCOMPARE(session.status, GridSessionStatus::stopped);
    QCOMPARE(session.stopReason, QStringLiteral("circuit"));
    // The crossing price is kept as a number as well, and it is the price and not the line: 2.12
    // in the second row, not 2.1.
    QCOMPARE(session.stopPrice, price.toDouble());
    QCOMPARE(_trading.cancelled.size(), 3);         // the three pending layers
    QCOMPARE(_trading.closed, QStringList({open})); // close_on_stop closes the open one
}

void TestGridEngine::pausedOrHostedSessionsDoNotFire()
{
    started(band(GridMode::buy));
    _engine->setStatus(_id, GridSessionStatus::paused);
    QSignalSpy events(_engine.get(), &GridEngine::events);
    // 0.5 is far below the buy line at 0.9 and would stop a running session.
    _engine->onQuotes(prices("EURUSD", 0.5), prices("EURUSD", 0.51));
    QCOMPARE(_engine->byId(_id)->status, GridSessionStatus::paused);
    QCOMPARE(_engine->lastBid("eurusd"), 0.5); // prices are kept all the same

    // Running again, the next batch fires; a fire of the paused batch would have come first.
    _engine->setStatus(_id, GridSessionStatus::running);
    _engine->onQuotes(prices("EURUSD", 0.6), prices("EURUSD", 0.61));
    // A late stop from the paused batch, or one made from the kept bid on resuming, would show as
    // 0.50000 ahead of this entry.
    QTRY_COMPARE(firedPrices(events), QStringList({"0.60000"}));
}

void TestGridEngine::weeklyExpiryOnTheInjectedClock()
{
    started(band(GridMode::buy));
    // The limit is in seconds while the clock hook gives milliseconds, hence the factor of 1000
    // below.
    const qint64 until = _engine->byId(_id)->validUntil.value();
    _trading.report(layerOf(0).orderId.value(), "filled", nullptr, 1.0);
    QSignalSpy events(_engine.get(), &GridEngine::events);

    // One second before the limit the session still runs. This tick also takes in the fill, so the
    // first layer is a position when the limit comes.
    _nowMs = until * 1000 - 1000;
    finish(_engine->_pollOnce());
    QCOMPARE(_engine->byId(_id)->status, GridSessionStatus::running);

    // The limit itself already counts as expired.
    _nowMs = until * 1000; // the application was closed over the weekend
    finish(_engine->_pollOnce());
    const GridSession session = *_engine->byId(_id);
    QCOMPARE(session.status, GridSessionStatus::stopped);
    QCOMPARE(session.stopReason, QStringLiteral("expired"));
    // The stop is dated to the limit itself.
    QCOMPARE(session.stoppedEpoch, until);
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().first().value<GridEvent>().data.value("until"), QString::number(until));
    // The pending layer is cancelled; the filled one's position is left open.
    QCOMPARE(_trading.cancelled.size(), 1);
    // Here the expiry differs from the circuit breaker, which closes open positions too.
    QVERIFY(_trading.closed.isEmpty());
}

// ---- User actions ----

void TestGridEngine::cancelAllReportsRefusals()
{
    started(band(GridMode::buy));
    QSignalSpy events(_engine.get(), &GridEngine::events);
    // Both cancels are refused, so the layers have to stay pending: their orders are still on the
    // account, and showing them as cancelled would hide them.
    _trading.refuseCancel = true;
    finish(_engine->cancelAll(_id));
    GridEvent event = events.first().first().value<GridEvent>();
    QCOMPARE(event.type, QStringLiteral("grid_cancelled_all"));
    QCOMPARE(event.data.value("refused"), QStringLiteral("2"));
    QCOMPARE(layerOf(0).status, GridLayerStatus::pending);
    // Cancelling all orders is not a stop; the session goes on running.
    QCOMPARE(_engine->byId(_id)->status, GridSessionStatus::running);

    _trading.refuseCancel = false;
    finish(_engine->cancelAll(_id));
    event = events.last().first().value<GridEvent>();
    // The count is left out when nothing was refused, so an empty set of data means full success.
    QVERIFY(event.data.isEmpty());
    QCOMPARE(layerOf(0).status, GridLayerStatus::cancelled);
}

void TestGridEngine::stopAndCloseAllStopsAndReports()
{
    started(band(GridMode::buy));
    // No tick follows this report, so the engine still believes the layer is pending. Stopping has
    // to read the states first, or it would try to cancel a filled order instead of closing the
    // position.
    _trading.report(layerOf(0).orderId.value(), "open", nullptr, 1.0);
    _trading.refuseClose = true;
    QSignalSpy events(_engine.get(), &GridEngine::events);
    finish(_engine->stopAndCloseAll(_id));
    const GridSession session = *_engine->byId(_id);
    QCOMPARE(session.status, GridSessionStatus::stopped);
    QCOMPARE(session.stopReason, QStringLiteral("manual"));
    // The refused close leaves the layer open, which matches the account. The session is stopped
    // all the same, and the event tells the user how many closes were refused.
    QCOMPARE(session.gridLayers[0].status, GridLayerStatus::open); // read before closing
    QCOMPARE(session.gridLayers[1].status, GridLayerStatus::cancelled);
    const GridEvent event = events.first().first().value<GridEvent>();
    QCOMPARE(event.type, QStringLiteral("grid_closed_all"));
    QCOMPARE(event.data.value("refused"), QStringLiteral("1"));
}

void TestGridEngine::retryFailedPlacesOnlyForARunningLocalSession()
{
    // Each layer fails at the start, which gives the retry something to work on.
    _trading.refusePlace = true;
    started(band(GridMode::buy));
    _trading.refusePlace = false;
    // An unknown id yields 0 and no error.
    QCOMPARE(waited(_engine->retryFailed(QStringLiteral("no-such"))), 0);

    _engine->setStatus(_id, GridSessionStatus::paused);
    QCOMPARE(waited(_engine->retryFailed(_id)), 0); // a paused session orders nothing
    _engine->setStatus(_id, GridSessionStatus::running);
    // The result is the number of orders placed. Resuming alone has left the failed layers
    // untouched, so both are still there to be retried.
    QCOMPARE(waited(_engine->retryFailed(_id)), 2);
    QCOMPARE(_trading.placed.size(), 2);
    // With no failed layer left a further retry sends nothing.
    QCOMPARE(waited(_engine->retryFailed(_id)), 0);
}

void TestGridEngine::retryPressedTwiceOrdersEachLayerOnce()
{
    _trading.refusePlace = true;
    started(band(GridMode::buy));
    _trading.refusePlace = false;
    _trading.placeDelayMs = 20;
    // A QCoro task starts running when it is called, not when it is awaited. Both retries are
    // therefore under way before either is waited for.
    auto first = _engine->retryFailed(_id);
    auto second = _engine->retryFailed(_id); // while the first one's orders are on their way
    waited(std::move(first));
    waited(std::move(second));
    // The second retry has to skip layers whose order is unanswered. Otherwise four orders would
    // go out for two layers, and two of them would belong to no layer.
    QCOMPARE(_trading.placed.size(), 2);
    QCOMPARE(_engine->byId(_id)->pendingOrderCount(), 2);
}

void TestGridEngine::eachOrderIsMarkedOnDiskWhileOnItsWay()
{
    // The journal lies next to the session store and is read here through an object of its own, so
    // the marks seen are the ones on disk.
    GridPlacementJournal journal(GridPlacementJournal::pathBeside(_engine->storePath()));
    GridSession session = band(GridMode::buy);
    session.id = QStringLiteral("g-marks");
    QList<QList<GridPlacement>> marks;
    QList<GridLayerStatus> firstLayer;
    // Called once for each order while it is on its way. It notes what a restart at that moment
    // would find, both in the journal and in the store.
    _trading.duringPlace = [&](int) {
        marks << journal.load();
        GridEngine reread{GridStore()};
        reread.load();
        firstLayer << reread.byId(session.id)->gridLayers.at(0).status;
    };
    started(session);
    QCOMPARE(marks.size(), 2);
    // Each order alone on its way (the one before it was answered), the layers after it planned.
    QCOMPARE(marks.at(0).size(), 2);
    // At the first order the journal holds two marks: layer 0 as sent and layer 1 as planned. A
    // restart can so tell an order that may exist from one that was not sent yet.
    QVERIFY(!marks.at(0).at(0).planned);
    QVERIFY(marks.at(0).at(1).planned);
    QCOMPARE(marks.at(0).at(1).index, 1);
    // By the second order the first one's mark is gone, since its answer is in the store, and the
    // former plan has become a sent order.
    QCOMPARE(marks.at(1).size(), 1);
    const GridPlacement mark = marks.at(1).first();
    QVERIFY(!mark.planned);
    // The mark holds enough to recognise the order on the account without the session: owner,
    // symbol, side, lots and price. Index 1 is the layer at 1.0 + 0.25 = 1.25.
    QCOMPARE(mark.sessionId, session.id);
    QCOMPARE(mark.owner, account);
    QCOMPARE(mark.index, 1);
    QCOMPARE(mark.symbol, QStringLiteral("EURUSD"));
    QCOMPARE(mark.side, QStringLiteral("buy"));
    QCOMPARE(mark.lots, 0.1);
    QCOMPARE(mark.price, 1.25);
    // The first layer's answer was stored before the second order went out.
    QCOMPARE(firstLayer, QList<GridLayerStatus>({GridLayerStatus::idle, GridLayerStatus::pending}));
    // Once each order is answered no mark is left; one that stayed would stand for an order whose
    // fate is unknown.
    QVERIFY(journal.load().isEmpty());
}

void TestGridEngine::unreadablePlacementMarksAreKeptAside()
{
    const QString path = GridPlacementJournal::pathBeside(_engine->storePath());
    // An empty store is saved first, so that the placement file is the only one with trouble in
    // it.
    QVERIFY(GridStore().save({}));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Cut off in the middle of a record, as an interrupted write would leave it; nothing in it can
    // be parsed.
    file.write("[{\"session\":");
    file.close();
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[GridEngine\\] placements unreadable"));
    _engine->load();
    QCOMPARE(_engine->placementsInFlight(QStringLiteral("g1")), 0);
    // The bytes are kept under another name, since they may be the only hint of an order that went
    // out.
    QVERIFY(QFile::exists(path + QStringLiteral(".bad")));
    started(band(GridMode::buy)); // and orders as before
    QCOMPARE(_trading.placed.size(), 2);
}

// A record that does not read is no reason to forget the others: each stands for an order that
// may be on the account.
void TestGridEngine::placementMarksThatCannotBeReadAreKeptAsideAndTold()
{
    const QString path = GridPlacementJournal::pathBeside(_engine->storePath());
    // The first record has text for its index and cannot be read; the second is complete. Both
    // belong to the same session, so the count below shows which one was taken.
    const QByteArray bytes =
        R"([{"session":"g1","owner":"R-1001","index":"one"},)"
        R"({"session":"g1","owner":"R-1001","index":1,"symbol":"EURUSD","side":"buy",)"
        R"("lots":0.1,"price":1.25,"replaces":null}])";
    writeFile(path, bytes);
    // Created before the load, so that the alert raised there is caught.
    StoreAlertLog log;
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[GridEngine\\] placements unreadable"));
    _engine->load();
    QCOMPARE(_engine->placementsInFlight(QStringLiteral("g1")), 1);
    // The copy holds the whole file unchanged, the readable record included, and not only the part
    // that failed.
    QCOMPARE(readFile(path + QStringLiteral(".bad")), bytes);
    const QList<StoreAlerts::Alert> told = log.about(path);
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.first().kind, StoreAlerts::Alert::Kind::RecordsUnread);
    // The count is of records that could not be read, one of two here. The text key is what the
    // message to the user is looked up by.
    QCOMPARE(told.first().count, 1);
    QCOMPARE(told.first().textKey, QStringLiteral("grid_placements_unread"));
}

void TestGridEngine::stoppedSessionIsNeverRevivedBySetStatus()
{
    started(band(GridMode::buy));
    finish(_engine->stopAndCloseAll(_id));
    // Kept aside because the later start overwrites _id.
    const QString stoppedId = _id;
    // Marks the end of the list of orders so far; whatever comes after it has to belong to the new
    // session.
    const qsizetype placed = _trading.placed.size();
    _engine->setStatus(_id, GridSessionStatus::running);
    QCOMPARE(_engine->byId(stoppedId)->status, GridSessionStatus::stopped);

    // A later session's placements go through the same hooks after any revival's would have.
    _nowMs += 1000; // a later start, with an id of its own
    GridSession other = band(GridMode::buy);
    other.symbol = QStringLiteral("GBPUSD");
    const QString otherId = started(other).id;
    QCOMPARE_GT(_trading.placed.size(), placed);
    // Orders from a revived session would have been sent ahead of these, so checking the owner of
    // each new order shows that there were none, without waiting for a fixed time.
    for (qsizetype i = placed; i < _trading.placed.size(); ++i)
        QCOMPARE(_trading.placed.at(i).session.id, otherId);
    QCOMPARE(_engine->byId(stoppedId)->status, GridSessionStatus::stopped);
}

void TestGridEngine::logoutStopsTimersAndForgetsPrices()
{
    _engine->onQuotes(prices("EURUSD", 1.45), prices("EURUSD", 1.46));
    // Both timers are started by hand, so that the logout has something to stop.
    _engine->ensurePolling();
    _engine->ensureEventWatching();
    QVERIFY(_engine->isPolling());
    QVERIFY(_engine->isWatchingEvents());
    // The account is cleared before the logout is announced, and the engine has to cope with
    // having no owner at that point.
    _engine->setAccountNumber(std::nullopt);
    _engine->onLogout();
    QVERIFY(!_engine->isPolling());
    QVERIFY(!_engine->isWatchingEvents());
    // Old prices must not outlive the login: after the next one they could set the reference for a
    // start or trip a stop line.
    QVERIFY(!_engine->lastBid("EURUSD"));
    QVERIFY(!_engine->lastAsk("EURUSD"));
    // Logging out ends the activity only; the stored sessions stay on disk.
    QVERIFY(QFile::exists(_engine->storePath()));
}

// Runs on a QCoreApplication, whose event loop is all that the timers and the awaited hooks need.
QTEST_GUILESS_MAIN(TestGridEngine)
#include "tst_grid_engine.moc"
