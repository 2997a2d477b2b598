// The service double's own engines over loopback, as the terminal meets them: a hosted grid
// orders its handed-over layers on the owning account with their take profit and stop line,
// follows fills and take profits and orders a layer again, orders nothing while paused or
// stopped, stops at its stop lines and at the end of its validity, and leaves no order working
// when it is deleted or refused; the published and pushed signals stand at the market's price; a
// follow trade is a position of the follow account and closes with it; a filled pending order is
// timed at its fill, and a pending order expires as its time in force says.
#include "services/account/ws_service.h"

#include "double_session.h"
#include "json_compare.h"
#include "service_double.h"
#include "trade_api_fixture.h"

#include <QDateTime>
#include <QTest>

namespace {

// The user id that goes into the user routes, the order bodies and the stream's connect call, so
// grids, orders and pushed frames in these tests concern one user.
constexpr qint64 trader = 1001;

// Builds a layer without an order id. A test that hands over a layer with a standing order or
// position adds `order_id` itself, as the hand-over test does for layers 2 and 4.
Json layer(int index, double price, const char *status, const char *side = "buy")
{
    return Json{{"index", index}, {"side", side}, {"price", price}, {"status", status}};
}

// A buy grid as the terminal hands it over: one step 0.001, the stop line at 1.09.
Json buyGrid(Json layers)
{
    // The tests change single fields of this body after the call, such as `mode`, `upper` or
    // `close_on_stop`. `layers` stays 5 even when fewer layers are passed in. With 0.1 lots one
    // step is worth 0.001 × 0.1 × 100 000 = 10, the profit the take profit test expects.
    return Json{{"symbol", "EURUSD"},
                {"mode", "buy"},
                {"lower", 1.095},
                {"upper", 1.099},
                {"step", 0.001},
                {"layers", 5},
                {"lots", 0.1},
                {"stop_loss", 1.09},
                {"stop_loss_sell", nullptr},
                {"close_on_stop", true},
                {"valid_until", nullptr},
                {"note", ""},
                {"grid_layers", std::move(layers)}};
}

// Keeps the order of `grid_layers`, so a comparison checks which layer has which status and also
// how many layers there are. at() throws on a null grid, so a grid that `_gridNow` did not find
// cannot pass for one without layers.
QStringList statusesOf(const Json &grid)
{
    QStringList statuses;
    for (const Json &layer : grid.at("grid_layers"))
        statuses << JsonText::textOf(layer.at("status"));
    return statuses;
}

} // namespace

// One service double runs for the whole class and its trading state is shared, so a test relies on
// init() for a clean start and not on what an earlier test left. The usual path is: host a grid or
// place an order, move the price or the clock, then read the result back through the same routes
// the terminal uses. `_host` must come before `_gridNow` and `_eventKinds`, which look for the id
// it stored.
class TstServiceDoubleEngines : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void handedOverLayersAreOrderedOnTheOwningAccount_data();
    void handedOverLayersAreOrderedOnTheOwningAccount();
    void layerOrderCarriesTheLevelsOfItsSide_data();
    void layerOrderCarriesTheLevelsOfItsSide();
    void takeProfitOrdersTheLayerAgain();
    void pausedSessionCountsItsCyclesButOrdersNothing();
    void stoppedSessionKeepsItsPositionsAndOrdersNothing();
    void stopLinesStopTheSession_data();
    void stopLinesStopTheSession();
    void validityEndStopsTheSessionAndKeepsItsPositions();
    void deletedGridLeavesNoOrderWorking();
    void refusedHandOver_data();
    void refusedHandOver();
    void refusedPlacementMarksTheLayer();

    void publishedSignalsStandAtTheMarket_data();
    void publishedSignalsStandAtTheMarket();
    void pushedSignalCarriesItsPricesAtTheMarket();
    void followTradeIsAPositionOfTheFollowAccount_data();
    void followTradeIsAPositionOfTheFollowAccount();
    void followTradeClosesWithItsPosition_data();
    void followTradeClosesWithItsPosition();
    void refusedFollowOrderOpensNoTrade();

    void filledOrderIsTimedAtItsFill();
    void pendingOrderExpiresAsItsTimeInForceSays_data();
    void pendingOrderExpiresAsItsTimeInForceSays();

private:
    // Goes to the API routes with the user's token. The `/_double/...` routes that set prices, the
    // clock or failures are called on `_double` directly, without it.
    Json _call(const QByteArray &method, const QString &path, const Json &body = nullptr)
    {
        return _double.control(method, path, body, _token);
    }
    bool _price(const char *symbol, double bid, double ask);
    // The grid's data as the create route answered it; its id in `_grid`.
    Json _host(const Json &body, const QString &account = QStringLiteral("real"));
    // The grid as the active or the finished list shows it.
    Json _gridNow(const QString &account = QStringLiteral("real"));
    QStringList _eventKinds();
    // The account's open and pending orders, or its closed and cancelled ones.
    Json _orders(const QString &account = QStringLiteral("real"), bool history = false);
    QString _place(const Json &order, const QString &account = QStringLiteral("real"));
    Json _order(const QString &id, bool history = false);
    QList<double> _pendingPrices(const QString &account = QStringLiteral("real"));
    // Subscribes to the gold provider with auto trade and `prefs`; its follow trades, newest first.
    Json _followGold(const Json &prefs);
    Json _followTrades();
    double _usedMargin(const QString &accountType);

    ServiceDouble _double;
    QString _token;
    // Set by `_host` and emptied by init(). Paths to a single grid are built from it, so they can
    // only be put together after the grid has been hosted.
    QString _grid;
};

void TstServiceDoubleEngines::initTestCase()
{
    // When a check fails here, Qt Test skips the test functions, so none of them runs against a
    // double that did not start or without a token.
    QVERIFY(_double.start());
    _token = doubleToken(_double);
    QVERIFY(!_token.isEmpty());
}

