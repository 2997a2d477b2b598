// The grid records: reading stored maps, the round trip, the profit figures, and the store with
// its owner adoption and the keeping aside of a damaged file.
#include "services/automation/grid_engine.h"
#include "services/automation/grid_session.h"
#include "services/automation/grid_store.h"

#include "store_alert_log.h"
#include "test_env.h"

#include <QFile>
#include <QTest>

namespace {

Json parsed(const char *text)
{
    return Json::parse(text);
}

// Sets only the status and the cycle count. The other fields keep their defaults, so a test that
// depends on a price or a side sets it on the returned copy.
GridLayer layerWith(GridLayerStatus status, qint64 cycles = 0)
{
    GridLayer layer;
    layer.status = status;
    layer.cycles = cycles;
    return layer;
}

} // namespace

// The class has no members and no init or cleanup slots. Each test that touches the disk makes its
// own TempAppData, so the tests can run alone or in any order.
class TestGridSession : public QObject {
    Q_OBJECT
private slots:
    void readsStoredMapsTolerantly_data();
    void readsStoredMapsTolerantly();
    void refusesNumericKeysOfAnotherType_data();
    void refusesNumericKeysOfAnotherType();
    void roundTripKeepsNullsAndOrder();
    void layerReadingDefaults();
    void profitFigures();
    void floatingProfitLeavesOutMissingPrices();

    void storeMissingFileKeepsList();
    void storeDamagedFileIsKeptAside_data();
    void storeDamagedFileIsKeptAside();
    void storeBadRecordKeepsEveryGoodSession_data();
    void storeBadRecordKeepsEveryGoodSession();
    void storeWritesCompactArray();
    void ownerlessSessionsAreAdoptedOnce();
};

// Each row gives a stored map, one key and the text expected for that key after the map was read
// and written back. The rows therefore pin the normalised value, not merely that the reading
// succeeds.
void TestGridSession::readsStoredMapsTolerantly_data()
{
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");

    // A record without a status must not come back as a running session.
    QTest::newRow("no status loads stopped") << QByteArray(R"({"id":"g1"})") << "status"
                                             << "stopped";
    QTest::newRow("unknown mode loads both") << QByteArray(R"({"mode":"up"})") << "mode"
                                             << "both";
    QTest::newRow("mode by its name") << QByteArray(R"({"mode":"sell"})") << "mode"
                                      << "sell";
    QTest::newRow("close_on_stop null is true")
        << QByteArray(R"({"close_on_stop":null})") << "close_on_stop"
        << "true";
    QTest::newRow("close_on_stop missing is true") << QByteArray("{}") << "close_on_stop"
                                                   << "true";
    QTest::newRow("close_on_stop only false turns off")
        << QByteArray(R"({"close_on_stop":false})") << "close_on_stop"
        << "false";
    // Only the JSON value false turns the flag off. The text "false" counts as any other value and
    // leaves it on.
    QTest::newRow("close_on_stop text false stays on")
        << QByteArray(R"({"close_on_stop":"false"})") << "close_on_stop"
        << "true";
    // The opposite rule to close_on_stop: only the JSON value true turns this flag on, so a
    // damaged value falls back to false.
    QTest::newRow("hosted as text is false") << QByteArray(R"({"hosted":"true"})") << "hosted"
                                             << "false";
    QTest::newRow("hosted true") << QByteArray(R"({"hosted":true})") << "hosted"
                                 << "true";
    // The fraction is cut off, not rounded: 7.9 gives 7, not 8.
    QTest::newRow("layers truncated") << QByteArray(R"({"layers":7.9})") << "layers"
                                      << "7";
    QTest::newRow("layers default 5") << QByteArray("{}") << "layers"
                                      << "5";
    QTest::newRow("lots default") << QByteArray("{}") << "lots"
                                  << "0.01";
    // The ".0" matters: the value is written as a floating-point number, while layers comes out as
    // a plain integer.
    QTest::newRow("contract size default") << QByteArray("{}") << "contract_size"
                                           << "100000.0";
    // The key is still written when there is no stop line. "null" here is the text of a JSON null.
    QTest::newRow("missing stop line is none") << QByteArray("{}") << "stop_loss"
                                               << "null";
    QTest::newRow("numeric id as text") << QByteArray(R"({"id":17})") << "id"
                                        << "17";
    // Of the four entries only the two objects survive. The number and the text are dropped
    // without failing the record.
    QTest::newRow("layers list skips non-maps")
        << QByteArray(R"({"grid_layers":[{"price":1.0},3,"x",{"price":2.0}]})") << "grid_layers"
        << "2";
    QTest::newRow("layers not a list gives none")
        << QByteArray(R"({"grid_layers":{"price":1.0}})") << "grid_layers"
        << "0";
}

