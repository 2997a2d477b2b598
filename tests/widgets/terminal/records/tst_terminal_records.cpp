// The terminal's decisions without a widget: reading order maps into positions and pending rows,
// the change test of a poll, the journal lines of new orders, the account pick and summary, the
// journal and funding lines, history times and the CSV text, the trade list's grouping and the
// list model that changes only what differs.
#include "services/account/timezone_utils.h"
#include "services/desktop/language_service.h"
#include "services/trade/trade_api_service.h"
#include "widgets/terminal/order_poll.h"
#include "widgets/terminal/records/history_format.h"
#include "widgets/terminal/terminal_journal.h"
#include "widgets/terminal/trade_model.h"

#include "json_compare.h"
#include "machine_zone.h"
#include "test_env.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

// Makes Json storable in a QVariant, which addColumn<Json> and QFETCH need for the data tables
// below. The macro specialises a Qt template, so it has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(Json)

namespace {

// Throws on malformed text, so a typing slip in a test's JSON fails that test instead of passing
// an empty value on.
Json parse(const char *text)
{
    return Json::parse(text);
}

// Stands in for a translation. The angle brackets show in an expected text which words went
// through the translator and which were copied from the order: "<buy>" was translated, "GBPUSD"
// was not.
QString bracket(const QString &key)
{
    return QLatin1Char('<') + key + QLatin1Char('>');
}

const Translate keys = bracket;

// Goes through Position::fromApi, so the tests work on positions read the way the service's
// answers are. No current price is given, so it falls back to the open price of 1.1. The default
// profit of 1 matters to the tests that add up a group.
Position position(const QString &id, const QString &symbol, double profit = 1, double swap = 0)
{
    return Position::fromApi(Json{{"id", JsonText::toStd(id)},
                                  {"symbol", JsonText::toStd(symbol)},
                                  {"side", "buy"},
                                  {"lots", 0.1},
                                  {"open_price", 1.1},
                                  {"profit", profit},
                                  {"swap_total", swap}});
}

// Reads as a buy_limit row of 0.2 lots. It carries no creation or expiry time, so its time in
// force is empty whatever the offset. Passing an empty id gives a row without an order number.
Json pendingRow(const QString &id, double price = 1.05)
{
    return _pendingFromApi(Json{{"id", JsonText::toStd(id)},
                                {"symbol", "EURUSD"},
                                {"side", "buy"},
                                {"order_type", "limit"},
                                {"lots", 0.2},
                                {"price", price}},
                           8);
}

// The rows as the order poll read them before it read them on a worker thread.
OrderRows rowsReadInPlace(const Json &open, const Json &pending, int offsetHours)
{
    // The reference that readOrderRows is compared with. Both lists keep the order of the answer,
    // and the offset matters only to the pending rows, whose time in force depends on the
    // account's calendar day.
    OrderRows rows;
    for (const Json &map : TradeApiService::extractOrders(open))
        rows.positions << Position::fromApi(map);
    for (const Json &map : TradeApiService::extractOrders(pending))
        rows.pending << _pendingFromApi(map, offsetHours);
    return rows;
}

Json pendingList(const QList<Json> &rows)
{
    // Starts from an explicit array, because a default Json is null and would stay null when there
    // are no rows. Two empty lists therefore compare as [] with [].
    Json list = Json::array();
    for (const Json &row : rows)
        list.push_back(row);
    return list;
}

// Orders of every kind the service sends and some it should not: numbers as text, unreadable
// numbers, missing members, members of the wrong kind, elements that are no maps.
Json openOrders()
{
    // Nine elements, of which five are maps; the empty map counts as one of them. The number, the
    // text, the null and the inner list are dropped, so a well-formed answer yields 5 positions.
    // The third map holds unreadable lots and an open price of true, which become NaN and still
    // have to compare equal.
    return parse(R"([
        {"id":101,"order_id":101,"order_number":"ZD101","account_type":"simulated",
         "symbol":"EURUSD","side":"buy","order_type":"market","lots":0.1,"price":1.0845,
         "stop_loss":1.08,"take_profit":1.09,"leverage":100,"status":"open","swap_total":-0.25,
         "created_at":"2024-03-05T10:15:30.000Z","open_price":1.0841,
         "open_time":"2024-03-05T10:15:30.000Z","current_price":1.0845,"profit":4.0},
        {"id":"102","symbol":"XAUUSD","side":"sell","lots":"0.50","open_price":" 2000.5 ",
         "price":0,"current_price":0,"close_price":2001.25,"profit":"-3.5"},
        {"order_id":"O103","symbol":"EURUSD","lots":"abc","open_price":true,"profit":null,
         "stop_loss":[1],"take_profit":{"a":1},"swap_total":"1e999"},
        {},
        5, "text", null, [1, 2],
        {"id":104.5,"order_number":null,"symbol":"eurusd","side":"sell","lots":1,
         "open_price":1.2,"price":-1,"current_price":1.3}
    ])");
}

Json pendingOrders()
{
    // Six elements, four of them maps, so 4 pending rows are expected. The expiries cover the same
    // day, a week later, a text that is no time, and none at all.
    return parse(R"([
        {"id":201,"order_number":"ZP201","symbol":"EURUSD","side":"buy","order_type":"limit",
         "lots":0.2,"price":1.05,"stop_loss":1.04,"take_profit":1.1,
         "created_at":"2024-03-05T13:43:00Z","expiry_time":"2024-03-05T15:59:59Z"},
        {"id":202,"symbol":"GBPUSD","side":"sell","lots":"0.3","price":"x",
         "created_at":"2024-03-05T13:43:00Z","expiry_time":"2024-03-12T13:43:00Z"},
        {"order_id":"O203","side":"buy","order_type":"stop","price":null,
         "created_at":"2024-03-05 13:43:00","expiry_time":"soon"},
        {"id":204,"take_profit":"1.2","lots":false},
        7, null
    ])");
}

// Wraps the same orders in the answer shape the name asks for. The special shapes are handled
// first; any other name becomes the key under "data", so "orders", "list" and "items" need no
// branch of their own.
Json envelopeOf(const char *shape, const Json &orders)
{
    const QByteArray name(shape);
    if (name == "data")
        return Json{{"success", true}, {"data", orders}};
    // The value a JSON parse that does not throw gives for malformed text. It is neither null nor
    // a map, so the reader has to cope with it separately.
    if (name == "discarded")
        return Json(Json::value_t::discarded);
    if (name == "bare list")
        return orders;
    if (name == "data text")
        return Json{{"success", true}, {"data", "orders"}};
    if (name == "orders no list")
        return Json{{"data", {{"orders", {{"a", 1}}}}}};
    // The first key is present but null. The list under the second key must still be found, so a
    // reader may not stop at the first key that merely exists.
    if (name == "null before list")
        return Json{{"data", {{"orders", nullptr}, {"list", orders}}}};
    return Json{{"success", true}, {"data", {{name.toStdString(), orders}}}};
}