void TstServiceDoubleEngines::init()
{
    // Qt Test calls init() before every test function and again before every data row, so rows do
    // not see each other's orders, grids or subscriptions.
    QVERIFY(_double.control("POST", QStringLiteral("/_double/trading/reset")).is_object());
    // The quote that the EURUSD tests start from. Buy limits up to 1.099 lie below the ask of
    // 1.1002 and the sell limits at 1.105 above the bid of 1.1000, so they wait until a test moves
    // the price. Both stop lines, 1.09 and 1.11, are out of reach too.
    QVERIFY(_price("EURUSD", 1.1000, 1.1002));
    _grid.clear();
}

bool TstServiceDoubleEngines::_price(const char *symbol, double bid, double ask)
{
    // Gives the answer's own verdict, with a missing `success` counted as failure. Callers wrap it
    // in QVERIFY, so a price that was not taken ends the test there and not at a later, misleading
    // comparison.
    return _double
        .control("POST", QStringLiteral("/_double/trading/price"),
                 Json{{"symbol", symbol}, {"bid", bid}, {"ask", ask}})
        .value("success", false);
}

Json TstServiceDoubleEngines::_host(const Json &body, const QString &account)
{
    // The account is part of the path, and that alone decides which account owns the grid and its
    // orders.
    const Json answer = _call(
        "POST", QStringLiteral("/api/v1/%1/users/%2/grid-orders").arg(account).arg(trader), body);
    const Json data = answer.is_object() ? answer.value("data", Json()) : Json();
    // An answer without a data object empties `_grid`, so a refused create cannot leave the id of
    // a grid hosted earlier in the same test.
    _grid = data.is_object() ? textAt(data, "id") : QString();
    return data;
}

Json TstServiceDoubleEngines::_gridNow(const QString &account)
{
    // Looks in the active list first and then in the finished one, so a test need not know whether
    // the grid has stopped by now. For the active list the last placeholder becomes an empty text.
    for (const char *list : {"", "/history"}) {
        const Json answer = _call(
            "GET",
            QStringLiteral("/api/v1/%1/users/%2/grid-orders%3").arg(account).arg(trader).arg(list));
        for (const Json &grid : answer.value("data", Json::array()))
            if (textAt(grid, "id") == _grid)
                return grid;
    }
    // Null means that the grid is in neither list, which is what the delete test checks for.
    return Json();
}

QStringList TstServiceDoubleEngines::_eventKinds()
{
    // The kinds come back in the order of the answer, and tests compare that order too. The limit
    // is far above the handful of events a test causes.
    const Json answer =
        _call("GET", QStringLiteral("/api/v1/real/users/%1/grid-orders/%2/events?limit=100")
                         .arg(trader)
                         .arg(_grid));
    QStringList kinds;
    for (const Json &event : answer.value("data", Json::array()))
        kinds << textAt(event, "event_type");
    return kinds;
}

Json TstServiceDoubleEngines::_orders(const QString &account, bool history)
{
    // The two lists differ in the query and also in the key they answer under: `orders` for open
    // and pending orders, `list` for closed and cancelled ones. An answer that is no object gives
    // an empty array, so callers can loop over it without a check.
    const Json answer =
        _call("GET", QStringLiteral("/api/v1/%1/users/%2/orders%3")
                         .arg(account)
                         .arg(trader)
                         .arg(history ? QStringLiteral("?status=closed") : QString()));
    return answer.is_object() ? answer.at("data").at(history ? "list" : "orders") : Json::array();
}

QString TstServiceDoubleEngines::_place(const Json &order, const QString &account)
{
    Json body = order;
    // These fields overwrite whatever the caller passed, so an order placed here is always 0.1
    // lots of EURUSD at leverage 100. Other fields, such as the levels or `time_in_force`, pass
    // through unchanged.
    body["user_id"] = trader;
    body["symbol"] = "EURUSD";
    body["lots"] = 0.1;
    body["leverage"] = 100;
    const Json answer = _call("POST", QStringLiteral("/api/v1/%1/orders").arg(account), body);
    // An empty id stands for a refused order. Tests check it before they go on, since a search for
    // an empty id would tell them nothing.
    return answer.value("success", false) ? textAt(answer.at("data"), "id") : QString();
}

Json TstServiceDoubleEngines::_order(const QString &id, bool history)
{
    // Searches the real account only, and only one of its two lists. A closed or cancelled order
    // is found with `history` set, an open or pending one without it.
    for (const Json &order : _orders(QStringLiteral("real"), history))
        if (textAt(order, "id") == id)
            return order;
    return Json();
}

QList<double> TstServiceDoubleEngines::_pendingPrices(const QString &account)
{
    QList<double> prices;
    for (const Json &order : _orders(account))
        if (order.at("status") == "pending")
            prices << order.at("price").get<double>();
    // Sorted, so that expected lists can be written from low to high whatever order the route
    // answers in. Equal prices are kept, so a layer ordered twice shows up as a price listed
    // twice.
    std::sort(prices.begin(), prices.end());
    return prices;
}

// ---- Hosted grids ----

void TstServiceDoubleEngines::handedOverLayersAreOrderedOnTheOwningAccount_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("other");
    QTest::newRow("real") << "real"
                          << "demo";
    QTest::newRow("demo") << "demo"
                          << "real";
}

