// The rules of the position actions without any widget: the close dialog's decision, the price
// rule of the stop-loss and take-profit fields, the trailing stop, the pending-order edit and its
// request body, the position map as the dialogs read it, the failure reason of an answer, and the
// in-flight marks that keep a second action off an order.
#include "services/trade/trade_api_service.h"
#include "widgets/terminal/in_flight_orders.h"
#include "widgets/terminal/position_actions.h"

#include <QTest>

// Runs the plain functions behind the position actions on tables of typed text and Json rows and
// compares what comes back. Each method ending in _data declares the columns and rows, and the
// method of the same name then runs once per row, fetching the columns by name, so names and types
// must agree on both sides. Registering Json as a metatype lets whole answers and position maps
// stand in a column. The tests share no state: the one on in-flight marks builds its own registry
// and lets real time pass.
Q_DECLARE_METATYPE(Json)

class TstPositionActions : public QObject {
    Q_OBJECT
private slots:
    void closeDecision_data();
    void closeDecision();
    void levelFields_data();
    void levelFields();
    void levelsNeedOneField();
    void trailingPointsParse_data();
    void trailingPointsParse();
    void trailingStopLoss_data();
    void trailingStopLoss();
    void positionMapReading_data();
    void positionMapReading();
    void pendingEditOfARow();
    void pendingEditValues_data();
    void pendingEditValues();
    void pendingOrderBodyKeys();
    void failureReason_data();
    void failureReason();
    void inFlightMarkHoldsUntilItEndsOrLapses();
};

// The typed amount is compared with the open amount within a tolerance of 0.0001. 0.50009 is
// 0.00009 off, so it closes in full and the lots snap to 0.5. 0.5002 is 0.0002 above and exceeds,
// 0.4998 is 0.0002 below and is partial, and both keep the typed amount.
void TstPositionActions::closeDecision_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("max");
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("lots");
    // The kinds are held as int so the column needs no metatype for the enum; the test casts the
    // decision the same way.
    const int full = CloseDecision::Full, partial = CloseDecision::Partial;
    const int invalid = CloseDecision::Invalid, exceeds = CloseDecision::Exceeds;
    QTest::newRow("unchanged 0.50 of 0.5") << "0.50" << 0.5 << full << 0.5;
    QTest::newRow("0.3 of 0.5") << "0.3" << 0.5 << partial << 0.3;
    QTest::newRow("0.50009: within 0.0001") << "0.50009" << 0.5 << full << 0.5;
    QTest::newRow("0.49991: within 0.0001") << "0.49991" << 0.5 << full << 0.5;
    QTest::newRow("0.5002 exceeds") << "0.5002" << 0.5 << exceeds << 0.5002;
    QTest::newRow("0.4998 partial") << "0.4998" << 0.5 << partial << 0.4998;
    QTest::newRow("blanks around") << " 0.2 " << 0.5 << partial << 0.2;
    QTest::newRow("empty") << "" << 0.5 << invalid << 0.0;
    QTest::newRow("not a number") << "abc" << 0.5 << invalid << 0.0;
    QTest::newRow("zero") << "0" << 0.5 << invalid << 0.0;
    QTest::newRow("negative") << "-0.1" << 0.5 << invalid << 0.0;
    QTest::newRow("infinite") << "inf" << 0.5 << invalid << 0.0;
    // The open amount is not rounded to hundredths first: 0.005 would stay open, far more than the
    // tolerance, so this is a partial close.
    QTest::newRow("0.01 of 0.015") << "0.01" << 0.015 << partial << 0.01;
    // Zero equals the maximum here, yet the result is invalid and not full: the test for a
    // positive amount has to win over the comparison with the maximum.
    QTest::newRow("max 0: 0.00") << "0.00" << 0.0 << invalid << 0.0;
    QTest::newRow("max 0: any amount exceeds") << "0.01" << 0.0 << exceeds << 0.01;
}

// QTEST compares with the named column of the current row. Doubles are compared with a relative
// tolerance, so 0.3 may differ in its last bits while an expected 0.0 needs a real zero.
void TstPositionActions::closeDecision()
{
    QFETCH(QString, text);
    QFETCH(double, max);
    const CloseDecision decision = decideClose(text, max);
    QTEST(int(decision.kind), "kind");
    QTEST(decision.lots, "lots");
}