// Ids start at 100000 for open and 200000 for pending orders, so the two lists share none below
// 100000 orders. The values cycle: 40 symbols, lots from 0.1 to 0.5, profits from -4.5 to 4.5, and
// a sell at each third index. The expiry lies exactly 24 hours after the creation, which makes it
// fall on the next day.
Json manyOrders(int count, bool open)
{
    Json orders = Json::array();
    for (int i = 0; i < count; ++i)
        orders.push_back(Json{{"id", (open ? 100000 : 200000) + i},
                              {"order_number", std::string("Z").append(std::to_string(i))},
                              {"symbol", "SYM" + std::to_string(i % 40)},
                              {"side", i % 3 ? "buy" : "sell"},
                              {"lots", 0.1 * (1 + i % 5)},
                              {"price", 1.1 + i * 1e-4},
                              {"open_price", 1.1},
                              {"profit", (i % 7 - 3) * 1.5},
                              {"created_at", "2024-03-05T10:15:30.000Z"},
                              {"expiry_time", "2024-03-06T10:15:30.000Z"}});
    return Json{{"success", true}, {"data", {{"orders", orders}}}};
}

} // namespace

// Qt Test runs the private slots as test functions in the order they are declared. A slot whose
// name ends in _data fills the table for the slot of the same name without the ending, which then
// runs once per row. A new test needs its declaration here and, when it has a table, a pair of
// names that match exactly.
class TstTerminalRecords : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void positionFromApi_data();
    void pricesHoldTheQuotesBound_data();
    void pricesHoldTheQuotesBound();
    void positionFromApi();
    void numbersThatAreNoNumbers();
    void pendingFromApi_data();
    void pendingFromApi();
    void timeInForce_data();
    void timeInForce();

    void orderRowsAsReadInPlace_data();
    void orderRowsAsReadInPlace();
    void orderRowsAreReadAside();

    void shownRowsChanged_data();
    void shownRowsChanged();
    void newOrdersAfterTheFirstPoll();

    void pickAccount_data();
    void pickAccount();
    void timezoneOffset();
    void summaryAndMarginLevel_data();
    void summaryAndMarginLevel();

    void journalCapAndDuplicates();
    void tokenExpiryLines();
    void fundingLines_data();
    void fundingLines();

    void historyTime_data();
    void historyTime();
    void serviceTimesInTheAccountsZone_data();
    void serviceTimesInTheAccountsZone();
    void csvField_data();
    void csvField();
    void csvFile();

    void positionGroups();
    void modelTouchesOnlyWhatChanged();

private:
    // Declared before _language, so it is destroyed after it: members go in reverse order, and the
    // language service never outlives this object.
    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<LanguageService> _language;
};

// Called by Qt Test once before the first test. The temporary app data is set up before the
// language service is built, and the locale is fixed so that no result depends on the language the
// machine runs in.
void TstTerminalRecords::initTestCase()
{
    _appData = std::make_unique<TempAppData>();
    _language = std::make_unique<LanguageService>();
    _language->setLocale(QStringLiteral("en"));
}

// The two identifiers use different orders of preference. The shown number takes order_number,
// then order_id, then id; the api id takes id, then order_id. With N1, O1 and 5 present the result
// is N1 for the user and "5" for requests.
void TstTerminalRecords::positionFromApi_data()
{
    QTest::addColumn<Json>("map");
    QTest::addColumn<QString>("orderNo");
    QTest::addColumn<QString>("apiOrderId");
    QTest::addColumn<QString>("time");
    QTest::addColumn<double>("currentPrice");
    QTest::addColumn<QString>("type");

    QTest::newRow("order_number before order_id and id")
        << parse(R"({"order_number":"N1","order_id":"O1","id":5,"open_price":1.2})") << "N1"
        << "5"
        << "" << 1.2 << "buy";
    QTest::newRow("order_id when no number; id first for the api id")
        << parse(R"({"order_id":"O1","id":"I1","side":"sell"})") << "O1"
        << "I1"
        << "" << 0.0 << "sell";
    // A price of 0 means no price here, so price and current_price are passed over and close_price
    // gives 1.2345. The open price of 1.1 comes last, although it too is above zero.
    QTest::newRow("first price above zero")
        << parse(R"({"id":1,"price":0,"current_price":0,"close_price":1.2345,"open_price":1.1})")
        << "1"
        << "1"
        << "" << 1.2345 << "buy";
    QTest::newRow("no price: the open price") << parse(R"({"id":1,"open_price":1.1})") << "1"
                                              << "1"
                                              << "" << 1.1 << "buy";
    QTest::newRow("created_at kept whole, with its zone")
        << parse(R"({"id":1,"created_at":"2024-03-05T10:15:30.000Z","open_time":"x"})") << "1"
        << "1"
        << "2024-03-05T10:15:30.000Z" << 0.0 << "buy";
    QTest::newRow("open_time without created_at")
        << parse(R"({"id":1,"open_time":"2024-03-05 10:15"})") << "1"
        << "1"
        << "2024-03-05 10:15" << 0.0 << "buy";
    QTest::newRow("nothing") << parse("{}") << ""
                             << ""
                             << "" << 0.0 << "buy";
}

void TstTerminalRecords::positionFromApi()
{
    QFETCH(Json, map);
    const Position p = Position::fromApi(map);
    QTEST(p.orderNo, "orderNo");
    QTEST(p.apiOrderId, "apiOrderId");
    QTEST(p.time, "time");
    QTEST(p.currentPrice, "currentPrice");
    QTEST(p.type, "type");
    // Checked for each row of the table, the empty map included: the map has the same 11 members
    // whatever the service left out, so a reader of it can rely on the keys being there.
    const Json m = p.toMap();
    QVERIFY(!m.contains("swap"));
    QCOMPARE(m.size(), size_t(11));
}

// The bound of 1e12 is inclusive: 1e12 is kept, 1.1e12 becomes NaN. Below it, large prices such as
// 5e9 pass unchanged, so a smaller limit put in the reader would fail the first row.
void TstTerminalRecords::pricesHoldTheQuotesBound_data()
{
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<double>("openPrice"); // NaN: shown as "-"
    QTest::addColumn<double>("stopLoss");
    const double none = std::nan("");
    QTest::newRow("past a billion")
        << QByteArray(R"({"open_price":5e9,"stop_loss":4e9})") << 5e9 << 4e9;
    QTest::newRow("at the bound") << QByteArray(R"({"open_price":1e12,"stop_loss":1e12})") << 1e12
                                  << 1e12;
    QTest::newRow("past the bound")
        << QByteArray(R"({"open_price":1.1e12,"stop_loss":2e12})") << none << none;
    // Zero means different things in the two members. An open price of 0 is unknown and becomes
    // NaN, while a stop loss of 0 says that none is set and stays 0.
    QTest::newRow("no stop loss, no price")
        << QByteArray(R"({"open_price":0,"stop_loss":0})") << none << 0.0;
}