// The terminal cancelled the layers it hands over and keeps its open positions; a pending layer
// whose order stands is followed, one said pending without an order is ordered.
void TstServiceDoubleEngines::handedOverLayersAreOrderedOnTheOwningAccount()
{
    QFETCH(QString, account);
    QFETCH(QString, other);
    // Placed before the hand-over, as the terminal would have done: one limit order and one
    // position already exist on the account when the grid arrives.
    const QString standing =
        _place({{"side", "buy"}, {"order_type", "limit"}, {"price", 1.097}}, account);
    const QString position = _place({{"side", "buy"}, {"order_type", "market"}}, account);
    QVERIFY(!standing.isEmpty() && !position.isEmpty());
    Json kept = layer(2, 1.097, "pending");
    kept["order_id"] = standing.toStdString();
    Json open = layer(4, 1.099, "open");
    open["order_id"] = position.toStdString();
    // One layer for each case the engine has to tell apart: cancelled, idle, pending with a
    // standing order, pending without one, and open with a position.
    const Json data =
        _host(buyGrid(Json::array({layer(0, 1.095, "cancelled"), layer(1, 1.096, "idle"), kept,
                                   layer(3, 1.098, "pending"), open})),
              account);
    QVERIFY(!_grid.isEmpty());

    // Layers 0 and 3 are ordered and become pending, the idle layer 1 is left alone, layer 2 stays
    // with its order, and the layer handed over as open is reported as filled.
    QCOMPARE(statusesOf(data), QStringList({"pending", "idle", "pending", "pending", "filled"}));
    // 1.096 is missing because its layer is idle. 1.097 appears once, which shows that the
    // standing order was followed and not ordered a second time.
    QCOMPARE(_pendingPrices(account), QList<double>({1.095, 1.097, 1.098}));
    QCOMPARE(textAt(data.at("grid_layers").at(2), "order_id"), standing);
    QCOMPARE(_orders(other).size(), size_t(0));
    const Json listed = _gridNow(account);
    QCOMPARE(statusesOf(listed), statusesOf(data));
    // The two layers that came without an order must have got new ones, and not the id of the
    // order or position that belongs to another layer.
    for (const int index : {0, 3}) {
        const QString id = textAt(listed.at("grid_layers").at(index), "order_id");
        QVERIFY(!id.isEmpty() && id != standing && id != position);
    }
}

void TstServiceDoubleEngines::layerOrderCarriesTheLevelsOfItsSide_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("side");
    QTest::addColumn<double>("price");
    // Held as Json and not as a number, because a missing sell line is sent as null.
    QTest::addColumn<Json>("sellLine");
    QTest::addColumn<double>("takeProfit");
    QTest::addColumn<double>("stopLoss"); // 0: none
    // The take profit is 1.095 + 0.001 = 1.096, and the stop loss is the grid's `stop_loss` of
    // 1.09.
    QTest::newRow("buy: one step up, the buy line")
        << "buy"
        << "buy" << 1.095 << Json(nullptr) << 1.096 << 1.09;
    // The directions turn round: 1.105 − 0.001 = 1.104 for the take profit, and `stop_loss_sell`
    // of 1.11, above the price, for the stop loss.
    QTest::newRow("sell: one step down, the sell line")
        << "sell"
        << "sell" << 1.105 << Json(1.11) << 1.104 << 1.11;
    // The grid still has its buy line of 1.09. For a sell that line would lie on the profit side,
    // so the order must carry no stop loss at all.
    QTest::newRow("sell without a sell line: not the buy line")
        << "both"
        << "sell" << 1.105 << Json(nullptr) << 1.104 << 0.0;
}

void TstServiceDoubleEngines::layerOrderCarriesTheLevelsOfItsSide()
{
    QFETCH(QString, mode);
    QFETCH(QString, side);
    QFETCH(double, price);
    QFETCH(Json, sellLine);
    QFETCH(double, takeProfit);
    QFETCH(double, stopLoss);
    Json body = buyGrid(Json::array({layer(0, price, "cancelled", side.toUtf8().constData())}));
    body["mode"] = mode.toStdString();
    // Raised from 1.099 so that the sell layers at 1.105 lie inside the grid's range.
    body["upper"] = 1.11;
    body["stop_loss_sell"] = sellLine;
    const Json data = _host(body);
    const Json &placed = data.at("grid_layers").at(0);
    const Json order = _order(textAt(placed, "order_id"));
    QVERIFY(order.is_object());
    QCOMPARE(order.at("side"), Json(side.toStdString()));
    QCOMPARE(order.at("order_type"), Json("limit"));
    QCOMPARE(order.at("price").get<double>(), price);
    QCOMPARE(order.at("take_profit").get<double>(), takeProfit);
    // An order without a stop loss reports 0, while the layer reports null for the same case. That
    // is why the layer's check below turns 0 into null.
    QCOMPARE(order.at("stop_loss").get<double>(), stopLoss);
    QCOMPARE(placed.at("take_profit").get<double>(), takeProfit);
    QCOMPARE(placed.at("stop_loss"), stopLoss > 0 ? Json(stopLoss) : Json(nullptr));
}

void TstServiceDoubleEngines::takeProfitOrdersTheLayerAgain()
{
    const Json data = _host(buyGrid(Json::array({layer(0, 1.098, "cancelled")})));
    const QString first = textAt(data.at("grid_layers").at(0), "order_id");
    // A buy limit fills when the ask comes down to its price: the ask of 1.0980 meets the layer at
    // 1.098.
    QVERIFY(_price("EURUSD", 1.0978, 1.0980)); // the layer fills
    Json grid = _gridNow();
    QCOMPARE(statusesOf(grid), QStringList({"filled"}));
    QCOMPARE(grid.at("grid_layers").at(0).at("filled_price").get<double>(), 1.098);

    // The layer's take profit is 1.099 and the bid of 1.0991 is past it, so the position closes.
    // The ask of 1.0993 is still above 1.098, so the layer's next order waits and does not fill at
    // once.
    QVERIFY(_price("EURUSD", 1.0991, 1.0993)); // its take profit
    // The orders' list already holds the layer's new order.
    QCOMPARE(_pendingPrices(), QList<double>({1.098}));
    const Json closed = _order(first, true);
    QCOMPARE(closed.at("status"), Json("closed"));
    // Closed at the take profit and not at the bid: (1.099 − 1.098) × 0.1 × 100 000 = 10, where
    // the bid of 1.0991 would have given 11.
    QCOMPARE(closed.at("profit").get<double>(), 10.0);
    grid = _gridNow();
    const Json &again = grid.at("grid_layers").at(0);
    QCOMPARE(statusesOf(grid), QStringList({"pending"}));
    // The new cycle runs under a new order id, while the cycle count and the realized profit stay
    // with the layer.
    QVERIFY(textAt(again, "order_id") != first);
    QCOMPARE(again.at("cycles").get<int>(), 1);
    QCOMPARE(again.at("realized_profit").get<double>(), 10.0);
    // The whole course of one cycle, oldest first. The second `placed` is the layer being ordered
    // again, and a single `closed` shows that the cycle was counted once.
    QCOMPARE(_eventKinds(), QStringList({"start", "placed", "filled", "closed", "placed"}));
    QCOMPARE(_pendingPrices(), QList<double>({1.098})); // read again: ordered once
}

