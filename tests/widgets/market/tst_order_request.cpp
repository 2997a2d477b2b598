// The new-order dialog's rules: price text, slippage, request body, margin and outcome texts.
#include "widgets/market/order_request.h"

#include <QTest>

// margin_data stores Json in a test column, and Qt Test needs the type known to the meta-type
// system for that. The macro has to stand at file scope.
Q_DECLARE_METATYPE(Json)

using namespace OrderRules;

// The rules are plain functions from text or Json to a value, so the tests call them directly
// without a dialog or a service. Most slots take rows from the matching _data slot; outcome and
// numbers check fixed cases.
class TstOrderRequest : public QObject {
    Q_OBJECT
private slots:
    void parsePrice_data();
    void parsePrice();
    void slippage_data();
    void slippage();
    void body_data();
    void body();
    void margin_data();
    void margin();
    void outcome();
    void numbers();
};

void TstOrderRequest::parsePrice_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind"); // 0 none, 1 value, 2 invalid
    QTest::addColumn<double>("value");
    // The value column counts only for kind 1; the other rows carry 0.0 as filler. Blanks around a
    // number are dropped and leading zeros are accepted, so " 15 " gives 15 and "007" gives 7.
    QTest::newRow("1.5") << "1.5" << 1 << 1.5;
    QTest::newRow("15 with blanks") << " 15 " << 1 << 15.0;
    QTest::newRow("0.0001") << "0.0001" << 1 << 0.0001;
    QTest::newRow("007") << "007" << 1 << 7.0;
    QTest::newRow("empty") << "" << 0 << 0.0;
    QTest::newRow("blanks") << "   " << 0 << 0.0;
    // Only plain digits with an optional inner point pass, so a sign, an exponent, a comma or a
    // missing digit on either side of the point is refused. The last entry is a full-width digit,
    // which takes several bytes and therefore needs fromUtf8.
    for (const char *bad : {"1.", ".5", "+1", "-1", "1e3", "1,5", "１"})
        QTest::newRow(bad) << QString::fromUtf8(bad) << 2 << 0.0;
}

void TstOrderRequest::parsePrice()
{
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(double, value);
    const auto price = OrderRules::parsePrice(text);
    // parsePrice has three outcomes in one optional: empty for no text, NaN for text that is no
    // price, and a number otherwise. The empty case is tested first because dereferencing an empty
    // optional is undefined.
    QCOMPARE(int(!price ? 0 : (std::isnan(*price) ? 2 : 1)), kind);
    if (kind == 1)
        QCOMPARE(*price, value);
}

void TstOrderRequest::slippage_data()
{
    QTest::addColumn<double>("price");
    QTest::addColumn<double>("mid");
    QTest::addColumn<int>("digits");
    QTest::addColumn<double>("points");
    QTest::addColumn<bool>("confirm");
    // A point is one unit of the last decimal: 1.08504 - 1.08500 = 0.00004, and times 10^5 that is
    // 4. The distance has no sign, so the row below the mid also expects a positive 6.
    QTest::newRow("4 points away") << 1.08504 << 1.08500 << 5 << 4.0 << false;
    // Five points is the last distance that asks for no confirmation. Neither price is exact in
    // binary, so a change to the arithmetic must still keep this boundary from tipping over.
    QTest::newRow("exactly 5") << 1.08505 << 1.08500 << 5 << 5.0 << false;
    QTest::newRow("6 points below") << 1.08494 << 1.08500 << 5 << 6.0 << true;
    QTest::newRow("10 points") << 1.08510 << 1.08500 << 5 << 10.0 << true;
    // The same scaling with other digits: 0.005 times 10^3 is 5 points, and in the next row 0.5
    // times 10^2 is 50.
    QTest::newRow("3 decimals, 5 points") << 149.355 << 149.350 << 3 << 5.0 << false;
    QTest::newRow("2 decimals, 50 points") << 2036.0 << 2035.5 << 2 << 50.0 << true;
    QTest::newRow("1e3 as read by the number reader") << 1000.0 << 1000.0 << 5 << 0.0 << false;
}

void TstOrderRequest::slippage()
{
    QFETCH(double, price);
    QFETCH(double, mid);
    QFETCH(int, digits);
    QFETCH(double, points);
    QFETCH(bool, confirm);
    QCOMPARE(slippagePoints(price, mid, digits), points);
    QCOMPARE(slippageNeedsConfirm(price, mid, digits), confirm);
    // The slippage reader accepts exponent text that parsePrice refuses. The two readers differ on
    // purpose of this check, so replacing one with the other would break a test.
    QCOMPARE(slippagePriceOf(QStringLiteral("1e3")).value_or(0), 1000.0);
    QVERIFY(!slippagePriceOf(QStringLiteral("abc")));
}