// Reads the map into a session and writes it out again. at() throws for an absent key, so a row
// also fails if toJson stops writing its field.
void TestGridSession::readsStoredMapsTolerantly()
{
    QFETCH(QByteArray, map);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    const Json stored = GridSession::fromJson(parsed(map.constData())).toJson();
    const Json &value = stored.at(field.toStdString());
    // For the layer list the rows give the number of layers kept, not their content.
    const QString text = field == QLatin1String("grid_layers") ? QString::number(value.size())
                                                               : JsonText::textOf(value);
    QCOMPARE(text, expected);
}

// A missing number takes its default, but a number of the wrong type makes the whole record
// unreadable. That keeps a damaged price from being replaced silently by a default.
void TestGridSession::refusesNumericKeysOfAnotherType_data()
{
    QTest::addColumn<QByteArray>("map");
    QTest::newRow("lower as text") << QByteArray(R"({"lower":"1.1"})");
    QTest::newRow("layers as bool") << QByteArray(R"({"layers":true})");
    // 1e300 is a valid JSON number but fits no 64-bit integer, and converting it unchecked would
    // be undefined behaviour in C++.
    QTest::newRow("created too large for an integer") << QByteArray(R"({"created":1e300})");
    // A bad number inside one layer refuses the whole session, whereas a list entry that is no
    // object is merely skipped.
    QTest::newRow("layer price as text") << QByteArray(R"({"grid_layers":[{"price":"1"}]})");
}

void TestGridSession::refusesNumericKeysOfAnotherType()
{
    QFETCH(QByteArray, map);
    QVERIFY_THROWS_EXCEPTION(GridRecordError, GridSession::fromJson(parsed(map.constData())));
}

void TestGridSession::roundTripKeepsNullsAndOrder()
{
    GridSession session(QStringLiteral("g1700000000000"), 1700000000);
    session.symbol = QStringLiteral("EURUSD");
    session.mode = GridMode::buy;
    session.lower = 1.05;
    session.upper = 1.10;
    session.step = 0.01;
    // Only one of the two stop lines is set, so the same session shows a stored value and a stored
    // null.
    session.stopLoss = 1.04;
    session.ownerAccount = QStringLiteral("R-1001");
    GridLayer layer;
    layer.price = 1.05;
    layer.status = GridLayerStatus::pending;
    layer.orderId = QStringLiteral("100001");
    layer.takeProfit = 1.06;
    session.gridLayers = {layer};

    const Json json = session.toJson();
    QStringList keys;
    for (const auto &item : json.items())
        keys << QString::fromStdString(item.key());
    // Joining the keys compares their order as well as their names. A key added to or moved in
    // toJson has to be changed here too.
    QCOMPARE(keys.join(','),
             QStringLiteral("id,mode,status,symbol,lower,upper,step,layers,lots,stop_loss,"
                            "stop_loss_sell,close_on_stop,contract_size,note,created,stopped,"
                            "stop_reason,stop_price,valid_until,owner,cloud_id,cloud_synced,"
                            "hosted,grid_layers"));
    QVERIFY(json.at("stop_loss_sell").is_null());
    QVERIFY(json.at("grid_layers").at(0).at("filled_price").is_null());
    // Counts the keys of one layer, unset ones included, so a new layer key changes this number.
    QCOMPARE(json.at("grid_layers").at(0).size(), size_t(13));
    // Through text, as the store keeps it.
    const GridSession back = GridSession::fromJson(Json::parse(JsonText::dump(json).toStdString()));
    QCOMPARE(back, session);
}

void TestGridSession::layerReadingDefaults()
{
    const GridLayer layer = GridLayer::fromJson(Json::object());
    QCOMPARE(layer.status, GridLayerStatus::error); // no status: not a state to trade on
    QCOMPARE(layer.side, QStringLiteral("buy"));
    // A missing order id is read as no value, not as an empty text.
    QVERIFY(!layer.orderId);
    QCOMPARE(GridLayer::fromJson(parsed(R"({"status":"gone"})")).status, GridLayerStatus::error);
    QCOMPARE(GridLayer::fromJson(parsed(R"({"status":"open"})")).status, GridLayerStatus::open);
}