void TstServiceDoubleEngines::pausedSessionCountsItsCyclesButOrdersNothing()
{
    _host(buyGrid(Json::array({layer(0, 1.097, "cancelled"), layer(1, 1.098, "cancelled")})));
    // The ask of 1.0980 reaches 1.098 but not 1.097, which leaves one layer with a position and
    // one with a waiting order.
    QVERIFY(_price("EURUSD", 1.0978, 1.0980)); // the upper layer fills
    // Built after `_host`, since the grid's id is not known before.
    const QString path =
        QStringLiteral("/api/v1/real/users/%1/grid-orders/%2").arg(trader).arg(_grid);
    QVERIFY(_call("PUT", path, {{"action", "pause"}}).value("success", false));
    QCOMPARE(_pendingPrices(), QList<double>()); // the lower layer's order is cancelled
    QCOMPARE(statusesOf(_gridNow()), QStringList({"cancelled", "filled"}));

    // The pause cancelled the waiting order but left the position its own take profit of 1.099, so
    // the position still closes at this price.
    QVERIFY(_price("EURUSD", 1.0991, 1.0993)); // the position's take profit
    Json grid = _gridNow();
    // In a running session the second layer would be pending again by now. Paused, it stays
    // closed, though its cycle is counted.
    QCOMPARE(statusesOf(grid), QStringList({"cancelled", "closed"}));
    QCOMPARE(grid.at("grid_layers").at(1).at("cycles").get<int>(), 1);
    QCOMPARE(_pendingPrices(), QList<double>());

    // Resumed, the cancelled layer is ordered again; the closed one waits, as in the terminal.
    QVERIFY(_call("PUT", path, {{"action", "resume"}}).value("success", false));
    QCOMPARE(_pendingPrices(), QList<double>({1.097}));
    QCOMPARE(statusesOf(_gridNow()), QStringList({"pending", "closed"}));
}

// A stopped copy may be taken back by the terminal, which follows the positions again.
void TstServiceDoubleEngines::stoppedSessionKeepsItsPositionsAndOrdersNothing()
{
    _host(buyGrid(Json::array({layer(0, 1.097, "cancelled"), layer(1, 1.098, "cancelled")})));
    QVERIFY(_price("EURUSD", 1.0978, 1.0980));
    const QString path =
        QStringLiteral("/api/v1/real/users/%1/grid-orders/%2").arg(trader).arg(_grid);
    // The grid has `close_on_stop` set, yet a stop by hand leaves the position open. Only the
    // waiting order is cancelled.
    QVERIFY(_call("PUT", path, {{"action", "stop"}}).value("success", false));
    Json grid = _gridNow();
    QCOMPARE(grid.at("status"), Json("stopped"));
    QCOMPARE(grid.at("stop_reason"), Json("manual"));
    QCOMPARE(statusesOf(grid), QStringList({"cancelled", "filled"}));
    QCOMPARE(_pendingPrices(), QList<double>());
    // An order keeps its id when it fills, so the layer's `order_id` also names the position.
    const QString position = textAt(grid.at("grid_layers").at(1), "order_id");
    QCOMPARE(_order(position).at("status"), Json("open"));

    // The position's take profit works without the session. The layer's status and cycle count
    // must still follow it, although the grid is already in the finished list.
    QVERIFY(_price("EURUSD", 1.0991, 1.0993));
    grid = _gridNow();
    QCOMPARE(statusesOf(grid), QStringList({"cancelled", "closed"}));
    QCOMPARE(grid.at("grid_layers").at(1).at("cycles").get<int>(), 1);
    QCOMPARE(_pendingPrices(), QList<double>());
    // The default is true here, so an answer without a `success` field fails the check and is not
    // taken for a refusal. A stopped session is final and cannot be resumed.
    QVERIFY(!_call("PUT", path, {{"action", "resume"}}).value("success", true));
    QCOMPARE(_pendingPrices(), QList<double>());
}

void TstServiceDoubleEngines::stopLinesStopTheSession_data()
{
    QTest::addColumn<QString>("mode");
    // Without levels of its own the position cannot be closed by a stop loss or take profit, so
    // when it closes in these rows the session did it.
    QTest::addColumn<QString>("positionSide"); // a handed-over position without levels
    QTest::addColumn<Json>("waiting");         // a layer the engine orders and that stays pending
    QTest::addColumn<bool>("closeOnStop");
    QTest::addColumn<double>("bid");
    QTest::addColumn<double>("ask");
    QTest::addColumn<double>("stopPrice"); // 0: no stop
    // The waiting layer is on the far side of the price move: a sell at 1.105 while the price
    // falls, a buy at 1.095 while it rises. It cannot fill, so it must end as cancelled or stay
    // pending.
    const Json sellLayer = layer(1, 1.105, "cancelled", "sell");
    const Json buyLayer = layer(1, 1.095, "cancelled", "buy");
    // The buy line is measured at the bid: 1.0895 is below 1.09, and the stop price is that bid
    // and not the line itself.
    QTest::newRow("buy line: positions closed")
        << "both"
        << "buy" << sellLayer << true << 1.0895 << 1.0897 << 1.0895;
    QTest::newRow("buy line: positions kept")
        << "both"
        << "buy" << sellLayer << false << 1.0895 << 1.0897 << 1.0895;
    // The sell line is measured at the ask, the price at which sells are bought back, so the stop
    // price is 1.1102 and not the bid of 1.1100.
    QTest::newRow("sell line: the ask") << "both"
                                        << "sell" << buyLayer << true << 1.1100 << 1.1102 << 1.1102;
    // `stop_loss` is still 1.09 in the body and the bid is below it, but a grid that only sells
    // must ignore it. The sell position is far in profit here and still stays open, so the engine
    // gave it no take profit either.
    QTest::newRow("a sell grid has no buy line")
        << "sell"
        << "sell" << sellLayer << true << 1.0895 << 1.0897 << 0.0;
}