// One table for both fields: they follow the new-order dialog's price rule.
void TstPositionActions::levelFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // Read for valid rows only; the 0.0 of a refused row is filler.
    QTest::addColumn<double>("value");
    QTest::newRow("1.08") << "1.08" << true << 1.08;
    QTest::newRow("whole number") << "2345" << true << 2345.0;
    // Zero is a value in its own right: the field comes back filled with 0.0, while an empty field
    // comes back with no value at all.
    QTest::newRow("0 removes the level") << "0" << true << 0.0;
    QTest::newRow("blanks around") << " 1.1 " << true << 1.1;
    QTest::newRow("comma") << "1,08" << false << 0.0;
    QTest::newRow("sign") << "-1" << false << 0.0;
    // This row and the next three hold text that common number parsers accept. The rule is
    // stricter: digits, and if there is a point, digits on both sides of it.
    QTest::newRow("plus sign") << "+1" << false << 0.0;
    QTest::newRow("no digits before the point") << ".5" << false << 0.0;
    QTest::newRow("no digits after the point") << "1." << false << 0.0;
    QTest::newRow("exponent") << "1e3" << false << 0.0;
    QTest::newRow("letters") << "abc" << false << 0.0;
}

void TstPositionActions::levelFields()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(double, value);
    // Each row runs twice, with the text in one field and the other left empty, so a rule changed
    // for one field alone fails here.
    for (const bool stopLossField : {true, false}) {
        const LevelInput input =
            stopLossField ? readLevels(text, QString()) : readLevels(QString(), text);
        const std::optional<double> filled = stopLossField ? input.stopLoss : input.takeProfit;
        const std::optional<double> other = stopLossField ? input.takeProfit : input.stopLoss;
        QCOMPARE(input.errorKey, valid ? QString() : QStringLiteral("invalid_price"));
        QCOMPARE(filled.has_value(), valid);
        // A refused text leaves the optional empty, so it may be dereferenced for valid rows only.
        if (valid)
            QCOMPARE(*filled, value);
        QVERIFY(!other); // the empty field is not sent
    }
}

void TstPositionActions::levelsNeedOneField()
{
    QCOMPARE(readLevels(QString(), QString()).errorKey, QStringLiteral("enter_sl_or_tp"));
    // Blanks count as empty, so the answer is the request to fill a field and not invalid_price.
    QCOMPARE(readLevels(QStringLiteral("  "), QStringLiteral(" ")).errorKey,
             QStringLiteral("enter_sl_or_tp"));
    const LevelInput both = readLevels(QStringLiteral("1.05"), QStringLiteral("1.12"));
    QVERIFY(both.errorKey.isEmpty());
    QCOMPARE(*both.stopLoss, 1.05);
    QCOMPARE(*both.takeProfit, 1.12);
}

// Text that does not read as a whole number falls back to 50. A number that does read is returned
// unchanged, even zero or negative, so a caller cannot count on a positive result.
void TstPositionActions::trailingPointsParse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("points");
    QTest::newRow("untouched") << "50" << 50;
    QTest::newRow("cleared") << "" << 50;
    QTest::newRow("120") << "120" << 120;
    QTest::newRow("negative: handed back") << "-5" << -5;
    QTest::newRow("plus sign") << "+7" << 7;
    QTest::newRow("zero: handed back") << "0" << 0;
    // The fraction is not cut off to 12; the whole text is given up for the default.
    QTest::newRow("decimal point") << "12.5" << 50;
    QTest::newRow("letters") << "ten" << 50;
    // 99999999999 is beyond the 2147483647 a 32-bit int can hold, so it gives the default and not
    // a wrapped number.
    QTest::newRow("too large for a whole number") << "99999999999" << 50;
}

void TstPositionActions::trailingPointsParse()
{
    QFETCH(QString, text);
    QTEST(trailingPoints(text), "points");
}