// Cycles are summed over the layers whatever their status: 2 on the pending one, 1 on the open one
// and 0 on the closed one make 3. At 0.001 * 0.1 * 100000 = 10 a cycle, the realized profit is 30.
void TestGridSession::profitFigures()
{
    GridSession session;
    session.step = 0.001;
    session.lots = 0.1;
    session.contractSize = 100000;
    session.gridLayers = {layerWith(GridLayerStatus::pending, 2),
                          layerWith(GridLayerStatus::open, 1), layerWith(GridLayerStatus::closed)};
    QCOMPARE(session.pendingOrderCount(), 1);
    QCOMPARE(session.openCount(), 1);
    QCOMPARE(session.totalCycles(), 3);
    QCOMPARE(session.realizedPnl(), 3 * 0.001 * 0.1 * 100000);
    // No layer has a profit order yet, so the cash figure falls back to the one computed from the
    // cycles.
    QCOMPARE(session.realizedCashPnl(), session.realizedPnl());

    // One layer with a profit order is enough to switch the cash figure to reported profits. It
    // becomes 7.5, and the two cycles of the other layer are no longer estimated into it.
    session.gridLayers[1].realizedProfit = 7.5;
    session.gridLayers[1].profitOrderId = QStringLiteral("5");
    session.gridLayers[0].realizedProfit = 99; // not reported through an order: left out
    QCOMPARE(session.realizedCashPnl(), 7.5);
}

// The first price values the buy layers and the second the sell layers. The buy gains (2.0 - 1.5)
// * 10 = 5 and the sell (3.0 - 2.5) * 10 = 5, together 10. The pending layer holds no position and
// adds nothing.
void TestGridSession::floatingProfitLeavesOutMissingPrices()
{
    GridSession session;
    session.lots = 1;
    session.contractSize = 10;
    GridLayer buy = layerWith(GridLayerStatus::open);
    buy.price = 2.0;
    // The fill price differs from the layer price on purpose: counting from 2.0 would give the buy
    // a profit of 0 instead of 5.
    buy.filledPrice = 1.5;
    GridLayer sell = layerWith(GridLayerStatus::open);
    sell.side = QStringLiteral("sell");
    // No fill price is set here, so the profit is counted from the layer's own price.
    sell.price = 3.0;
    GridLayer waiting = layerWith(GridLayerStatus::pending);
    waiting.price = 1.0;
    session.gridLayers = {buy, sell, waiting};
    QCOMPARE(session.floatingPnl(2.0, 2.5), (2.0 - 1.5) * 10 + (3.0 - 2.5) * 10);
    // Without the first price only the buy drops out; the sell still counts with its 5.
    QCOMPARE(session.floatingPnl(std::nullopt, 2.5), (3.0 - 2.5) * 10);
    QCOMPARE(session.floatingPnl(std::nullopt, std::nullopt), 0.0);
}

// A missing file yields neither a list nor an error, which lets a caller tell it from a file
// holding an empty list and from a damaged one.
void TestGridSession::storeMissingFileKeepsList()
{
    TempAppData appData;
    GridStore store;
    QCOMPARE(store.path(), appData.zolnFile(QStringLiteral("grid_sessions.json")));
    const GridStore::Loaded loaded = store.load();
    QVERIFY(!loaded.sessions);
    QVERIFY(!loaded.error);
}

// One row is cut off in the middle, the other is valid JSON whose top level is an object instead
// of an array.
void TestGridSession::storeDamagedFileIsKeptAside_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("not JSON") << QByteArray("[{\"id\":");
    QTest::newRow("not a list") << QByteArray(R"({"id":"g1"})");
}

void TestGridSession::storeDamagedFileIsKeptAside()
{
    QFETCH(QByteArray, bytes);
    TempAppData appData;
    const QString path = appData.zolnFile(QStringLiteral("grid_sessions.json"));
    writeFile(path, bytes);
    // The braces are needed: with round brackets this line would declare a function instead of an
    // engine.
    GridEngine engine{GridStore()};
    engine.setAccountNumber(QStringLiteral("R-1001"));
    // Has to be set before load(), which prints the message. Qt Test also fails the test if the
    // expected message never comes.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[GridEngine\\] load failed: "));
    engine.load();
    QCOMPARE(readFile(path + QStringLiteral(".bad")), bytes);
    // The damaged file is moved, not copied, so nothing is left at the store's own path until the
    // next save.
    QVERIFY(!QFile::exists(path));
    QVERIFY(engine.sessions().isEmpty());
    engine.save(); // the next save writes a fresh store and leaves the kept copy alone
    QCOMPARE(readFile(path), QByteArray("[]"));
    QCOMPARE(readFile(path + QStringLiteral(".bad")), bytes);
}