void TstServiceDoubleEngines::stopLinesStopTheSession()
{
    QFETCH(QString, mode);
    QFETCH(QString, positionSide);
    QFETCH(Json, waiting);
    QFETCH(bool, closeOnStop);
    QFETCH(double, bid);
    QFETCH(double, ask);
    QFETCH(double, stopPrice);
    const QString position =
        _place({{"side", positionSide.toStdString()}, {"order_type", "market"}});
    Json held = layer(0, 1.1001, "open", positionSide.toUtf8().constData());
    held["order_id"] = position.toStdString();
    Json body = buyGrid(Json::array({held, waiting}));
    body["mode"] = mode.toStdString();
    body["lower"] = 1.095;
    body["upper"] = 1.105;
    // Both lines are set in all the rows, so a row also shows that the line on the other side
    // stays quiet.
    body["stop_loss_sell"] = 1.11;
    body["close_on_stop"] = closeOnStop;
    const Json data = _host(body);
    const QString waitingOrder = textAt(data.at("grid_layers").at(1), "order_id");
    // Proves that the order was working before the price moved. Without this check, finding it
    // cancelled later would say little.
    QCOMPARE(_order(waitingOrder).at("status"), Json("pending"));

    QVERIFY(_price("EURUSD", bid, ask));
    const Json grid = _gridNow(); // the engine had its chance at this price
    // The grid that must not stop keeps its position and its order, and the checks of a stop below
    // do not apply to it.
    if (stopPrice == 0) {
        QCOMPARE(grid.at("status"), Json("active"));
        QCOMPARE(statusesOf(grid), QStringList({"filled", "pending"}));
        QVERIFY(!_eventKinds().contains("circuit"));
        return;
    }
    QCOMPARE(grid.at("status"), Json("stopped"));
    QCOMPARE(grid.at("stop_reason"), Json("circuit"));
    QCOMPARE(grid.at("stop_price").get<double>(), stopPrice);
    // Read from the history, since a cancelled order leaves the list of open and pending ones.
    QCOMPARE(_order(waitingOrder, true).at("status"), Json("cancelled"));
    QCOMPARE(statusesOf(grid), QStringList({closeOnStop ? "closed" : "filled", "cancelled"}));
    // `closeOnStop` also picks the list to search: a closed position is in the history, a kept one
    // among the open orders.
    QCOMPARE(_order(position, closeOnStop).at("status"), Json(closeOnStop ? "closed" : "open"));
    const Json events =
        _call("GET",
              QStringLiteral("/api/v1/real/users/%1/grid-orders/%2/events").arg(trader).arg(_grid))
            .at("data");
    // The grid and its events have been read more than once by now, and the session must still
    // have stopped just once.
    int circuits = 0;
    for (const Json &event : events)
        if (event.at("event_type") == "circuit") {
            ++circuits;
            QCOMPARE(event.at("price").get<double>(), stopPrice);
        }
    QCOMPARE(circuits, 1);
}

void TstServiceDoubleEngines::validityEndStopsTheSessionAndKeepsItsPositions()
{
    Json body = buyGrid(Json::array({layer(0, 1.097, "cancelled"), layer(1, 1.098, "cancelled")}));
    // In seconds since the epoch, ten minutes from now, so the session is still active at the
    // first check.
    body["valid_until"] = QDateTime::currentSecsSinceEpoch() + 600;
    _host(body);
    QVERIFY(_price("EURUSD", 1.0978, 1.0980)); // the upper layer fills
    QCOMPARE(_gridNow().at("status"), Json("active"));

    // Moves the double's clock 900 s ahead, 300 s past the end of the validity, so the test need
    // not wait.
    QVERIFY(_double.control("POST", QStringLiteral("/_double/trading/clock"), {{"ahead_s", 900}})
                .value("success", false));
    const Json grid = _gridNow();
    QCOMPARE(grid.at("status"), Json("stopped"));
    QCOMPARE(grid.at("stop_reason"), Json("expired"));
    // The position stays although `close_on_stop` is set: the end of the validity cancels waiting
    // orders but closes nothing.
    QCOMPARE(statusesOf(grid), QStringList({"cancelled", "filled"}));
    QCOMPARE(_pendingPrices(), QList<double>());
    QCOMPARE(_order(textAt(grid.at("grid_layers").at(1), "order_id")).at("status"), Json("open"));
    QCOMPARE(_eventKinds().filter("expired").size(), 1);
}

void TstServiceDoubleEngines::deletedGridLeavesNoOrderWorking()
{
    _host(buyGrid(Json::array({layer(0, 1.097, "cancelled"), layer(1, 1.098, "cancelled")})));
    QCOMPARE(_pendingPrices(), QList<double>({1.097, 1.098}));
    QVERIFY(_call("DELETE",
                  QStringLiteral("/api/v1/real/users/%1/grid-orders/%2").arg(trader).arg(_grid))
                .value("success", false));
    // Deleting must cancel both orders. With the grid gone, nothing would follow them any more.
    QCOMPARE(_pendingPrices(), QList<double>());
    QVERIFY(_gridNow().is_null());
}

void TstServiceDoubleEngines::refusedHandOver_data()
{
    QTest::addColumn<bool>("keep");
    QTest::newRow("kept and reported as failed") << true;
    QTest::newRow("refused") << false;
}