void TstTerminalRecords::pricesHoldTheQuotesBound()
{
    // A price the quote list and the chart take reads the same in the trade tab.
    QFETCH(QByteArray, map);
    QFETCH(double, openPrice);
    QFETCH(double, stopLoss);
    const Position p = Position::fromApi(parse(map.constData()));
    // NaN never equals NaN under ==, so the rows that expect no price need this comparison, which
    // takes two NaN values as the same.
    QVERIFY(TerminalNumbers::same(p.openPrice, openPrice));
    QVERIFY(TerminalNumbers::same(p.sl, stopLoss));
}

void TstTerminalRecords::numbersThatAreNoNumbers()
{
    // Numeric text reads as the number; anything else shows as "-" and keeps the position.
    const Position p = Position::fromApi(
        parse(R"({"id":1,"symbol":"EURUSD","lots":"0.10","open_price":"abc","profit":true,
                  "swap_total":null,"stop_loss":" 1.05 "})"));
    QCOMPARE(p.lots, 0.10);
    QCOMPARE(p.sl, 1.05);
    // A null swap counts as absent and gives 0, unlike the open price "abc" and the profit true,
    // which are present but unreadable and give NaN. That is why the position below, which has no
    // swap_total at all, still compares equal.
    QCOMPARE(p.swap, 0.0);
    QVERIFY(std::isnan(p.openPrice));
    QVERIFY(std::isnan(p.profit));
    QCOMPARE(TerminalNumbers::fixed(p.openPrice, 5), QStringLiteral("-"));
    QCOMPARE(TerminalNumbers::signedFixed(p.profit), QStringLiteral("-"));
    QVERIFY(p == Position::fromApi(parse(
                     R"({"id":1,"symbol":"EURUSD","lots":"0.10","open_price":"abc",
                         "profit":true,"stop_loss":1.05})"))); // unreadable equals unreadable
    const AccountSummary s = AccountSummary::of(100, 0, {p, position("2", "EURUSD", 5)});
    QCOMPARE(s.floating, 5.0); // the unreadable profit counts as 0, the position stays
    // A pending row is JSON and not a struct, so its unreadable price is held as null where a
    // Position holds NaN. Code that reads the row has to test for null before it asks for a
    // number.
    const Json row = _pendingFromApi(parse(R"({"id":2,"price":"x","lots":"0.5"})"), 8);
    QVERIFY(row["price"].is_null());
    QCOMPARE(row["lots"].get<double>(), 0.5);
}

// The row's type is the side joined to the order type, as in sell and limit to "sell_limit".
// Missing words default to buy and limit, missing numbers to 0.0, and the status is "pending" in
// all rows.
void TstTerminalRecords::pendingFromApi_data()
{
    QTest::addColumn<Json>("map");
    QTest::addColumn<Json>("expected");
    QTest::newRow("full") << parse(R"({"order_number":"N9","order_id":"O9","id":9,
        "created_at":"2024-03-05T10:15:30.000Z","symbol":"XAUUSD","side":"sell",
        "order_type":"limit","lots":0.3,"price":2000,"stop_loss":2010,"take_profit":1990})")
                          << parse(R"({"orderNo":"N9","apiOrderId":"9",
        "time":"2024-03-05T10:15:30.000Z","symbol":"XAUUSD","type":"sell_limit","lots":0.3,
        "price":2000.0,"sl":2010.0,"tp":1990.0,"stopPrice":0.0,"status":"pending","tif":"","timeInForce":""})");
    QTest::newRow("defaults") << parse(R"({"order_id":"O1"})") << parse(R"({"orderNo":"O1",
        "apiOrderId":"O1","time":"","symbol":"","type":"buy_limit","lots":0.0,"price":0.0,
        "sl":0.0,"tp":0.0,"stopPrice":0.0,"status":"pending","tif":"","timeInForce":""})");
    QTest::newRow("stop order placed elsewhere")
        << parse(R"({"id":3,"side":"buy","order_type":"stop"})")
        << parse(R"({"orderNo":"3","apiOrderId":"3","time":"","symbol":"","type":"buy_stop",
        "lots":0.0,"price":0.0,"sl":0.0,"tp":0.0,"stopPrice":0.0,"status":"pending","tif":"",
        "timeInForce":""})");
    // A stop limit keeps its trigger, which a new order of the same kind needs.
    QTest::newRow("stop limit")
        << parse(R"({"id":5,"side":"sell","order_type":"stop_limit","price":1.16,
        "stop_price":1.165})")
        << parse(R"({"orderNo":"5","apiOrderId":"5","time":"","symbol":"",
        "type":"sell_stop_limit","lots":0.0,"price":1.16,"sl":0.0,"tp":0.0,"stopPrice":1.165,
        "status":"pending","tif":"","timeInForce":""})");
    // The service's own word is carried as it came, so that an edit sends it back.
    QTest::newRow("time in force of the service")
        << parse(R"({"id":4,"time_in_force":"gtc","created_at":"2024-03-05T10:15:30Z",
        "expiry_time":"2024-03-05T15:59:59Z"})")
        << parse(R"({"orderNo":"4","apiOrderId":"4","time":"2024-03-05T10:15:30Z","symbol":"",
        "type":"buy_limit","lots":0.0,"price":0.0,"sl":0.0,"tp":0.0,"stopPrice":0.0,
        "status":"pending","tif":"Day","timeInForce":"gtc"})");
}

void TstTerminalRecords::pendingFromApi()
{
    QFETCH(Json, map);
    QFETCH(Json, expected);
    // Whole rows are compared as text, so a member too many or too few fails as well as a wrong
    // value. An offset of 8 matters only to the one row that has an expiry: 10:15:30Z and
    // 15:59:59Z are 18:15:30 and 23:59:59 of one day there, hence "Day".
    QCOMPARE(JsonText::dump(_pendingFromApi(map, 8)), JsonText::dump(expected));
}