void TstOrderRequest::body_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("side");
    QTest::addColumn<QString>("lots");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("sl");
    QTest::addColumn<QString>("tp");
    QTest::addColumn<int>("tif");
    QTest::addColumn<bool>("demo");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QByteArray>("body");

    // The enums travel through int columns and are cast back in body().
    const int market = int(OrderExecType::market), limit = int(OrderExecType::limit);
    // A market order takes its price from the 1.085 that body() passes in, so the typed 1.2 has no
    // effect. Empty stop loss and take profit leave their keys out instead of sending null.
    QTest::newRow("market buy, demo, no SL/TP")
        << market << "buy"
        << "0.50"
        << "1.2"
        << ""
        << "" << 0 << true << ""
        << QByteArray(R"({"user_id":7,"account_type":"simulated","symbol":"EURUSD","side":"buy",)"
                      R"("order_type":"market","lots":0.5,"price":1.085,"leverage":100})");
    // The 1 in the time column leaves no trace, because a market body has no time_in_force. The
    // blanks around " 1.0 " are dropped before it is read.
    QTest::newRow("market sell, real, SL and TP")
        << market << "sell"
        << "1"
        << ""
        << "1.2"
        << " 1.0 " << 1 << false << ""
        << QByteArray(R"({"user_id":7,"account_type":"real","symbol":"EURUSD","side":"sell",)"
                      R"("order_type":"market","lots":1.0,"price":1.085,"leverage":100,)"
                      R"("stop_loss":1.2,"take_profit":1.0})");
    // A limit order uses the typed price and adds time_in_force, where 1 stands for "week" and 0
    // for "day". The side is sent in lower case whatever the form holds.
    QTest::newRow("limit, week, TP only")
        << limit << "BUY"
        << "0.1"
        << "1.07"
        << ""
        << "1.1" << 1 << true << ""
        << QByteArray(R"({"user_id":7,"account_type":"simulated","symbol":"EURUSD","side":"buy",)"
                      R"("order_type":"limit","lots":0.1,"price":1.07,"leverage":100,)"
                      R"("time_in_force":"week","take_profit":1.1})");
    QTest::newRow("limit, day") << limit << "sell"
                                << "2"
                                << "1.07"
                                << ""
                                << "" << 0 << false << ""
                                << QByteArray(R"({"user_id":7,"account_type":"real",)"
                                              R"("symbol":"EURUSD","side":"sell",)"
                                              R"("order_type":"limit","lots":2.0,"price":1.07,)"
                                              R"("leverage":100,"time_in_force":"day"})");
    // Rows with an error key leave the body empty, since body() compares it only on success. Zero
    // and unreadable lots share one key, in line with lotsOf, which returns 0 for text it cannot
    // read.
    QTest::newRow("lots 0") << market << "buy"
                            << "0"
                            << ""
                            << ""
                            << "" << 0 << true << "enter_valid_lots" << QByteArray();
    QTest::newRow("lots not a number") << market << "buy"
                                       << "abc"
                                       << ""
                                       << ""
                                       << "" << 0 << true << "enter_valid_lots" << QByteArray();
    // A blank price counts as no price, which a market order allows and a limit order refuses.
    QTest::newRow("limit without price") << limit << "buy"
                                         << "1"
                                         << " "
                                         << ""
                                         << "" << 0 << true << "invalid_price" << QByteArray();
    QTest::newRow("limit price 1e3") << limit << "buy"
                                     << "1"
                                     << "1e3"
                                     << ""
                                     << "" << 0 << true << "invalid_price" << QByteArray();
    // Stop loss and take profit apply to market orders too, so a bad one stops the order even
    // though the price field is ignored there.
    QTest::newRow("bad stop loss") << market << "buy"
                                   << "1"
                                   << ""
                                   << "-1"
                                   << "" << 0 << true << "invalid_price" << QByteArray();
}

void TstOrderRequest::body()
{
    QFETCH(int, type);
    QFETCH(QString, side);
    QFETCH(QString, lots);
    QFETCH(QString, price);
    QFETCH(QString, sl);
    QFETCH(QString, tp);
    QFETCH(int, tif);
    QFETCH(bool, demo);
    QFETCH(QString, error);
    QFETCH(QByteArray, body);
    OrderForm form;
    form.symbol = QStringLiteral("EURUSD");
    form.side = side;
    form.type = OrderExecType(type);
    form.tif = OrderTif(tif);
    form.lotsText = lots;
    form.priceText = price;
    form.stopLossText = sl;
    form.takeProfitText = tp;
    const OrderBody built = buildOrderBody(form, 7, demo, 1.085);
    QCOMPARE(built.errorKey, error);
    // The comparison is on the dumped bytes, so the order of the keys and the form of the numbers,
    // such as 1.0 rather than 1, are part of what is fixed here.
    if (error.isEmpty())
        QCOMPARE(JsonText::dump(built.body), body);
}