void TstServiceDoubleEngines::refusedHandOver()
{
    QFETCH(bool, keep);
    // Arms a failure for the next create only. With `keep` the double answers status 200 but keeps
    // the grid behind an unsuccessful answer, and without it the create fails with status 400.
    QVERIFY(_double
                .control("POST", QStringLiteral("/_double/hosted/fail-next-grid-create"),
                         {{"status", keep ? 200 : 400}, {"keep", keep}, {"error", "no engine"}})
                .value("success", false));
    // Posted without `_host`, because the test needs the answer's `success` and `error` and not
    // only its data.
    const Json answer =
        _call("POST", QStringLiteral("/api/v1/real/users/%1/grid-orders").arg(trader),
              buyGrid(Json::array({layer(0, 1.098, "cancelled")})));
    QCOMPARE(answer.at("success"), Json(false));
    QCOMPARE(answer.at("error"), Json("no engine"));
    const Json listed =
        _call("GET", QStringLiteral("/api/v1/real/users/%1/grid-orders").arg(trader)).at("data");
    QCOMPARE(listed.size(), size_t(keep ? 1 : 0));
    // A kept grid works like any other and has its layer ordered, while a refused one must leave
    // nothing on the account.
    QCOMPARE(_pendingPrices(), keep ? QList<double>({1.098}) : QList<double>());
}

void TstServiceDoubleEngines::refusedPlacementMarksTheLayer()
{
    Json body = buyGrid(Json::array({layer(0, 1.098, "cancelled")}));
    body["lots"] = 50; // more margin than the account holds
    const Json data = _host(body);
    const Json &refused = data.at("grid_layers").at(0);
    // The create itself succeeds. The refusal is noted on the layer, so the terminal can show
    // which layer has no order and why.
    QCOMPARE(refused.at("status"), Json("error"));
    QCOMPARE(refused.at("error"), Json("insufficient margin"));
    QCOMPARE(_orders().size(), size_t(0));
    // `place_failed` stands where `placed` would be, and it comes once: the refused layer is not
    // tried again while the test reads.
    QCOMPARE(_eventKinds(), QStringList({"start", "place_failed"}));
}

// ---- Signals ----

void TstServiceDoubleEngines::publishedSignalsStandAtTheMarket_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<double>("bid");
    QTest::addColumn<double>("ask");
    // The entry lies midway between bid and ask in these rows, for example (2999.99 + 3000.01) / 2
    // = 3000.
    QTest::addColumn<double>("entry");
    QTest::addColumn<double>("takeProfit");
    QTest::addColumn<double>("stopLoss");
    QTest::newRow("gold buy") << 503 << "XAUUSD" << 2999.99 << 3000.01 << 3000.0 << 3034.5
                              << 2979.5;
    // For a sell the levels change sides: the take profit of 1.2925 is below the entry of 1.3 and
    // the stop loss of 1.3055 above it.
    QTest::newRow("pound sell") << 502 << "GBPUSD" << 1.29999 << 1.30001 << 1.3 << 1.2925 << 1.3055;
    QTest::newRow("euro buy without levels")
        << 501 << "EURUSD" << 1.09999 << 1.10001 << 1.1 << 0.0 << 0.0;
}

void TstServiceDoubleEngines::publishedSignalsStandAtTheMarket()
{
    QFETCH(int, signal);
    QFETCH(QString, symbol);
    QFETCH(double, bid);
    QFETCH(double, ask);
    QFETCH(double, entry);
    QFETCH(double, takeProfit);
    QFETCH(double, stopLoss);
    QVERIFY(_price(symbol.toUtf8().constData(), bid, ask));
    Json found;
    // Kept in a variable because at() returns a reference into the answer. Looping over a chain on
    // the temporary would read it after it is gone.
    const Json published = _call("GET", QStringLiteral("/api/v1/signals"));
    for (const Json &row : published.at("data").at("signals"))
        if (row.at("id") == signal)
            found = row;
    QVERIFY(found.is_object());
    QCOMPARE(found.at("entry_price").get<double>(), entry);
    QCOMPARE(found.at("take_profit").get<double>(), takeProfit);
    QCOMPARE(found.at("stop_loss").get<double>(), stopLoss);

    // A subscription that trades automatically opens its trade at that entry.
    QVERIFY(_call("POST", QStringLiteral("/api/v1/signal-subscriptions"),
                  {{"provider_id", found.at("provider_id")}, {"auto_trade", true}})
                .value("success", false));
    // Copied out of the answer for the same lifetime reason, then checked for its size before the
    // first trade is read.
    const Json trades =
        _call("GET", QStringLiteral("/api/v1/signal-follow-trades")).at("data").at("trades");
    QCOMPARE(trades.size(), size_t(1));
    QCOMPARE(trades.at(0).at("entry_price").get<double>(), entry);
}

void TstServiceDoubleEngines::pushedSignalCarriesItsPricesAtTheMarket()
{
    QVERIFY(_price("XAUUSD", 2999.99, 3000.01));
    WsService stream;
    QList<Json> fired;
    // Registered before connecting, so no frame can arrive without a handler.
    stream.on(QStringLiteral("signal_fired"), [&fired](const Json &data) { fired << data; });
    stream.connect(trader, _token);
    // The push goes only to streams that are already there, so the test waits for the connection
    // before it pushes.
    QVERIFY(QTest::qWaitFor([&stream] { return stream.connected(); }, 10000));
    // The first frame names only the signal and leaves the rest to the double. The second brings
    // an entry price of its own, far from the market, so it is plain which value was used.
    const Json frames = Json::array(
        {Json{{"type", "signal_fired"}, {"data", {{"signal_id", 503}}}},
         Json{{"type", "signal_fired"}, {"data", {{"signal_id", 503}, {"entry_price", 1.5}}}}});
    QVERIFY(_double.control("POST", QStringLiteral("/_double/stream/push"), {{"frames", frames}})
                .value("success", false));
    QTRY_COMPARE_WITH_TIMEOUT(fired.size(), 2, 10000);
    // Compares the whole object, so a missing or an additional field fails as well as a wrong
    // price.
    QCOMPARE(fired.at(0), (Json{{"signal_id", 503},
                                {"symbol", "XAUUSD"},
                                {"side", "buy"},
                                {"entry_price", 3000.0},
                                {"take_profit", 3034.5},
                                {"stop_loss", 2979.5}}));
    QCOMPARE(fired.at(1).at("entry_price").get<double>(), 1.5); // what the push gave stays
    // The handler holds a reference to `fired`, which is destroyed before `stream` because it was
    // declared later. The stream is therefore closed while the list still exists.
    stream.disconnect();
}