// In each "Day" row both times fall on one date at the account's offset, and in each "Week" row on
// two. The length of the span does not decide: from 13:43 to 00:30 the next day is under eleven
// hours and still "Week". A missing or unreadable expiry gives an empty label.
void TstTerminalRecords::timeInForce_data()
{
    QTest::addColumn<QString>("machineZone");
    QTest::addColumn<int>("offset"); // the account's zone
    QTest::addColumn<QString>("created");
    QTest::addColumn<QString>("expiry");
    QTest::addColumn<QString>("label");
    // A day order placed at 21:43 in Shanghai lasts to 23:59:59 there.
    const QString evening = QStringLiteral("2024-03-05T13:43:00Z");
    const QString endThere = QStringLiteral("2024-03-05T15:59:59Z");
    // The same rows run under two machine zones with the same expected labels. A conversion that
    // slipped into the machine's local time would differ between them.
    for (const char *zone : {"Asia/Shanghai", "UTC"}) {
        const QString machine = QString::fromLatin1(zone);
        QTest::addRow("%s: day order, account at +8", zone)
            << machine << 8 << evening << endThere << "Day";
        // 17:00 UTC on the 5th is already 01:00 on the 6th at +8, and 15:59:59 UTC on the 6th is
        // 23:59:59 of that same day. Comparing the UTC dates would see two days and wrongly give
        // "Week".
        QTest::addRow("%s: placed after midnight at +8, before it in UTC", zone)
            << machine << 8 << "2024-03-05T17:00:00Z"
            << "2024-03-06T15:59:59Z"
            << "Day";
        QTest::addRow("%s: day order of an account in UTC", zone)
            << machine << 0 << evening << "2024-03-05T23:59:59Z"
            << "Day";
        QTest::addRow("%s: week order", zone) << machine << 8 << evening << "2024-03-12T13:43:00Z"
                                              << "Week";
        QTest::addRow("%s: past the account's midnight", zone)
            << machine << 0 << evening << "2024-03-06T00:30:00Z"
            << "Week";
        QTest::addRow("%s: times without a zone are UTC", zone)
            << machine << 8 << "2024-03-05 13:43:00"
            << "2024-03-05 15:59:59"
            << "Day";
        QTest::addRow("%s: no expiry", zone) << machine << 8 << evening << ""
                                             << "";
        QTest::addRow("%s: unparsable", zone) << machine << 8 << evening << "soon"
                                              << "";
    }
}

void TstTerminalRecords::timeInForce()
{
    QFETCH(QString, machineZone);
    QFETCH(int, offset);
    QFETCH(QString, created);
    QFETCH(QString, expiry);
    // The object needs a name: an unnamed temporary would be destroyed at the end of this
    // statement, before any label is computed.
    const MachineZone zone(machineZone);
    Json map{{"created_at", JsonText::toStd(created)}};
    // An empty expiry in the table leaves the member out, so this row covers an absent expiry and
    // not an empty text.
    if (!expiry.isEmpty())
        map["expiry_time"] = JsonText::toStd(expiry);
    QTEST(timeInForceLabel(map, offset), "label");
    QTEST(JsonText::textOf(_pendingFromApi(map, offset)["tif"]), "label");
    // What an edit of the order sends as its time in force.
    QFETCH(QString, label);
    // The map has no time_in_force, so the row derives the word from the label: "Day" becomes
    // "day", and an empty label stays empty. When the service does send its own word, that word
    // wins over the derived one.
    QCOMPARE(JsonText::textOf(_pendingFromApi(map, offset)["timeInForce"]), label.toLower());
}

// The expected counts are written out because the reference uses the same extraction and parsing.
// If that code dropped everything, both results would be empty and equal, and only the 5 and the 4
// would show it.
void TstTerminalRecords::orderRowsAsReadInPlace_data()
{
    QTest::addColumn<Json>("open");
    QTest::addColumn<Json>("pending");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("positionCount");
    QTest::addColumn<int>("pendingCount");
    for (const char *shape : {"data", "orders", "list", "items", "null before list"})
        QTest::addRow("%s", shape)
            << envelopeOf(shape, openOrders()) << envelopeOf(shape, pendingOrders()) << 8 << 5 << 4;
    QTest::newRow("account in UTC")
        << envelopeOf("data", openOrders()) << envelopeOf("items", pendingOrders()) << 0 << 5 << 4;
    // A malformed answer empties its own list alone: no positions, but still the 4 pending rows.
    // The last row of the table checks the same the other way round.
    for (const char *shape : {"discarded", "bare list", "data text", "orders no list"})
        QTest::addRow("malformed open answer: %s", shape)
            << envelopeOf(shape, openOrders()) << envelopeOf("data", pendingOrders()) << 8 << 0
            << 4;
    QTest::newRow("malformed pending answer")
        << envelopeOf("orders", openOrders()) << envelopeOf("discarded", pendingOrders()) << 8 << 5
        << 0;
}

void TstTerminalRecords::orderRowsAsReadInPlace()
{
    QFETCH(Json, open);
    QFETCH(Json, pending);
    QFETCH(int, offset);
    const MachineZone zone(QStringLiteral("UTC"));
    const OrderRows expected = rowsReadInPlace(open, pending, offset);
    // waitFor runs an event loop until the coroutine has finished, so the result can arrive from
    // the worker while this test waits.
    const OrderRows rows = QCoro::waitFor(readOrderRows(open, pending, offset));
    QTEST(int(rows.positions.size()), "positionCount");
    QTEST(int(rows.pending.size()), "pendingCount");
    // Relies on Position's own comparison, which takes unreadable numbers as equal. The sample
    // orders contain such numbers, so a plain comparison of the doubles would fail on two correct
    // readings.
    QCOMPARE(rows.positions, expected.positions);
    QCOMPARE(pendingList(rows.pending), pendingList(expected.pending));
}

void TstTerminalRecords::orderRowsAreReadAside()
{
    const Json open = manyOrders(3000, true), pending = manyOrders(1000, false);
    // No event loop runs between this call and the check, so a reading that needs the worker
    // cannot have completed on this thread. Reading in place would return a finished task. The
    // lists are long to make the case realistic; the result is then awaited and compared as a
    // whole.
    auto reading = readOrderRows(open, pending, 8);
    // The window goes on while long lists are read.
    QVERIFY(!reading.isReady());
    const OrderRows rows = QCoro::waitFor(reading);
    const OrderRows expected = rowsReadInPlace(open, pending, 8);
    QCOMPARE(rows.positions.size(), 3000);
    QCOMPARE(rows.positions, expected.positions);
    QCOMPARE(pendingList(rows.pending), pendingList(expected.pending));
    // At +8 the order was created at 18:15:30 on the 5th and expires at 18:15:30 on the 6th. These
    // are two dates, so 24 hours already count as "Week". It also shows that the offset reached
    // the worker.
    QCOMPARE(JsonText::textOf(rows.pending.front()["tif"]), QStringLiteral("Week"));
}