// The distance is the points times one unit of the last digit, taken below the price for a buy and
// above it otherwise. In the last row 3 points at 5 digits are 0.00003, and 1.2345678 less that is
// 1.2345378, sent as 1.23454.
void TstPositionActions::trailingStopLoss_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<double>("current");
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("sent");
    // 50 points of 0.00001 are 0.0005, and 1.08523 - 0.0005 = 1.08473.
    QTest::newRow("buy, 5 digits") << "buy" << 1.08523 << 50 << 5 << "1.08473";
    // 50 points of 0.01 are 0.50, and 2345.67 + 0.50 = 2346.17.
    QTest::newRow("sell, 2 digits") << "sell" << 2345.67 << 50 << 2 << "2346.17";
    QTest::newRow("any other side is above") << "short" << 1.0 << 10 << 3 << "1.01";
    // A price of more decimals than the symbol's is sent in the symbol's decimals.
    QTest::newRow("rounded to the digits") << "buy" << 1.2345678 << 3 << 5 << "1.23454";
}

void TstPositionActions::trailingStopLoss()
{
    QFETCH(QString, type);
    QFETCH(double, current);
    QFETCH(int, points);
    QFETCH(int, digits);
    // The leading :: is needed: inside the class the bare name finds this test method, which hides
    // the function under test.
    const double stop = ::trailingStopLoss(type, current, points, digits);
    // The shortest text is what goes on the wire: 1.08473, never 1.0847299999999999.
    QTEST(QString::number(stop, 'g', QLocale::FloatingPointShortest), "sent");
}

void TstPositionActions::positionMapReading_data()
{
    QTest::addColumn<Json>("map");
    QTest::addColumn<QString>("lots");
    QTest::addColumn<double>("maxLots");
    QTest::addColumn<QString>("profit");
    QTest::addColumn<bool>("rises");
    QTest::addColumn<QString>("sl");
    QTest::addColumn<QString>("tp");
    // A numeric profit is rounded to two decimals, -3.456 to -3.46. A level of 0 means none is set
    // and reads as empty text.
    QTest::newRow("numbers") << Json{{"lots", 0.5}, {"profit", -3.456}, {"sl", 1.08}, {"tp", 0.0}}
                             << "0.5" << 0.5 << "-3.46" << false << "1.08"
                             << "";
    // A profit of exactly zero gets a plus sign and counts as rising.
    QTest::newRow("profit zero") << Json{{"lots", 1.0}, {"profit", 0.0}} << "1.0" << 1.0 << "+0.00"
                                 << true << ""
                                 << "";
    // Values that are already text pass through as they stand: 0.30 keeps its last zero and 12.5
    // gets no sign. A level that is not a number reads as empty.
    QTest::newRow("texts") << Json{{"lots", "0.30"}, {"profit", "12.5"}, {"sl", "1.2"}, {"tp", "x"}}
                           << "0.30" << 0.3 << "12.5" << true << "1.2"
                           << "";
    // A missing profit shows 0.00 without a sign, unlike the +0.00 of a profit that is present and
    // zero.
    QTest::newRow("missing keys") << Json::object() << "-" << 0.0 << "0.00" << true << ""
                                  << "";
    QTest::newRow("unreadable numbers are null")
        << Json{{"lots", nullptr}, {"profit", nullptr}, {"sl", nullptr}} << "-" << 0.0 << "0.00"
        << true << ""
        << "";
    QTest::newRow("profit text that does not read")
        << Json{{"profit", "n/a"}} << "-" << 0.0 << "n/a" << true << ""
        << "";
}

void TstPositionActions::positionMapReading()
{
    QFETCH(Json, map);
    QTEST(PositionMap::get(map, "lots"), "lots");
    QTEST(PositionMap::maxLots(map), "maxLots");
    const QString profit = PositionMap::profitText(map);
    QTEST(profit, "profit");
    // The direction is judged from the text just produced, not from the map, so n/a and the
    // unsigned 0.00 have to be handled there too; both count as rising.
    QTEST(PositionMap::profitRises(profit), "rises");
    QTEST(PositionMap::levelText(map, "sl"), "sl");
    QTEST(PositionMap::levelText(map, "tp"), "tp");
}