Json TstServiceDoubleEngines::_followGold(const Json &prefs)
{
    Json body = prefs;
    body["provider_id"] = 13;
    body["auto_trade"] = true;
    // A refused subscription gives an empty array, just as one that opened no trade does, so
    // callers check the size before they use the first entry.
    if (!_call("POST", QStringLiteral("/api/v1/signal-subscriptions"), body).value("success", false))
        return Json::array();
    return _followTrades();
}

Json TstServiceDoubleEngines::_followTrades()
{
    const Json answer = _call("GET", QStringLiteral("/api/v1/signal-follow-trades"));
    return answer.is_object() ? answer.at("data").at("trades") : Json::array();
}

double TstServiceDoubleEngines::_usedMargin(const QString &accountType)
{
    const Json answer = _call("GET", QStringLiteral("/api/v1/users/%1/accounts").arg(trader));
    for (const Json &account : answer.value("data", Json::array()))
        if (textAt(account, "account_type") == accountType)
            return account.at("used_margin").get<double>();
    // No real margin is negative, so a missing account fails both a check for more than 0 and a
    // check for exactly 0.
    return -1;
}

void TstServiceDoubleEngines::followTradeIsAPositionOfTheFollowAccount_data()
{
    QTest::addColumn<QString>("followAccount");
    QTest::addColumn<bool>("signalLevels");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("other");
    QTest::addColumn<double>("stopLoss");
    QTest::addColumn<double>("takeProfit");
    // The setting and the accounts route say `simulated` where the order routes say `demo`, so the
    // row carries both words.
    QTest::newRow("demo, with the signal's levels")
        << "simulated" << true << "demo" << "real" << 2979.5 << 3034.5;
    QTest::newRow("real, without them") << "real" << false << "real" << "demo" << 0.0 << 0.0;
}

void TstServiceDoubleEngines::followTradeIsAPositionOfTheFollowAccount()
{
    QFETCH(QString, followAccount);
    QFETCH(bool, signalLevels);
    QFETCH(QString, account);
    QFETCH(QString, other);
    QFETCH(double, stopLoss);
    QFETCH(double, takeProfit);
    QVERIFY(_price("XAUUSD", 2999.99, 3000.01));
    const Json trades = _followGold({{"default_lot", 0.02},
                                     {"use_signal_sl_tp", signalLevels},
                                     {"follow_account_type", JsonText::toStd(followAccount)}});
    QCOMPARE(trades.size(), size_t(1));
    const Json trade = trades.at(0);

    const Json positions = _orders(account);
    QCOMPARE(positions.size(), size_t(1));
    const Json position = positions.at(0);
    // The trade holds the id of the position, and this link lets either side be closed or valued
    // through the other.
    QCOMPARE(textAt(position, "id"), textAt(trade, "order_id"));
    QCOMPARE(position.at("status"), Json("open"));
    QCOMPARE(position.at("symbol"), Json("XAUUSD"));
    QCOMPARE(position.at("side"), Json("buy"));
    QCOMPARE(position.at("lots").get<double>(), 0.02);
    QCOMPARE(position.at("open_price"), trade.at("filled_price"));
    QCOMPARE(position.at("stop_loss").get<double>(), stopLoss);
    QCOMPARE(position.at("take_profit").get<double>(), takeProfit);
    QCOMPARE(trade.at("stop_loss").get<double>(), stopLoss);
    QCOMPARE(trade.at("take_profit").get<double>(), takeProfit);
    QCOMPARE(_orders(other).size(), size_t(0));
    // Back from the order routes' word to the one `_usedMargin` looks for.
    const QString accountType = account == "real" ? "real" : "simulated";
    QCOMPARE(_usedMargin(accountType), 60.0); // 3000 × 0.02 lots × 100 oz / leverage 100

    // The trade's profit is the position's as the price moves.
    QVERIFY(_price("XAUUSD", 3010.0, 3010.02));
    const Json moved = _followTrades().at(0);
    QCOMPARE(moved.at("profit"), _orders(account).at(0).at("profit"));
    // (3010 − 3000) × 0.02 lots × 100 oz = 20. The position was opened at the signal's 3000.0,
    // since from the ask of 3000.01 it would be 19.98.
    QCOMPARE(moved.at("profit").get<double>(), 20.0);
}

void TstServiceDoubleEngines::followTradeClosesWithItsPosition_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<double>("closePrice");
    QTest::addColumn<double>("profit");
    // No lot size is given in this test, and a move of 10 brings 10, so the trade has 0.01 lots:
    // 10 × 0.01 × 100 oz.
    QTest::newRow("closed as a follow trade") << "follow" << 3010.0 << 10.0;
    QTest::newRow("closed as a position") << "position" << 3010.0 << 10.0;
    // 2979.5 − 3000 = −20.5 at the same 0.01 lots. The price goes on to 2979.0, but the close is
    // expected at the stop loss itself.
    QTest::newRow("stopped at the signal's stop loss") << "stop" << 2979.5 << -20.5;
}