void TstTerminalRecords::shownRowsChanged_data()
{
    QTest::addColumn<QList<Position>>("positions");
    QTest::addColumn<QList<Json>>("pending");
    QTest::addColumn<bool>("changed");
    // The test function builds these same two lists again as the rows on screen. Change both
    // places together, or "same answer" no longer describes an unchanged poll.
    const QList<Position> shown{position("1", "EURUSD"), position("2", "XAUUSD")};
    const QList<Json> shownPending{pendingRow("7")};
    // Copies the shown list and changes only its second position. The count and the first row stay
    // equal, so the change test has to look past both to notice anything.
    auto moved = [&](auto change) {
        QList<Position> list = shown;
        change(list[1]);
        return list;
    };
    QTest::newRow("same answer") << shown << shownPending << false;
    QTest::newRow("one more position")
        << (QList<Position>(shown) << position("3", "GBPUSD")) << shownPending << true;
    QTest::newRow("profit") << moved([](Position &p) { p.profit = 2; }) << shownPending << true;
    QTest::newRow("stop loss alone")
        << moved([](Position &p) { p.sl = 1.0; }) << shownPending << true;
    QTest::newRow("take profit alone")
        << moved([](Position &p) { p.tp = 1.3; }) << shownPending << true;
    QTest::newRow("lots alone") << moved([](Position &p) { p.lots = 0.3; }) << shownPending << true;
    // Only the api id differs; the number, symbol and prices are the same. It must count as a
    // change, since the row would otherwise keep pointing at the former order.
    QTest::newRow("another order at the same place")
        << moved([](Position &p) { p.apiOrderId = "9"; }) << shownPending << true;
    QTest::newRow("pending price edited, same count")
        << shown << QList<Json>{pendingRow("7", 1.06)} << true;
    QTest::newRow("pending order replaced, same count")
        << shown << QList<Json>{pendingRow("8")} << true;
}

void TstTerminalRecords::shownRowsChanged()
{
    QFETCH(QList<Position>, positions);
    QFETCH(QList<Json>, pending);
    const QList<Position> shown{position("1", "EURUSD"), position("2", "XAUUSD")};
    // The leading :: is needed. Inside this member function the plain name finds the test slot of
    // the same name, which takes no arguments.
    QTEST(::shownRowsChanged(shown, {pendingRow("7")}, positions, pending), "changed");
}

void TstTerminalRecords::newOrdersAfterTheFirstPoll()
{
    SeenOrders seen;
    // Orders present at the first poll are only remembered and give no line, so opening the panel
    // does not announce old orders as new.
    seen.record({position("1", "EURUSD"), position("2", "XAUUSD")},
                {pendingRow("7"), pendingRow("")});
    QVERIFY(seen.detectNew({position("1", "EURUSD"), position("2", "XAUUSD")}, {pendingRow("7")},
                           "D-1", keys)
                .isEmpty());
    // Position 3 and pending order 8 are the two unknown ones. Position 1 and order 7 were there
    // before, and the row without a number gives no line either. Lines for positions come before
    // those for pending orders, lots have two decimals, and the price is written without padding.
    const QStringList lines =
        seen.detectNew({position("1", "EURUSD"), position("3", "GBPUSD")},
                       {pendingRow("7"), pendingRow("8"), pendingRow("")}, "D-1", keys);
    QCOMPARE(lines, (QStringList{"D-1 GBPUSD 0.10 <buy> @1.1 #3",
                                 "D-1 EURUSD 0.20 <buy_limit> @1.05 #8"}));
    // Reported once per panel, also when the order comes back after leaving.
    QVERIFY(seen.detectNew({position("3", "GBPUSD")}, {pendingRow("8")}, "D-1", keys).isEmpty());
}

// An account's kind may stand in account_type or in type, and both "simulated" and "demo" count as
// demo. Without an entry of the wanted kind the first one is taken, so a real login with demo
// entries only still gets the balance of 3.
void TstTerminalRecords::pickAccount_data()
{
    QTest::addColumn<Json>("data");
    QTest::addColumn<bool>("demo");
    QTest::addColumn<QString>("balance"); // "" for no account
    const Json both = parse(R"([{"account_type":"real","balance":1},
                               {"account_type":"simulated","balance":2}])");
    const Json demos = parse(R"([{"type":"demo","balance":3},{"type":"demo","balance":4}])");
    QTest::newRow("demo login takes simulated after real") << both << true << "2";
    QTest::newRow("real login takes real") << both << false << "1";
    QTest::newRow("only demo entries, demo login") << demos << true << "3";
    QTest::newRow("only demo entries, real login: the first") << demos << false << "3";
    // The list may come wrapped under "accounts" or "list". A map with neither is itself the
    // account, as in the row below with the balance 7. An entry without any kind is accepted for
    // either login.
    QTest::newRow("map with accounts") << parse(R"({"accounts":[{"balance":5}]})") << true << "5";
    QTest::newRow("map with list") << parse(R"({"list":[{"balance":6}]})") << true << "6";
    QTest::newRow("one account map") << parse(R"({"balance":7})") << false << "7";
    QTest::newRow("empty list") << parse("[]") << true << "";
    QTest::newRow("text") << parse(R"("x")") << true << "";
}

void TstTerminalRecords::pickAccount()
{
    QFETCH(Json, data);
    QFETCH(bool, demo);
    QFETCH(QString, balance);
    // Qualified for the same reason as the change test: the slot hides the free function. An empty
    // optional means no account, which the table writes as an empty balance.
    const auto account = ::pickAccount(data, demo);
    QCOMPARE(account.has_value(), !balance.isEmpty());
    if (account)
        QCOMPARE(JsonText::textOf((*account)["balance"]), balance);
}

void TstTerminalRecords::timezoneOffset()
{
    // Tokyo has no daylight saving time, so 9 holds on whatever date the test runs. A zone name
    // that is not known falls back to 8.
    QCOMPARE(TimezoneUtils::offsetHours(QStringLiteral("Asia/Tokyo")), 9);
    QCOMPARE(TimezoneUtils::offsetHours(QStringLiteral("Mars/Olympus")), 8);
}

// The level is equity divided by used margin, in percent: 49.9 over 100 gives 49.9. The edges
// belong to the upper band, so 49.9 is Falling while exactly 50 is Accent, and exactly 100 is
// already Text.
void TstTerminalRecords::summaryAndMarginLevel_data()
{
    QTest::addColumn<double>("balance");
    QTest::addColumn<double>("margin");
    QTest::addColumn<double>("level"); // -1: none, the level has no meaning
    QTest::addColumn<int>("tone");
    // Positions are open: a margin of 0 was read before they were, and the level is not known.
    QTest::newRow("no used margin") << 100.0 << 0.0 << qQNaN() << int(LevelTone::Text);
    QTest::newRow("49.9") << 49.9 << 100.0 << 49.9 << int(LevelTone::Falling);
    QTest::newRow("50") << 50.0 << 100.0 << 50.0 << int(LevelTone::Accent);
    QTest::newRow("75") << 75.0 << 100.0 << 75.0 << int(LevelTone::Accent);
    QTest::newRow("100") << 100.0 << 100.0 << 100.0 << int(LevelTone::Text);
}