void TstPositionActions::pendingEditOfARow()
{
    const Json row{{"orderNo", "ORD-7"},  {"apiOrderId", "77"}, {"symbol", "EURUSD"},
                   {"type", "buy_limit"}, {"lots", 0.2},        {"price", 1.05},
                   {"sl", 1.0},           {"tp", 0.0},          {"status", "pending"}};
    // The type is split at its first underscore: buy_limit gives buy and limit, and
    // sell_stop_limit below gives sell and stop_limit.
    const PendingEdit edit = PendingEdit::fromRow(row);
    QCOMPARE(edit.side, QStringLiteral("buy"));
    QCOMPARE(edit.orderType, QStringLiteral("limit"));
    QCOMPARE(edit.apiOrderId, QStringLiteral("77"));
    const PendingEditTexts texts = PendingEditTexts::of(edit);
    QCOMPARE(texts.price, QStringLiteral("1.05"));
    QCOMPARE(texts.stopLoss, QStringLiteral("1.0"));
    QVERIFY(texts.takeProfit.isEmpty()); // 0 prefills nothing

    const PendingEdit sell = PendingEdit::fromRow(Json{{"type", "sell_stop_limit"}});
    QCOMPARE(sell.side, QStringLiteral("sell"));
    QCOMPARE(sell.orderType, QStringLiteral("stop_limit")); // not cut down to a stop order
    // A null id must become empty text, so that it cannot pass for a real order id.
    QVERIFY(PendingEdit::fromRow(Json{{"apiOrderId", nullptr}}).apiOrderId.isEmpty());
}

// The price decides whether there is a result: it must read as a number above zero. A stop loss
// that is empty or unreadable does not block the edit but becomes 0, which the request body leaves
// out.
void TstPositionActions::pendingEditValues_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("sl");
    QTest::addColumn<bool>("placed");
    QTest::addColumn<double>("slSent");
    QTest::newRow("price and stop loss") << " 1.06 "
                                         << "1.01" << true << 1.01;
    QTest::newRow("stop loss emptied") << "1.06"
                                       << "" << true << 0.0;
    QTest::newRow("stop loss not a number") << "1.06"
                                            << "abc" << true << 0.0;
    QTest::newRow("empty price") << ""
                                 << "1.01" << false << 0.0;
    QTest::newRow("price not a number") << "abc"
                                        << "" << false << 0.0;
    QTest::newRow("price 0") << "0"
                             << "" << false << 0.0;
    QTest::newRow("negative price") << "-1.06"
                                    << "" << false << 0.0;
}

void TstPositionActions::pendingEditValues()
{
    QFETCH(QString, price);
    QFETCH(QString, sl);
    QFETCH(bool, placed);
    // The braces fill price, stop loss and take profit in that order; the take profit stays empty
    // in each row.
    const auto values = readPendingEdit({price, sl, QString()});
    QCOMPARE(values.has_value(), placed);
    if (placed)
        QTEST(values->stopLoss, "slSent");
}

void TstPositionActions::pendingOrderBodyKeys()
{
    PendingEdit edit = PendingEdit::fromRow(
        Json{{"symbol", "XAUUSD"}, {"type", "sell_limit"}, {"lots", 0.3}, {"price", 2400.0}});
    // The second argument carries the edited price, stop loss and take profit. Its 2410.5 replaces
    // the 2400.0 of the row, while symbol, side, type and lots come from the edit.
    const Json withLevels = pendingOrderBody(edit, {2410.5, 2420.0, 2390.0}, 1001, "simulated");
    // The dumped bytes are compared, so the order of the keys and the form of the numbers, such as
    // 2420.0, are checked as well as the values.
    QCOMPARE(JsonText::dump(withLevels),
             QByteArray(R"({"user_id":1001,"account_type":"simulated","symbol":"XAUUSD",)"
                        R"("side":"sell","order_type":"limit","lots":0.3,"price":2410.5,)"
                        R"("stop_loss":2420.0,"take_profit":2390.0})"));
    // A level of 0 is left out of the body altogether, not sent as zero.
    const Json bare = pendingOrderBody(edit, {2410.5, 0, 0}, 1001, "real");
    QVERIFY(!bare.contains("stop_loss") && !bare.contains("take_profit"));
    for (const char *key : {"leverage", "time_in_force", "stop_price"})
        QVERIFY(!withLevels.contains(key));
    // A day order stays a day order: the old order's time in force goes with the new one.
    Json dayRow{{"symbol", "XAUUSD"},
                {"type", "sell_limit"},
                {"lots", 0.3},
                {"price", 2400.0},
                {"timeInForce", "day"}};
    // The row names the field timeInForce and the body time_in_force. The first row had no such
    // field, and its body left the key out.
    const Json day = pendingOrderBody(PendingEdit::fromRow(dayRow), {2410.5, 0, 0}, 1001, "real");
    QCOMPARE(JsonText::textOf(day.value("time_in_force", Json())), QStringLiteral("day"));
}