void TstServiceDoubleEngines::followTradeClosesWithItsPosition()
{
    QFETCH(QString, how);
    QFETCH(double, closePrice);
    QFETCH(double, profit);
    QVERIFY(_price("XAUUSD", 2999.99, 3000.01));
    const Json opened = _followGold({{"use_signal_sl_tp", true}});
    QCOMPARE(opened.size(), size_t(1));
    const QString tradeId = textAt(opened.at(0), "id");
    const QString orderId = textAt(opened.at(0), "order_id");
    QVERIFY(_usedMargin("simulated") > 0);

    if (how == "stop") {
        QVERIFY(_price("XAUUSD", 2979.0, 2979.02));
    } else {
        // Above the entry but below the take profit of 3034.5, so the position is still open when
        // the test closes it.
        QVERIFY(_price("XAUUSD", 3010.0, 3010.02));
        const QString route =
            how == "follow" ? QStringLiteral("/api/v1/signal-follow-trades/%1/close").arg(tradeId)
                            : QStringLiteral("/api/v1/demo/orders/%1/close").arg(orderId);
        // The two routes differ in method as well as in path: the follow trade is closed with
        // POST, the position with PUT.
        QVERIFY(_call(how == "follow" ? "POST" : "PUT", route, Json::object())
                    .value("success", false));
    }
    for (const Json &order : _orders("demo"))
        QCOMPARE(order.at("status"), Json("closed"));
    // Closing has to give the margin back in full, whichever side the close came from.
    QCOMPARE(_usedMargin("simulated"), 0.0);
    const Json history = _orders("demo", true);
    QCOMPARE(history.size(), size_t(1));
    QCOMPARE(textAt(history.at(0), "id"), orderId);

    const Json trade = _followTrades().at(0);
    QCOMPARE(trade.at("status"), Json("closed"));
    QCOMPARE(trade.at("close_price").get<double>(), closePrice);
    QCOMPARE(trade.at("profit").get<double>(), profit);
    // The trade and its position share one closing time, so the two histories agree.
    QCOMPARE(trade.at("closed_at"), history.at(0).at("closed_at"));
    const Json stats = _call("GET", QStringLiteral("/api/v1/signal-follow-trades/stats")).at("data");
    QCOMPARE(stats.at("open"), Json(0));
    QCOMPARE(stats.at("closed"), Json(1));
    QCOMPARE(stats.at("total_profit").get<double>(), profit);
    // Closed once: the follow trade cannot close its position again.
    const Json again = _call(
        "POST", QStringLiteral("/api/v1/signal-follow-trades/%1/close").arg(tradeId), Json::object());
    QCOMPARE(again.value("success", true), false);
}

void TstServiceDoubleEngines::refusedFollowOrderOpensNoTrade()
{
    QVERIFY(_price("XAUUSD", 2999.99, 3000.01));
    // 10 lots of gold need 30 000 of margin, more than the demo account's 10 000.
    QCOMPARE(_followGold({{"default_lot", 10}}).size(), size_t(0));
    QCOMPARE(_orders("demo").size(), size_t(0));
    // One lot needs 3000 × 1 × 100 / 100 = 3000 of margin and fits. The refusal before it must
    // have left neither margin in use nor a state that stops the provider from being followed.
    QCOMPARE(_followGold({{"default_lot", 1}}).size(), size_t(1));
    QCOMPARE(_orders("demo").size(), size_t(1));
}

// ---- Order times ----

void TstServiceDoubleEngines::filledOrderIsTimedAtItsFill()
{
    const QString id = _place({{"side", "buy"}, {"order_type", "limit"}, {"price", 1.095}});
    QVERIFY(!id.isEmpty());
    // While an order waits, `created_at` is the time it was placed. The copy is kept to compare
    // with after the fill.
    const Json pending = _order(id);
    QCOMPARE(pending.at("created_at"), pending.at("placed_at"));

    QVERIFY(_double.control("POST", QStringLiteral("/_double/trading/clock"), {{"ahead_s", 300}})
                .value("success", false));
    // The ask of 1.0950 reaches the limit at 1.095. The clock has to move first, or the fill would
    // carry the same time as the placing.
    QVERIFY(_price("EURUSD", 1.0948, 1.0950)); // five minutes later it fills
    const Json open = _order(id);
    QCOMPARE(open.at("status"), Json("open"));
    // The fill moves `created_at` to the opening time, and `placed_at` still tells when the order
    // was given.
    QCOMPARE(open.at("created_at"), open.at("open_time"));
    QCOMPARE(open.at("placed_at"), pending.at("placed_at"));
    const auto at = [](const Json &order, const char *key) {
        return QDateTime::fromString(JsonText::textOf(order.at(key)), Qt::ISODate);
    };
    // At least 300 and not exactly 300, because real time also passes between placing and filling.
    QVERIFY(at(open, "placed_at").secsTo(at(open, "created_at")) >= 300);

    QVERIFY(_call("PUT", QStringLiteral("/api/v1/real/orders/%1/close").arg(id), Json::object())
                .value("success", false));
    const Json closed = _order(id, true);
    // Closing must not move the time again: `created_at` stays at the fill.
    QCOMPARE(closed.at("created_at"), open.at("created_at"));
}

void TstServiceDoubleEngines::pendingOrderExpiresAsItsTimeInForceSays_data()
{
    QTest::addColumn<QString>("timeInForce");
    QTest::addColumn<int>("daysLater");
    QTest::addColumn<QString>("status");
    QTest::newRow("day, the next day") << "day" << 1 << "cancelled";
    // The row holds on whatever weekday the test runs, so `week` cannot mean the end of the
    // calendar week.
    QTest::newRow("week, two days later") << "week" << 2 << "pending";
    QTest::newRow("week, eight days later") << "week" << 8 << "cancelled";
    QTest::newRow("gtc, eight days later") << "gtc" << 8 << "pending";
}

void TstServiceDoubleEngines::pendingOrderExpiresAsItsTimeInForceSays()
{
    QFETCH(QString, timeInForce);
    QFETCH(int, daysLater);
    QFETCH(QString, status);
    // The price stays at 1.1000 / 1.1002 in this test, so the limit at 1.095 cannot fill and only
    // its time in force can end it.
    const QString id = _place({{"side", "buy"},
                               {"order_type", "limit"},
                               {"price", 1.095},
                               {"time_in_force", JsonText::toStd(timeInForce)}});
    QVERIFY(!id.isEmpty());
    QVERIFY(_double
                .control("POST", QStringLiteral("/_double/trading/clock"),
                         {{"ahead_s", daysLater * 86400}})
                .value("success", false));
    // The expected status picks the list to search. An order that expired too early or not at all
    // is then not found, and the check for an object below fails.
    const Json now = status == "pending" ? _order(id) : _order(id, true);
    QVERIFY(now.is_object());
    QCOMPARE(textAt(now, "status"), status);
}

// No window system is needed, but the stream and the waits need the event loop of the core
// application that this macro creates.
QTEST_GUILESS_MAIN(TstServiceDoubleEngines)
#include "tst_service_double_engines.moc"