void TstTerminalRecords::summaryAndMarginLevel()
{
    QFETCH(double, balance);
    QFETCH(double, margin);
    // Two positions whose profits cancel: floating is exactly 0, swap is left out.
    const AccountSummary s = AccountSummary::of(
        balance, margin, {position("1", "A", 2.5, 9), position("2", "B", -2.5, 9)});
    QCOMPARE(s.floating, 0.0);
    // Zero takes the plus sign, so a flat account reads "+0.00".
    QCOMPARE(TerminalNumbers::signedFixed(s.floating), QStringLiteral("+0.00"));
    // Each position carries a swap of 9, so an equity that counted swap would be 18 too high. Free
    // margin may go below zero: 49.9 minus 100 gives -50.1 and is not cut off at 0.
    QCOMPARE(s.equity, balance);
    QCOMPARE(s.freeMargin, balance - margin);
    // An empty optional would turn into -1, which no row expects. With a margin of 0 and positions
    // open the optional does hold a value, and that value is NaN: "not known" is kept apart from
    // "none".
    QTEST(s.marginLevel.value_or(-1), "level");
    QTEST(int(marginLevelTone(s.marginLevel)), "tone");
}

void TstTerminalRecords::journalCapAndDuplicates()
{
    TerminalJournal journal;
    for (int i = 0; i < 205; ++i)
        journal.add(QStringLiteral("line %1").arg(i), true, QTime(9, 5, 7));
    QCOMPARE(journal.lines().size(), 200);
    QCOMPARE(journal.lines().first(), QStringLiteral("[09:05:07] line 5"));
    QCOMPARE(journal.lines().last(), QStringLiteral("[09:05:07] line 204"));

    journal.clear();
    journal.add("D-1 EURUSD 0.1 Buy @1.1 #3 filled");
    // With false as the second argument a text that the last line already contains is refused,
    // nothing is added and the return value is false. The three lines counted below are the first
    // one, the repeat that was allowed, and "GBPUSD".
    QVERIFY(!journal.add("EURUSD 0.1 Buy @1.1", false)); // contained in the last line
    QVERIFY(journal.add("EURUSD 0.1 Buy @1.1"));         // the default allows it
    QVERIFY(journal.add("GBPUSD", false));
    QCOMPARE(journal.lines().size(), 3);
}

void TstTerminalRecords::tokenExpiryLines()
{
    TerminalJournal journal;
    // Five of the six lines speak of an expired login: a code, the text handed to the removal, a
    // phrase inside a sentence, and two Chinese wordings. They are recognised whatever the current
    // language, so lines written before a language switch go too.
    for (const char *text : {"token_expired", "Login expired!", "a token expired here",
                             "登录已过期，请重新登录", "登录过期", "kept"})
        journal.add(QString::fromUtf8(text));
    QVERIFY(journal.removeTokenExpiryLines(QStringLiteral("Login expired!")));
    QCOMPARE(journal.lines().size(), 1);
    QVERIFY(journal.lines().first().endsWith(QStringLiteral("kept")));
    // The return value says whether anything was removed. A second call finds nothing left, so a
    // caller can use it to skip a needless redraw.
    QVERIFY(!journal.removeTokenExpiryLines(QStringLiteral("Login expired!")));
}

// The words in type or action decide first, and the sign of the amount only when they name neither
// direction. Withdrawal is tested before "in", so "withdraw_pending_in" is a withdrawal. Letter
// case does not matter, as "OUT" shows.
void TstTerminalRecords::fundingLines_data()
{
    QTest::addColumn<Json>("record");
    QTest::addColumn<QString>("line");
    QTest::newRow("neither kind, -50, the time at +8") << parse(R"({"type":"adjust","amount":-50,
        "created_at":"2024-03-05T20:15:30Z"})") << "[2024-03-06 04:15] <funding_withdraw> -50.00";
    // A date without a time is written as it came. Moving it by the offset would invent a time of
    // day that the service never sent.
    QTest::newRow("neither kind, 50")
        << parse(R"({"type":"adjust","amount":50,"date":"2024-03-05"})")
        << "[2024-03-05] <funding_deposit> +50.00";
    QTest::newRow("kind holds in")
        << parse(R"({"action":"wire_in","amount":-20})") << "[] <funding_deposit> +-20.00";
    QTest::newRow("deposit") << parse(R"({"type":"deposit","amount":100})")
                             << "[] <funding_deposit> +100.00";
    QTest::newRow("withdrawal with a positive amount")
        << parse(R"({"type":"withdrawal","amount":30})") << "[] <funding_withdraw> 30.00";
    QTest::newRow("withdraw holding in")
        << parse(R"({"type":"withdraw_pending_in","amount":30})") << "[] <funding_withdraw> 30.00";
    QTest::newRow("out") << parse(R"({"action":"OUT","amount":30})")
                         << "[] <funding_withdraw> 30.00";
    QTest::newRow("amount as text")
        << parse(R"({"type":"deposit","amount":"12.5"})") << "[] <funding_deposit> +12.50";
    // With no kind and no amount the amount is 0, and 0 falls on the deposit side. A missing date
    // leaves the brackets empty, so the line keeps its form.
    QTest::newRow("nothing") << parse("{}") << "[] <funding_deposit> +0.00";
}

void TstTerminalRecords::fundingLines()
{
    QFETCH(Json, record);
    QTEST(fundingLine(record, 8, keys), "line");
}

// Times are first brought to UTC and then moved by the account's offset: 23:30 at +02:00 is 21:30
// UTC. Adding 8 hours to 23:30 UTC crosses midnight, so the date moves from 01-02 to 01-03.
void TstTerminalRecords::historyTime_data()
{
    QTest::addColumn<Json>("value");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("text");
    QTest::newRow("offset 8") << Json("2024-01-02T23:30:00Z") << 8 << "01-03 07:30";
    QTest::newRow("offset -5") << Json("2024-01-02T23:30:00Z") << -5 << "01-02 18:30";
    QTest::newRow("with an offset") << Json("2024-01-02T23:30:00+02:00") << 0 << "01-02 21:30";
    // Text that is no time is shown, but cut to its first 16 characters, the length of a date with
    // hours and minutes. Shorter text, as in the next row, stays whole.
    QTest::newRow("20 characters, unparsable")
        << Json("not a time at all!!!") << 8 << "not a time at al";
    QTest::newRow("10 characters, unparsable") << Json("yesterday!") << 8 << "yesterday!";
    QTest::newRow("empty") << Json("") << 8 << "-";
    QTest::newRow("null") << Json() << 8 << "-";
}