void TestGridSession::storeBadRecordKeepsEveryGoodSession_data()
{
    QTest::addColumn<QByteArray>("bad");
    QTest::addColumn<QString>("why");
    QTest::newRow("a text for a number") << QByteArray(R"({"id":"g2","lower":"x"})") << "lower";
    QTest::newRow("no object") << QByteArray("5") << "not an object";
}

// The bad record stands between two good ones, so the test shows that reading goes on after it and
// does not stop there.
void TestGridSession::storeBadRecordKeepsEveryGoodSession()
{
    QFETCH(QByteArray, bad);
    QFETCH(QString, why);
    TempAppData appData;
    const QString path = appData.zolnFile(QStringLiteral("grid_sessions.json"));
    // The last session runs, with a live order: losing it would leave that order without its
    // stop line.
    const QByteArray bytes = R"([{"id":"g1","owner":"R-1001","status":"running"},)" + bad +
                             R"(,{"id":"g3","owner":"R-1001","status":"running","grid_layers":)"
                             R"([{"index":0,"status":"pending","order_id":"o7"}]}])";
    writeFile(path, bytes);
    StoreAlertLog log;
    GridEngine engine{GridStore()};
    engine.setAccountNumber(QStringLiteral("R-1001"));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[GridEngine\\] load failed: .*" + why));
    engine.load();
    QStringList ids;
    for (const GridSession &session : engine.sessions())
        ids << session.id;
    QCOMPARE(ids, QStringList({"g1", "g3"}));
    // value(0) gives a default layer when the list is empty, so a lost layer fails the comparison
    // instead of asserting.
    QCOMPARE(engine.byId(QStringLiteral("g3"))->gridLayers.value(0).orderId, QStringLiteral("o7"));
    QCOMPARE(readFile(path + QStringLiteral(".bad")), bytes); // g2 is not lost either

    const QList<StoreAlerts::Alert> told = log.about(path);
    // One alert for the whole load, with the number of unread records in its count.
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.first().kind, StoreAlerts::Alert::Kind::RecordsUnread);
    QCOMPARE(told.first().count, 1);
    QCOMPARE(told.first().keptAt, path + QStringLiteral(".bad"));
    QCOMPARE(told.first().textKey, QStringLiteral("grid_sessions_unread"));

    engine.save(); // the store goes on with both good sessions
    // Reads the file itself rather than the engine's list: the record that could not be read is no
    // longer in the store, only in the kept copy.
    const Json stored = Json::parse(readFile(path).toStdString());
    QCOMPARE(stored.size(), size_t(2));
    QCOMPARE(stored.at(1).at("id").get<std::string>(), std::string("g3"));
}

void TestGridSession::storeWritesCompactArray()
{
    TempAppData appData;
    GridStore store;
    GridSession session(QStringLiteral("g1"), 5);
    session.note = QStringLiteral("周一");
    QVERIFY(store.save({session}));
    const QByteArray written = readFile(store.path());
    QVERIFY(written.startsWith("[{\"id\":\"g1\",\"mode\":\"both\""));
    QVERIFY(!written.contains('\n'));
    QVERIFY(written.contains("周一"));
    QCOMPARE(store.load().sessions.value().first(), session);
}

// The engine is loaded before an account is known, and setting the account then gives the
// ownerless session its owner.
void TestGridSession::ownerlessSessionsAreAdoptedOnce()
{
    TempAppData appData;
    const QString path = appData.zolnFile(QStringLiteral("grid_sessions.json"));
    writeFile(path, R"([{"id":"g1","status":"running"},{"id":"g2","owner":"D-1001"}])");
    GridEngine engine{GridStore()};
    engine.load();
    QVERIFY(engine.sessions().isEmpty()); // no account: nothing visible, nothing adopted
    QVERIFY(!readFile(path).contains("R-1001"));

    engine.setAccountNumber(QStringLiteral("R-1001"));
    const QList<GridSession> visible = engine.sessions();
    QCOMPARE(visible.size(), 1);
    QCOMPARE(visible.first().id, QStringLiteral("g1"));
    // No save() is called here: setting the account number must itself have written the new owner
    // to disk.
    const Json stored = Json::parse(readFile(path).toStdString());
    QCOMPARE(stored.at(0).at("owner").get<std::string>(), std::string("R-1001"));
    QCOMPARE(stored.at(1).at("owner").get<std::string>(), std::string("D-1001"));
    // byId finds a session of another account too, while sessions() lists only those of the
    // current one.
    QCOMPARE(engine.byId(QStringLiteral("g2"))->ownerAccount, QStringLiteral("D-1001"));
}

QTEST_GUILESS_MAIN(TestGridSession)
#include "tst_grid_session.moc"