// The reason is taken from error first, then message, then the key unknown_status. The error text
// reads error alone, so an answer with only a message leaves it empty.
void TstPositionActions::failureReason_data()
{
    QTest::addColumn<Json>("answer");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("errorText");
    QTest::newRow("error") << Json{{"success", false}, {"error", "no margin"}, {"message", "m"}}
                           << "no margin"
                           << "no margin";
    QTest::newRow("message only") << Json{{"success", false}, {"message", "closed market"}}
                                  << "closed market"
                                  << "";
    QTest::newRow("neither") << Json{{"success", false}} << "unknown_status"
                             << "";
    // An answer that is not an object must take the same fallback and not throw on the key
    // look-up.
    QTest::newRow("not an object") << Json::array() << "unknown_status"
                                   << "";
}

void TstPositionActions::failureReason()
{
    QFETCH(Json, answer);
    // Handing each key back untranslated makes the fallback visible as unknown_status, whatever
    // the language.
    const Translate keys = [](const QString &key) { return key; };
    QTEST(ActionAnswers::reasonOf(answer, keys), "reason");
    QTEST(ActionAnswers::errorTextOf(answer), "errorText");
    QVERIFY(!TradeApiService::succeeded(answer));
    QVERIFY(TradeApiService::succeeded(Json{{"success", true}}));
    // Success has to be the boolean true; the text "true" does not count.
    QVERIFY(!TradeApiService::succeeded(Json{{"success", "true"}}));
}

void TstPositionActions::inFlightMarkHoldsUntilItEndsOrLapses()
{
    using namespace std::chrono_literals;
    InFlightOrders marks;
    {
        // The mark is held by this variable and given back when the block ends, which the check
        // after the block relies on.
        const auto close = marks.takeOrder("D-1", "17", 60s);
        QVERIFY(close);
        QVERIFY(marks.orderBusy("D-1", "17"));
        QVERIFY(!marks.takeOrder("D-1", "17", 60s)); // a second action is refused
        // The returned mark is a temporary that dies with this statement, so order 18 is free
        // again at once. The same goes for the close-all mark two lines down, which is why a run
        // can be taken again later.
        QVERIFY(marks.takeOrder("D-1", "18", 60s));  // other orders are free
        QVERIFY(!marks.orderBusy("R-1", "17"));      // so is the same id of another account
        QVERIFY(marks.takeCloseAll("D-1", 60s));     // a run has a mark of its own
    }
    QVERIFY(!marks.orderBusy("D-1", "17")); // the answer is in: given back

    auto lapsing = marks.takeOrder("D-1", "17", 30ms);
    QVERIFY(lapsing);
    // Taken without a duration and held to the end of the test, so the refusal on the next line
    // does not depend on timing.
    const auto run = marks.takeCloseAll("D-1");
    QVERIFY(!marks.takeCloseAll("D-1")); // one run at a time, however long it takes
    // A request that never answers: its own time-out frees the order.
    QTRY_VERIFY(!marks.orderBusy("D-1", "17"));
    auto next = marks.takeOrder("D-1", "17", 60s);
    QVERIFY(next);
    // Assigning an empty mark ends the old one, whose order has meanwhile been taken anew. Ending
    // must release only its own hold; matching by account and order id alone would free the order
    // under the second action.
    lapsing = InFlightOrders::Mark(); // the late end of the first action keeps the new mark
    QVERIFY(marks.orderBusy("D-1", "17"));
    // Renewing replaces the time left: the 60 seconds become 30 milliseconds, so the order frees
    // itself well within the wait below although next is still alive.
    next.renew(30ms);
    QTRY_VERIFY(!marks.orderBusy("D-1", "17"));
}

// The main without a GUI still provides an application object and event processing for the timed
// waits, and needs no display.
QTEST_GUILESS_MAIN(TstPositionActions)
#include "tst_position_actions.moc"