void TstTerminalRecords::historyTime()
{
    QFETCH(Json, value);
    QFETCH(int, offset);
    QTEST(_formatHistoryTimeTz(value, offset), "text");
}

// Each time is one instant, 04:39 UTC on 5 March, written in three ways. At +8 it is 12:39 and at
// -5 it is 23:39 of the day before. The machine zones on both sides of UTC must not change that.
void TstTerminalRecords::serviceTimesInTheAccountsZone_data()
{
    QTest::addColumn<QString>("machineZone");
    QTest::addColumn<QString>("time");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("shown");
    for (const char *zone : {"Asia/Shanghai", "UTC", "America/New_York"}) {
        const QString machine = QString::fromLatin1(zone);
        QTest::addRow("%s: UTC with seconds, account at +8", zone)
            << machine << "2024-03-05T04:39:12.000Z" << 8 << "03-05 12:39";
        QTest::addRow("%s: without a zone", zone)
            << machine << "2024-03-05 04:39:12" << 8 << "03-05 12:39";
        QTest::addRow("%s: with an offset, account in UTC", zone)
            << machine << "2024-03-05T12:39:12+08:00" << 0 << "03-05 04:39";
        QTest::addRow("%s: account at -5, the day before", zone)
            << machine << "2024-03-05T04:39:12Z" << -5 << "03-04 23:39";
    }
}

void TstTerminalRecords::serviceTimesInTheAccountsZone()
{
    // The trade tab's position and pending rows, the history's columns and the funding line
    // show one instant the same way, whatever the machine's own zone.
    QFETCH(QString, machineZone);
    QFETCH(QString, time);
    QFETCH(int, offset);
    QFETCH(QString, shown);
    const MachineZone zone(machineZone);
    // Opening and closing carry the same time, so one expected text serves every column that shows
    // a time.
    const Json order{{"id", 7},
                     {"symbol", "EURUSD"},
                     {"created_at", JsonText::toStd(time)},
                     {"closed_at", JsonText::toStd(time)}};
    const TradeRowContext context{keys, offset};
    QCOMPARE(tradeRowCells(Position::fromApi(order), context).at(1).text, shown);
    // The type tag says which alternative the variant is to hold, so the choice does not rest on
    // implicit conversions, of which Json offers many.
    QCOMPARE(
        tradeRowCells(TradeItem(std::in_place_type<Json>, _pendingFromApi(order, offset)), context)
            .at(1)
            .text,
        shown);
    const std::vector<Cell> history = historyRowCells(order, QStringLiteral("D-1"), offset, keys);
    QCOMPARE(history.at(5).text, shown);
    QCOMPARE(history.at(6).text, shown);
    const QString funding = fundingLine(Json{{"created_at", JsonText::toStd(time)}}, offset, keys);
    // In "[2024-03-05 12:39]" the bracket is character 0 and the year with its hyphen takes 1 to
    // 5. The month therefore begins at 6, and 11 characters reach to the end of the minutes.
    QCOMPARE(funding.mid(6, 11), shown);         // "[2024-" then MM-dd HH:mm
    const QString withYear = funding.mid(1, 16); // as the CSV writes it
    // The file's open and close times stand side by side, so the same text is looked for twice
    // with one comma between. This ties the CSV to the zone conversion of the rows on screen.
    QVERIFY(HistoryCsv::build({order}, offset, keys)
                .contains(("," + withYear + "," + withYear).toUtf8()));
}

// Two rules work together. A comma, a double quote or a line feed puts the field in quotes, with
// inner quotes doubled. Text that a spreadsheet would run as a formula, starting with =, +, - or
// @, gets an apostrophe in front. Negative numbers and the lone "-" are exempt, or the profit
// column could no longer be summed.
void TstTerminalRecords::csvField_data()
{
    QTest::addColumn<Json>("value");
    QTest::addColumn<QString>("field");
    QTest::newRow("plain") << Json("EURUSD") << "EURUSD";
    QTest::newRow("comma") << Json("a,b") << "\"a,b\"";
    // One quote becomes two, and the pair around the field makes four.
    QTest::newRow("one double quote") << Json("\"") << "\"\"\"\"";
    QTest::newRow("line feed") << Json("a\nb") << "\"a\nb\"";
    QTest::newRow("carriage return as is") << Json("a\rb") << "a\rb";
    QTest::newRow("null") << Json() << "";
    QTest::newRow("number unformatted") << Json(1.10) << "1.1";
    QTest::newRow("negative number") << Json(-5.25) << "-5.25";
    QTest::newRow("negative number as text") << Json("-5.25") << "-5.25";
    QTest::newRow("placeholder") << Json("-") << "-";
    // Both rules apply, the apostrophe first: it stands inside the quotes, as the first character
    // of the field's content.
    QTest::newRow("formula") << Json("=HYPERLINK(\"x\")") << "\"'=HYPERLINK(\"\"x\"\")\"";
    QTest::newRow("plus") << Json("+cmd") << "'+cmd";
    QTest::newRow("minus") << Json("-cmd") << "'-cmd";
    QTest::newRow("at") << Json("@SUM(A1)") << "'@SUM(A1)";
}

void TstTerminalRecords::csvField()
{
    QFETCH(Json, value);
    QTEST(HistoryCsv::escape(value), "field");
}