void TstOrderRequest::margin_data()
{
    QTest::addColumn<Json>("answer");
    QTest::addColumn<QString>("text");
    QTest::newRow("delta") << Json{{"success", true}, {"data", {{"margin_delta", 12.5}}}}
                           << "$12.50";
    // The amount may arrive as text: "30" is read as a number and shown with two decimals. This
    // row has no margin_delta, so effective_margin supplies it.
    QTest::newRow("effective margin as text")
        << Json{{"success", true}, {"data", {{"effective_margin", "30"}}}} << "$30.00";
    QTest::newRow("zero") << Json{{"success", true}, {"data", {{"margin_delta", 0}}}}
                          << "0 (hedge)";
    // Text is turned into a number before the test for zero, so "0.00" gets the hedge wording just
    // like a numeric 0.
    QTest::newRow("0.00 text") << Json{{"success", true}, {"data", {{"margin_delta", "0.00"}}}}
                               << "0 (hedge)";
    // Without a data key the amount is read from the top level. When data is there but is no map,
    // as in the row with 5, the result is "--".
    QTest::newRow("no data, on the envelope")
        << Json{{"success", true}, {"margin_delta", 4}} << "$4.00";
    QTest::newRow("failed") << Json{{"success", false}, {"error", "x"}} << "--";
    QTest::newRow("data not a map") << Json{{"success", true}, {"data", 5}} << "--";
    // An empty text means no amount, not zero, so it must not be shown as a hedge.
    QTest::newRow("empty value") << Json{{"success", true}, {"data", {{"margin_delta", ""}}}}
                                 << "--";
}

void TstOrderRequest::margin()
{
    QFETCH(Json, answer);
    QFETCH(QString, text);
    QCOMPARE(marginText(answer, QStringLiteral("hedge")), text);
}

void TstOrderRequest::outcome()
{
    // order_id wins over id when both are present, and the number comes back as text.
    QCOMPARE(orderNumberOf(Json{{"data", {{"order_id", 55}, {"id", 1}}}}), QStringLiteral("55"));
    QCOMPARE(orderNumberOf(Json{{"success", true}}), QString());
    // Either sign is enough for an expired login, the 401 status or the token_expired flag;
    // another error status such as 500 is not.
    QVERIFY(isExpiredLogin(Json{{"_http_status", 401}}));
    QVERIFY(isExpiredLogin(Json{{"token_expired", true}}));
    QVERIFY(!isExpiredLogin(Json{{"_http_status", 500}}));
    QCOMPARE(failureOf(Json{{"message", "closed"}}), QStringLiteral("closed"));
    // An empty error text is passed over in favour of message, so the user does not get a blank
    // notice.
    QCOMPARE(failureOf(Json{{"error", ""}, {"message", "m"}}), QStringLiteral("m"));
    // The mid is (1.0 + 2.0) / 2 = 1.5. A bid of 0 counts as missing, so the next line falls back
    // to price and gives 3. With nothing usable, or a null Json, there is no mid at all.
    QCOMPARE(midOf(Json{{"bid", 1.0}, {"ask", 2.0}}).value_or(0), 1.5);
    QCOMPARE(midOf(Json{{"bid", 0}, {"ask", 2.0}, {"price", 3}}).value_or(0), 3.0);
    QVERIFY(!midOf(Json{{"bid", 0}}));
    QVERIFY(!midOf(Json()));
}

void TstOrderRequest::numbers()
{
    // A whole number keeps one decimal, so 2 becomes "2.0", while other values get just the digits
    // they need.
    QCOMPARE(numberText(1.1), QStringLiteral("1.1"));
    QCOMPARE(numberText(2), QStringLiteral("2.0"));
    QCOMPARE(numberText(1.08505), QStringLiteral("1.08505"));
    QCOMPARE(lotsOf(QStringLiteral(" 0.20 ")), 0.2);
    QCOMPARE(lotsOf(QStringLiteral("x")), 0.0);
    // Latin words get one blank between them, Chinese words none, and a first word that already
    // ends in a blank gets no second one.
    QCOMPARE(joinWords(QStringLiteral("Confirm"), QStringLiteral("Buy")),
             QStringLiteral("Confirm Buy"));
    QCOMPARE(joinWords(QStringLiteral("确认"), QStringLiteral("买入")), QStringLiteral("确认买入"));
    QCOMPARE(joinWords(QStringLiteral("Pending "), QStringLiteral("x")),
             QStringLiteral("Pending x"));
}

// Nothing here draws, so the guiless main runs these tests without a window system.
QTEST_GUILESS_MAIN(TstOrderRequest)
#include "tst_order_request.moc"