void TstTerminalRecords::csvFile()
{
    // The three orders use different member names and gaps. The first has no order number and no
    // swap, the second takes its side from "type" and its time from open_time. The third has a
    // price, but that is the price it waited for, so the open price column shows "-".
    const QList<Json> history{
        parse(R"({"id":11,"symbol":"EUR,USD","side":"buy","lots":0.1,"open_price":1.1,
            "close_price":1.2,"created_at":"2024-01-02T23:30:00Z","closed_at":"2024-01-03T01:00:00Z",
            "profit":10.5,"status":"closed"})"),
        parse(R"({"order_no":"N2","id":12,"symbol":"XAUUSD","type":"sell","lots":1,
            "open_time":"2024-01-02T23:30:00Z","swap_total":-1.25,"profit":-3})"),
        // As the service sends a pending order that was cancelled: no fill, no close, its profit 0.
        parse(R"({"id":13,"order_number":"ZL0013","symbol":"EURUSD","side":"buy","lots":0.01,
            "price":1.1,"status":"cancelled","swap_total":0,"profit":0,
            "created_at":"2024-01-02T23:30:00Z","closed_at":"2024-01-03T01:00:00Z"})")};
    // The translated heading contains a comma, which shows that the headings are escaped like the
    // values. Unescaped it would shift every column after it by one.
    const Translate translated = [](const QString &key) {
        return key == QLatin1String("profit") ? QStringLiteral("P, L") : key;
    };
    const QByteArray bytes = HistoryCsv::build(history, 8, translated);
    // The three bytes are the UTF-8 byte order mark, by which spreadsheet programs recognise the
    // encoding. They are cut off before the lines are split, or the first heading would not
    // compare equal.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"
                             "order_no,symbol,"));
    QVERIFY(!bytes.contains('\r'));
    const QList<QByteArray> lines = bytes.mid(3).split('\n');
    QCOMPARE(lines.size(), 5); // four lines, each ending with a line feed
    QCOMPARE(lines[0], QByteArray("order_no,symbol,type,lot,open_price,close_price,open_time,"
                                  "close_time,swap,\"P, L\",status"));
    // Times with the year: the file is read later, also after New Year.
    QCOMPARE(lines[1], QByteArray("11,\"EUR,USD\",buy,0.1,1.1,1.2,2024-01-03 07:30,"
                                  "2024-01-03 09:00,0,10.5,closed"));
    // Missing prices, close time and status each give "-", while a missing swap, as in the first
    // order, gives 0. The order number N2 is preferred to the id 12.
    QCOMPARE(lines[2], QByteArray("N2,XAUUSD,sell,1,-,-,2024-01-03 07:30,-,-1.25,-3,-"));
    // The order number the history shows; a cancelled order says so and has no profit.
    QCOMPARE(lines[3], QByteArray("ZL0013,EURUSD,buy,0.01,-,-,2024-01-03 07:30,2024-01-03 09:00,0,"
                                  "-,cancelled"));
    QCOMPARE(lines[4], QByteArray());
    QCOMPARE(HistoryCsv::suggestedName(QDate(2024, 3, 5)),
             QStringLiteral("ZOLN_history_2024-03-05.csv"));
}

void TstTerminalRecords::positionGroups()
{
    const Position a1 = position("1", "A"), b1 = position("2", "B"), a2 = position("3", "A");
    const Position lower = position("4", "eurusd"), upper = position("5", "EURUSD");
    auto keysOf = [](const std::vector<TradeItem> &items) {
        QStringList list;
        for (const TradeItem &item : items)
            list << tradeItemKey(item);
        return list;
    };
    // Two positions of A form a group, shown by its header alone while collapsed; the single B
    // gets no header. The group stands where its first member stood, so position 3 moves up past B
    // once the group is expanded, as the next check shows.
    QCOMPARE(keysOf(_positionGroups({a1, b1, a2}, {}, {})), (QStringList{"g:A", "p:2#2"}));
    QCOMPARE(keysOf(_positionGroups({a1, b1, a2}, {}, {"A"})),
             (QStringList{"g:A", "p:1#1", "p:3#3", "p:2#2"}));
    QCOMPARE(keysOf(_positionGroups({lower, upper}, {}, {})),
             (QStringList{"p:4#4", "p:5#5"})); // case makes two symbols
    // Pending orders are never grouped. They follow a heading of their own, key "h", which appears
    // here even though there are no positions.
    QCOMPARE(keysOf(_positionGroups({}, {pendingRow("7")}, {})), (QStringList{"h", "o:7#7"}));

    const auto items =
        _positionGroups({position("1", "A", 2.5, 0), position("3", "A", -1, 0)}, {}, {});
    const auto &group = std::get<PositionGroup>(items.front());
    // The header sums its members: 0.1 and 0.1 lots, and profits of 2.5 and -1 that give 1.5.
    // These sums are there although the group is collapsed and its members have no rows.
    QCOMPARE(group.totalLots, 0.2);
    QCOMPARE(group.totalProfit, 1.5);
    const TradeRowContext context{keys, 8};
    const auto groupCells = tradeRowCells(items.front(), context);
    QCOMPARE(groupCells[1].text, QStringLiteral("2<position_count>"));
    QCOMPARE(groupCells[11].text, QStringLiteral("+0.00")); // a zero total swap
    const auto rowCells = tradeRowCells(position("1", "UNKNOWN", 0, 0), context);
    QCOMPARE(rowCells[6].text, QStringLiteral("1.10000")); // 5 decimals outside the table
    QCOMPARE(rowCells[10].text, QStringLiteral("+0.00"));
    QCOMPARE(int(rowCells[10].tone), int(Tone::Rising));
    QCOMPARE(rowCells[11].text, QStringLiteral("0")); // a zero swap in a position row
}

void TstTerminalRecords::modelTouchesOnlyWhatChanged()
{
    QList<Position> positions;
    // Six positions over three symbols, so S0 holds 0 and 3, S1 holds 1 and 4, S2 holds 2 and 5.
    // With S0 expanded that gives three rows for S0, one header each for S1 and S2, the pending
    // heading and the pending order: 7 rows, all of them new to the empty model.
    for (int i = 0; i < 6; ++i)
        positions << position(QString::number(i), QStringLiteral("S%1").arg(i % 3));
    TradeListModel model;
    QCOMPARE(model.update(positions, {pendingRow("p")}, {"S0"}), 7);
    const int rows = model.rowCount();
    // The spies are attached after the first fill, so its insertions are not counted and each
    // count below belongs to a later update.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    QCOMPARE(model.update(positions, {pendingRow("p")}, {"S0"}), 0); // an unchanged poll
    QCOMPARE(changed.count() + inserted.count() + removed.count() + reset.count(), 0);

    // The member has no row of its own while S1 is collapsed, but the group's total profit goes
    // from 2 to 10. Exactly one row differs, and the model reports that one.
    positions[4].profit = 9; // S1's second member: its group header changes, collapsed
    QCOMPARE(model.update(positions, {pendingRow("p")}, {"S0"}), 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(model.rowCount(), rows);

    // Expanding adds the two member rows below the header in a single insertion. Nothing is
    // removed or reset: a reset would make an attached view drop its selection and current row at
    // each poll.
    QVERIFY(model.update(positions, {pendingRow("p")}, {"S0", "S1"}) > 0); // expand S1
    QCOMPARE(model.rowCount(), rows + 2);
    QCOMPARE(removed.count() + reset.count(), 0);
    QCOMPARE(inserted.count(), 1);
}

// Builds a main function with a QCoreApplication and no GUI, so the test runs without a display
// and still has the event loop that waitFor needs. The moc file is included below because the
// class with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TstTerminalRecords)
#include "tst_terminal_records.moc"
