// The market-data dialogs' decisions without a widget: candle times in the display zone, price
// texts, the depth levels and spread, the symbol-properties sheet with margin tiers, and the
// geometry of the two small candle painters.
#include "widgets/chart_tools/candle_sketch.h"
#include "widgets/chart_tools/market_data_text.h"
#include "widgets/chart_tools/symbol_props_model.h"
#include "widgets/chart_tools/tick_chart_dialog.h"

#include <QPainter>
#include <QTest>

namespace {

// The time stays 0 because the tests built on this helper look at prices and geometry and check no
// time.
Json candle(double open, double high, double low, double close)
{
    return Json{{"time", 0}, {"open", open}, {"high", high}, {"low", low}, {"close", close}};
}

// `n` candles rising by one step each, all within [low, high] of the first and last.
Json risingSeries(int n, double from = 1.08, double step = 0.0001)
{
    Json list = Json::array();
    for (int i = 0; i < n; ++i) {
        const double open = from + i * step;
        list.push_back(candle(open, open + step * 1.5, open - step / 2, open + step));
    }
    return list;
}

} // namespace

class TestMarketDataText : public QObject {
    Q_OBJECT
private slots:
    void candleTime_data();
    void candleTime();
    void candleTimeOfValues_data();
    void candleTimeOfValues();
    void priceTexts();
    void depthLevels();
    void spread_data();
    void spread();
    void symbolSheetModes_data();
    void symbolSheetModes();
    void symbolSheetFallbacks();
    void symbolSheetStatus_data();
    void symbolSheetStatus();
    void productMatchIgnoresCase();
    void miniSketch();
    void miniSketchEdges();
    void tickSketchGrid();
    void tickSketchTooSmall_data();
    void tickSketchTooSmall();
    void tickLabelsKeepEveryDigit_data();
    void tickLabelsKeepEveryDigit();
    void tickHeader();
};

// Each row gives UTC seconds, a display offset in whole hours and the expected "MM-dd HH:mm" text.
// 1709773500 is 2024-03-07 01:05 UTC, so offset 8 gives 09:05 and offset 0 gives 01:05. The offset
// has to be applied before the date is split up, or the rows that cross a day, a leap day or a
// year would show the wrong date.
void TestMarketDataText::candleTime_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("text");
    QTest::newRow("Shanghai morning") << qint64(1709773500) << 8 << "03-07 09:05";
    QTest::newRow("UTC itself") << qint64(1709773500) << 0 << "03-07 01:05";
    QTest::newRow("rolls into the next day") << qint64(1709843400) << 8 << "03-08 04:30";
    // 1709258400 is 02:00 UTC on 1 March 2024; five hours back lands at 21:00 on 29 February, not
    // on the 28th.
    QTest::newRow("back onto a leap day") << qint64(1709258400) << -5 << "02-29 21:00";
    QTest::newRow("into the new year") << qint64(1704052800) << 8 << "01-01 04:00";
    QTest::newRow("epoch start") << qint64(0) << 8 << "01-01 08:00";
    // The last second that still has a four-digit year. One second more, in the next row, gives
    // the dash instead of a date.
    QTest::newRow("last second of 9999") << qint64(253402300799) << 0 << "12-31 23:59";
    QTest::newRow("past 9999") << qint64(253402300800) << 0 << "-";
    // This value is 807 below the qint64 maximum, so adding 8 hours (28800 s) to it directly would
    // overflow. The range has to be checked before the arithmetic, and the result is the dash.
    QTest::newRow("near the 64-bit maximum") << qint64(9223372036854775000) << 8 << "-";
    // At this end the shift by 8 hours still fits, but a conversion to milliseconds would not.
    QTest::newRow("near the 64-bit minimum") << qint64(-9223372036854775000) << 8 << "-";
}

void TestMarketDataText::candleTime()
{
    QFETCH(qint64, seconds);
    QFETCH(int, offset);
    QFETCH(QString, text);
    QCOMPARE(MarketDataText::candleTime(seconds, offset), text);
}

// The values come as JSON source so that a row can tell integers, reals, strings and null apart.
// Integers and strings made purely of digits are read as seconds; other text is shown as it
// stands.
void TestMarketDataText::candleTimeOfValues_data()
{
    QTest::addColumn<QByteArray>("value"); // JSON; empty: no member
    QTest::addColumn<QString>("text");
    QTest::newRow("missing") << QByteArray() << "-";
    QTest::newRow("null") << QByteArray("null") << "-";
    QTest::newRow("integer") << QByteArray("1709773500") << "03-07 09:05";
    QTest::newRow("text of digits") << QByteArray("\"1709773500\"") << "03-07 09:05";
    QTest::newRow("text that is no number") << QByteArray("\"yesterday\"") << "yesterday";
    // The leading blank makes this ordinary text, so it comes back unchanged, blank included, and
    // is not trimmed into a time.
    QTest::newRow("digits with a blank") << QByteArray("\" 1709773500\"") << " 1709773500";
    // A real number is not cut down to second 1; its own text is shown.
    QTest::newRow("a real number") << QByteArray("1.5") << "1.5";
    // This is 2^64 - 1, which the JSON type can hold as an unsigned number but a qint64 cannot.
    // Read as signed it would wrap to -1 and show a time in 1969.
    QTest::newRow("past the 64-bit maximum") << QByteArray("18446744073709551615") << "-";
    // These digits still fit a qint64; the dash expected here is the one that candleTime gives for
    // the same number of seconds.
    QTest::newRow("digits past the 64-bit range") << QByteArray("\"9223372036854775000\"") << "-";
}

void TestMarketDataText::candleTimeOfValues()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, text);
    // An empty column stands for an absent member and is passed as a null pointer, while the
    // "null" row passes a real JSON null. Both must give the dash. The offset is fixed at 8 hours
    // here, since candleTime covers the others.
    const Json parsed = value.isEmpty() ? Json() : JsonText::parse(value);
    QCOMPARE(MarketDataText::candleTimeOf(value.isEmpty() ? nullptr : &parsed, 8), text);
}

void TestMarketDataText::priceTexts()
{
    using namespace MarketDataText;
    QCOMPARE(periodPrice(QStringLiteral("M1"), 2345.6), QStringLiteral("2345.60000"));
    QCOMPARE(periodPrice(QStringLiteral("M15"), 1.084501), QStringLiteral("1.08450"));
    QCOMPARE(periodPrice(QStringLiteral("H1"), 1.08451), QStringLiteral("1.08"));
    // Zero counts as a rise and carries the plus sign; the tick chart's header shows this text
    // when it has no candles.
    QCOMPARE(signedChange(0), QStringLiteral("+0.00000"));
    QCOMPARE(signedChange(0.00012), QStringLiteral("+0.00012"));
    QCOMPARE(signedChange(-0.0003), QStringLiteral("-0.00030"));
    QCOMPARE(fixed(0, 5), QStringLiteral("0.00000"));
}

// Checks the five levels built from one price on each side. Level j lies j points away from the
// quote, bids going down and asks going up, with a point of 0.00001 at 5 digits. The volumes
// follow a fixed pattern: bids start at 20 and lose 3.2 per level, asks start at 18 and lose 2.6,
// so level 4 holds 7.2 and 7.6.
void TestMarketDataText::depthLevels()
{
    const auto bids = DepthBook::bidLevels(1.08412, 5);
    const auto asks = DepthBook::askLevels(1.08420, 5);
    QStringList bidTexts, askTexts, bidVolumes, askVolumes;
    // The levels are compared as formatted texts, so rounding errors from the repeated price steps
    // do not matter.
    for (int j = 0; j < DepthBook::kLevels; ++j) {
        bidTexts << MarketDataText::fixed(bids[j].price, 5);
        askTexts << MarketDataText::fixed(asks[j].price, 5);
        bidVolumes << MarketDataText::fixed(bids[j].volume, 2);
        askVolumes << MarketDataText::fixed(asks[j].volume, 2);
    }
    QCOMPARE(bidTexts, QStringList({"1.08412", "1.08411", "1.08410", "1.08409", "1.08408"}));
    QCOMPARE(askTexts, QStringList({"1.08420", "1.08421", "1.08422", "1.08423", "1.08424"}));
    QCOMPARE(bidVolumes, QStringList({"20.00", "16.80", "13.60", "10.40", "7.20"}));
    QCOMPARE(askVolumes, QStringList({"18.00", "15.40", "12.80", "10.20", "7.60"}));
    // A 2-digit symbol steps by 0.01.
    QCOMPARE(MarketDataText::fixed(DepthBook::bidLevels(2345.67, 2)[4].price, 2),
             QStringLiteral("2345.63"));
}

// The spread is written in points, that is the price difference divided by 10^-digits, with one
// decimal. For 1.08412 and 1.08420 at 5 digits this is 0.00008 / 0.00001 = 8.0; for gold at 2
// digits, 0.35 / 0.01 = 35.0.
void TestMarketDataText::spread_data()
{
    QTest::addColumn<QByteArray>("quote");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("complete");
    QTest::newRow("from bid and ask")
        << QByteArray(R"({"bid":1.08412,"ask":1.08420})") << 5 << "8.0" << true;
    QTest::newRow("the quote's own spread")
        << QByteArray(R"({"bid":1.08412,"ask":1.08420,"spread":0.00008})") << 5 << "8.0" << true;
    QTest::newRow("2-digit symbol")
        << QByteArray(R"({"bid":2345.1,"ask":2345.45,"spread":0.35})") << 2 << "35.0" << true;
    QTest::newRow("prices as text")
        << QByteArray(R"({"bid":"1.08412","ask":"1.08420"})") << 5 << "8.0" << true;
    // With one side missing or null there is no spread to show: the text is a dash and the quote
    // counts as incomplete. The depth dialog turns this case into its depth_incomplete error.
    QTest::newRow("bid without ask") << QByteArray(R"({"bid":1.08412})") << 5 << "-" << false;
    QTest::newRow("ask null") << QByteArray(R"({"bid":1.08412,"ask":null})") << 5 << "-" << false;
}

void TestMarketDataText::spread()
{
    QFETCH(QByteArray, quote);
    QFETCH(int, digits);
    QFETCH(QString, text);
    QFETCH(bool, complete);
    const DepthBook::Quote parsed = DepthBook::quoteOf(JsonText::parse(quote));
    QCOMPARE(DepthBook::spreadText(parsed, digits), text);
    QCOMPARE(parsed.bid && parsed.ask, complete);
}

namespace {

// Builds a product whose tier i covers the lots from (i - 1) * 10 to i * 10, with multiplier i,
// initial margin 100 * i and maintenance margin 50 * i. A null marginType leaves the member out
// altogether, which is a case of its own in symbolSheetModes. The tier list is present even when
// it is empty.
Json productWith(const char *marginType, int tiers, int leverage = 100)
{
    Json product{{"symbol", "EURUSD"},
                 {"contract_size", 100000},
                 {"min_lot", 0.01},
                 {"max_lot", 50.0},
                 {"leverage", leverage}};
    if (marginType)
        product["margin_type"] = marginType;
    Json list = Json::array();
    // The number types matter: lots and the multiplier are stored as doubles and margins as
    // integers, and the sheet's texts keep that difference, as in "1.0" against "$100".
    for (int i = 1; i <= tiers; ++i)
        list.push_back(Json{{"tier_level", i},
                            {"lot_min", (i - 1) * 10.0},
                            {"lot_max", i * 10.0},
                            {"margin_multiplier", double(i)},
                            {"initial_margin", 100 * i},
                            {"maintenance_margin", 50 * i}});
    product["margin_tiers"] = list;
    return product;
}

// Finds the first row with this key, or gives nullptr when the sheet has none; symbolSheetModes
// uses the null to prove that a row is absent. The pointer leads into sheet.rows, so it is valid
// only as long as the sheet is.
const SymbolProps::Row *rowOf(const SymbolProps::Sheet &sheet, const QString &key)
{
    for (const SymbolProps::Row &row : sheet.rows)
        if (row.key == key)
            return &row;
    return nullptr;
}

} // namespace

// The rows spell out how the margin mode is chosen. The account's type wins over the product's,
// case does not matter, and a product without a type counts as tiered. Tier mode also needs at
// least one tier: an account of type tier with an empty list falls back to the leverage row. The
// sheet is 460 wide with tiers and 380 without.
void TestMarketDataText::symbolSheetModes_data()
{
    QTest::addColumn<QString>("account"); // empty: the account has none
    QTest::addColumn<Json>("product");
    QTest::addColumn<bool>("tierMode");
    QTest::addColumn<QString>("modeValue");
    QTest::addColumn<int>("tiers");
    QTest::addColumn<int>("width");
    QTest::newRow("account TIER, two tiers")
        << "TIER" << productWith("percentage", 2) << true << "tier_margin" << 2 << 460;
    QTest::newRow("account tier, no tiers")
        << "tier" << productWith("tier", 0, 200) << false << "1:200" << 0 << 380;
    // The product does carry two tiers, yet the sheet must list none, because the mode is
    // percentage.
    QTest::newRow("no account type, product percentage")
        << "" << productWith("percentage", 2) << false << "1:100" << 0 << 380;
    QTest::newRow("no account type, product tier")
        << "" << productWith("Tier", 1) << true << "tier_margin" << 1 << 460;
    QTest::newRow("no account type, product without one: tier")
        << "" << productWith(nullptr, 2) << true << "tier_margin" << 2 << 460;
    QTest::newRow("account percentage beats a tier product")
        << "percentage" << productWith("tier", 2) << false << "1:100" << 0 << 380;
}

void TestMarketDataText::symbolSheetModes()
{
    QFETCH(QString, account);
    QFETCH(Json, product);
    QFETCH(bool, tierMode);
    QFETCH(QString, modeValue);
    QFETCH(int, tiers);
    QFETCH(int, width);
    // An empty account column is turned into nullopt, since "no type" is what lets the product's
    // own type decide.
    const SymbolProps::Sheet sheet =
        SymbolProps::build(QStringLiteral("EURUSD"), Json{{"spread", 0.00008}}, product,
                           account.isEmpty() ? std::nullopt : std::optional<QString>(account),
                           QStringLiteral("Leverage"));
    QCOMPARE(sheet.tierMode, tierMode);
    QCOMPARE(sheet.tiers.size(), tiers);
    QCOMPARE(sheet.width, width);
    const SymbolProps::Row *mode = rowOf(sheet, QStringLiteral("margin_mode"));
    const SymbolProps::Row *leverage = rowOf(sheet, QStringLiteral("leverage"));
    // Exactly one of the two rows may exist. These two checks have to come before the value is
    // read below: once they pass, one of the pointers is certain to be non-null.
    QCOMPARE(bool(mode), tierMode);
    QCOMPARE(bool(leverage), !tierMode);
    QCOMPARE((mode ? mode : leverage)->value, modeValue);
    // Tier mode has no leverage row, so the leverage moves into the suffix, after the label handed
    // to build. Each tiered product in the table has leverage 100.
    if (mode)
        QCOMPARE(mode->suffix, QStringLiteral("(Leverage 1:100)"));
    // The first tier runs from 0.0 to 10.0 lots with an initial margin of 100 and multiplier 1.0.
    if (tiers > 0) {
        QCOMPARE(sheet.tiers[0].lotRange, QStringLiteral("0.0-10.0"));
        QCOMPARE(sheet.tiers[0].initialMargin, QStringLiteral("$100"));
        QCOMPARE(sheet.tiers[0].multiplier, QStringLiteral("1.0"));
    }
}

// Covers what the sheet shows when its sources are missing, and how it writes the values it does
// get. The first half also fixes the order of the rows, as it compares them all as "key=value" in
// one list.
void TestMarketDataText::symbolSheetFallbacks()
{
    // No quote and no product: the built-in values, dashes, and the leverage row.
    const SymbolProps::Sheet bare = SymbolProps::build(QStringLiteral("EURUSD"), std::nullopt,
                                                       std::nullopt, std::nullopt, QString());
    QVERIFY(bare.quoteMissing);
    // Without a product there are no tiers, so the leverage row is used although no margin type is
    // given at all.
    QVERIFY(!bare.tierMode);
    QStringList values;
    for (const SymbolProps::Row &row : bare.rows)
        values << row.key + QLatin1Char('=') + row.value;
    QCOMPARE(values, QStringList({"symbol_name=EURUSD", "contract_size=100000", "spread_points=-",
                                  "min_lots=0.01", "max_lots=100.0", "leverage=1:100",
                                  "open_label=-", "high=-", "low=-", "close_label=-",
                                  "update_time=-", "trade_status=unknown_status"}));

    // A quote's prices with the symbol's digits; values as their own text forms.
    const Json quote{{"spread", 0.35},  {"open", 2345.6},    {"high", 2350},
                     {"low", 2340.126}, {"close", "2346.5"}, {"updated_at", "2024-03-07 09:05:00"}};
    // The product has neither a margin type nor tiers. Its contract size is a real and its
    // smallest lot an integer, to show that each keeps its JSON form: "100.0" and "1".
    Json product{{"symbol", "XAUUSD"}, {"contract_size", 100.0}, {"min_lot", 1}};
    const SymbolProps::Sheet gold =
        SymbolProps::build(QStringLiteral("XAUUSD"), quote, product, std::nullopt, QString());
    QCOMPARE(rowOf(gold, QStringLiteral("contract_size"))->value, QStringLiteral("100.0"));
    QCOMPARE(rowOf(gold, QStringLiteral("min_lots"))->value, QStringLiteral("1"));
    // Gold is counted in points of 0.01, so 0.35 gives 35.0. The same two digits apply to the
    // prices below, where 2340.126 rounds to 2340.13.
    QCOMPARE(rowOf(gold, QStringLiteral("spread_points"))->value, QStringLiteral("35.0"));
    QCOMPARE(rowOf(gold, QStringLiteral("open_label"))->value, QStringLiteral("2345.60"));
    QCOMPARE(rowOf(gold, QStringLiteral("high"))->look, SymbolProps::Look::Rising);
    QCOMPARE(rowOf(gold, QStringLiteral("low"))->value, QStringLiteral("2340.13"));
    QCOMPARE(rowOf(gold, QStringLiteral("low"))->look, SymbolProps::Look::Falling);
    // The close came as the string "2346.5"; it is read as a number and padded to two digits like
    // the other prices.
    QCOMPARE(rowOf(gold, QStringLiteral("close_label"))->value, QStringLiteral("2346.50"));
    QCOMPARE(rowOf(gold, QStringLiteral("update_time"))->value,
             QStringLiteral("2024-03-07 09:05:00"));
}

// Only the statuses "open" and "closed" are covered by name; an empty or missing one becomes
// unknown_status with the same falling look as a closed market. The look is stored as an int
// column and cast back for the comparison.
void TestMarketDataText::symbolSheetStatus_data()
{
    QTest::addColumn<QByteArray>("quote");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("look");
    QTest::newRow("open") << QByteArray(R"({"market_status":"open"})") << "open_tradeable"
                          << int(SymbolProps::Look::BoldRising);
    QTest::newRow("closed") << QByteArray(R"({"market_status":"closed"})") << "closed_market"
                            << int(SymbolProps::Look::BoldFalling);
    QTest::newRow("empty") << QByteArray(R"({"market_status":""})") << "unknown_status"
                           << int(SymbolProps::Look::BoldFalling);
    QTest::newRow("missing") << QByteArray("{}") << "unknown_status"
                             << int(SymbolProps::Look::BoldFalling);
}

void TestMarketDataText::symbolSheetStatus()
{
    QFETCH(QByteArray, quote);
    QFETCH(QString, status);
    QFETCH(int, look);
    const SymbolProps::Sheet sheet = SymbolProps::build(
        QStringLiteral("EURUSD"), JsonText::parse(quote), std::nullopt, std::nullopt, QString());
    // The trade status has to stay the last row of the sheet for this to find it.
    const SymbolProps::Row &row = sheet.rows.back();
    QCOMPARE(row.key, QStringLiteral("trade_status"));
    QCOMPARE(row.value, status);
    // The value is a translation key and not a finished text. The flag tells the dialog to
    // translate it; the dialog tests expect tt("open_tradeable") in this row.
    QVERIFY(row.valueIsKey);
    QCOMPARE(int(row.look), look);
}

// The list holds lower-case symbols and the request mixes cases, so the comparison must ignore
// case on both sides. Leverage 200 proves that the second product was found and not just the first
// one in the list.
void TestMarketDataText::productMatchIgnoresCase()
{
    const Json products = Json::array({Json{{"symbol", "gbpusd"}, {"leverage", 50}},
                                       Json{{"symbol", "eurusd"}, {"leverage", 200}}});
    const auto found = SymbolProps::productFor(products, QStringLiteral("EurUsd"));
    QVERIFY(found);
    QCOMPARE((*found)["leverage"].get<int>(), 200);
    QVERIFY(!SymbolProps::productFor(products, QStringLiteral("XAUUSD")));
    // A product answer that is an object instead of an array counts as no match.
    QVERIFY(!SymbolProps::productFor(Json::object(), QStringLiteral("EURUSD")));
}

void TestMarketDataText::miniSketch()
{
    // 60 candles: only the last 40 are drawn, oldest at the left, over the whole size.
    const Json series = risingSeries(60);
    // Forty candles over 400 px give slots of 10 px. A candle is centred in its slot, so candle 0
    // stands at 5 and candle 39 at 39 * 10 + 5 = 395.
    const CandleSketch sketch = CandleSketches::mini(series, QSizeF(400, 200));
    QCOMPARE(sketch.candles.size(), 40);
    QCOMPARE(sketch.candles.first().wick.x1(), 5.0); // slot 10: x = slot / 2
    QCOMPARE(sketch.candles.last().wick.x1(), 395.0);
    // The last candle holds the greatest high, the first drawn one (index 20) the least low.
    QVERIFY(qFuzzyIsNull(sketch.candles.last().wick.y1()));
    // The scale is taken from the drawn candles alone. If the 20 skipped ones counted too, the
    // range would start lower and this wick would end above the bottom edge.
    QVERIFY(qFuzzyCompare(sketch.candles.first().wick.y2(), 200.0));
    QCOMPARE(sketch.candles.first().body.width(), 6.0); // slot × 0.6
    QVERIFY(sketch.candles.first().rising);
    // The mini chart shares its sketch type with the tick chart but leaves out the grid and the
    // line at the last close.
    QVERIFY(sketch.grid.isEmpty());
    QVERIFY(!sketch.lastClose);

    // Two candles on a wide card: the body stops at 12; a falling candle is marked so.
    const Json two = Json::array({candle(1.2, 1.3, 1.0, 1.1), candle(1.1, 1.25, 1.05, 1.2)});
    const CandleSketch wide = CandleSketches::mini(two, QSizeF(800, 100));
    QCOMPARE(wide.candles[0].body.width(), 12.0);
    QVERIFY(!wide.candles[0].rising);
    QVERIFY(wide.candles[1].rising);
    QVERIFY(qFuzzyCompare(wide.candles[0].body.top(), 100.0 / 3)); // y(1.2): 1.0 … 1.3 over 100
}

// Covers input that cannot be scaled or would be invisible: an empty list, a price range of zero,
// a body without height and a missing price.
void TestMarketDataText::miniSketchEdges()
{
    QVERIFY(CandleSketches::mini(Json::array(), QSizeF(100, 100)).isEmpty());
    // Highest and lowest price are equal, so there is no range to spread over the height; dividing
    // by it would be a division by zero. The sketch must come back empty.
    const Json flat = Json::array({candle(1.1, 1.1, 1.1, 1.1), candle(1.1, 1.1, 1.1, 1.1)});
    QVERIFY(CandleSketches::mini(flat, QSizeF(100, 100)).isEmpty());
    // A doji's body is grown to stay visible: 0.4 on every side.
    const Json doji = Json::array({candle(1.1, 1.2, 1.0, 1.1), candle(1.1, 1.2, 1.0, 1.15)});
    const CandleSketch sketch = CandleSketches::mini(doji, QSizeF(100, 100));
    QCOMPARE(sketch.candles[0].body.height(), 0.8);
    QCOMPARE(sketch.candles[0].body.width(), 12.0 + 0.8); // slot 50 × 0.6, capped at 12
    // A missing low counts as 0: the range reaches down to 0.
    Json gap = doji;
    // The low becomes 0 and with it the bottom of the scale, so this candle's wick ends at the
    // lower edge, y = 100. The copy is changed, while doji keeps its low.
    gap[0].erase("low");
    const CandleSketch withGap = CandleSketches::mini(gap, QSizeF(100, 100));
    QCOMPARE(withGap.candles[0].wick.y2(), 100.0);
}

// Checks the larger chart's layout with round numbers. Of the 230 px height, 8 lie above the plot
// and 22 below; of the 450 px width, 50 at the right go to the labels. Six grid lines split the
// 200 px into five steps of 40 px, each worth 0.005 / 5 = 0.001 in price.
void TestMarketDataText::tickSketchGrid()
{
    // EURUSD between 1.08000 and 1.08500.
    const Json series =
        Json::array({candle(1.081, 1.085, 1.080, 1.082), candle(1.082, 1.084, 1.081, 1.0835)});
    const QSizeF size(450, 230); // plot 400 × 200
    const CandleSketch sketch = CandleSketches::tick(series, size);
    QStringList labels;
    QList<double> ys;
    for (const PriceGridLine &line : sketch.grid) {
        labels << line.label;
        ys << line.line.y1();
        // Each grid line ends at the right edge of the plot, and its label starts 3 px further on.
        QCOMPARE(line.line.x2(), 400.0);
        QCOMPARE(line.labelAt.x(), 403.0);
    }
    QCOMPARE(labels,
             QStringList({"1.08500", "1.08400", "1.08300", "1.08200", "1.08100", "1.08000"}));
    QCOMPARE(ys, QList<double>({8, 48, 88, 128, 168, 208}));
    QCOMPARE(sketch.candles.size(), 2);
    QCOMPARE(sketch.candles[1].wick.x1(), 300.0);   // slot 200
    QCOMPARE(sketch.candles[1].body.width(), 14.0); // 130 capped
    QVERIFY(sketch.lastClose);
    // A tolerance is needed because the position comes from a division of price differences:
    // (1.085 - 1.0835) / 0.005 is not exactly 0.3.
    QVERIFY(qAbs(sketch.lastClose->y1() - 68.0) < 1e-6); // y(1.0835): 8 + 0.3 × 200
    QCOMPARE(sketch.lastClose->x2(), 400.0);

    // Many candles: the body keeps at least 1.5.
    const CandleSketch dense = CandleSketches::tick(risingSeries(400), QSizeF(450, 2030));
    // With 400 candles a slot is at most 1 px wide, so a body in proportion to it would fall below
    // the minimum.
    QCOMPARE(dense.candles.first().body.width(), 1.5);
}

// The limits follow from the fixed margins: 8 + 22 px of height and at least 50 px of width for
// the labels. At 30 or 50 the plot has no extent left; one pixel more is enough to draw.
void TestMarketDataText::tickSketchTooSmall_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<bool>("drawn");
    QTest::newRow("height 30") << QSizeF(400, 30) << false;
    QTest::newRow("height 31") << QSizeF(400, 31) << true;
    QTest::newRow("width 50") << QSizeF(50, 300) << false;
    QTest::newRow("width 51") << QSizeF(51, 300) << true;
}

void TestMarketDataText::tickSketchTooSmall()
{
    QFETCH(QSizeF, size);
    QFETCH(bool, drawn);
    const CandleSketch sketch = CandleSketches::tick(risingSeries(3), size);
    QCOMPARE(!sketch.isEmpty(), drawn);
    QCOMPARE(!sketch.grid.isEmpty(), drawn);
}

// The prices differ in their digits before the point, which decides the label width: "1.08500"
// fits the 50 px, while "158.26200" needs a wider column. The plot has to give up that space, so
// that no digit is cut off.
void TestMarketDataText::tickLabelsKeepEveryDigit_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<QString>("top"); // the top label
    QTest::addColumn<bool>("wider");  // more than the least 50 px at the right
    QTest::newRow("EURUSD fits the 50 px") << 1.080 << 1.085 << "1.08500" << false;
    QTest::newRow("USDJPY") << 157.9 << 158.262 << "158.26200" << true;
    QTest::newRow("BTCUSD") << 64000.0 << 65432.1 << "65432.10000" << true;
}

void TestMarketDataText::tickLabelsKeepEveryDigit()
{
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(QString, top);
    QFETCH(bool, wider);
    // One candle goes up and the next back down, and both span exactly low to high, so the top
    // grid label must be the high itself.
    const Json series = Json::array({candle(low, high, low, high), candle(high, high, low, low)});
    const QSize size(708, 300); // the dialog's chart
    const CandleSketch sketch = CandleSketches::tick(series, size);
    QCOMPARE(sketch.grid.size(), 6);
    QCOMPARE(sketch.grid.first().label, top);
    // The widths are measured in the sketch's own font, the one that the labels are laid out for;
    // another font would make the comparison meaningless.
    const QFontMetricsF metrics(sketch.labelFont);
    for (const PriceGridLine &line : sketch.grid) {
        QCOMPARE(line.label.section('.', 1).size(), 5); // the decimals they always had
        QVERIFY2(metrics.horizontalAdvance(line.label) <= sketch.labelWidth,
                 qPrintable(line.label));
        QVERIFY(line.labelAt.x() + sketch.labelWidth <= size.width());
        QCOMPARE(line.labelAt.x(), line.line.x2() + 3); // the plot ends where the labels begin
    }
    // The plot ends further left than the 50 px column would require exactly when the label needs
    // more room.
    QCOMPARE(sketch.grid.first().line.x2() < size.width() - 50, wider);
    QCOMPARE(sketch.candles.last().wick.x1() < sketch.grid.first().line.x2(), true);

    // Painted: the top label's last digit shows, not only its first ones.
    QImage shot(size, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; without the white fill, the dark pixels counted below
    // could be leftovers.
    shot.fill(Qt::white);
    QPainter painter(&shot);
    CandleSketches::paint(painter, sketch);
    // Painting has to be finished before the pixels are read.
    painter.end();
    const PriceGridLine &first = sketch.grid.first();
    // The area of the last digit runs from the label's end back by the width of that one
    // character. labelAt is the top left corner of the text, so the scan goes down from there by
    // one font height.
    const double end = first.labelAt.x() + metrics.horizontalAdvance(first.label);
    const double lastDigit = end - metrics.horizontalAdvance(first.label.right(1));
    int inked = 0;
    for (int x = int(lastDigit); x < int(std::ceil(end)); ++x)
        for (int y = int(first.labelAt.y()); y < int(first.labelAt.y() + metrics.height()); ++y)
            inked += qGray(shot.pixel(x, y)) < 200;
    // More than three dark pixels are required, so that an edge pixel or two spilling over from
    // the neighbouring digit does not pass for the last one.
    QVERIFY2(inked > 3, qPrintable(QStringLiteral("%1 pixels of the last digit").arg(inked)));
}

// The change runs from the first candle's open to the last candle's close. A single candle gives
// 1.0849 - 1.08 = +0.00490. The falling pair gives 1.08 - 1.09 = -0.01000, where a step from one
// close to the next would give -0.00500.
void TestMarketDataText::tickHeader()
{
    const Json none = Json::array();
    QCOMPARE(TickChartDialog::lastPriceText(QStringLiteral("M1"), none), QStringLiteral("--"));
    QCOMPARE(TickChartDialog::changeOf(none), 0.0);
    const Json one = Json::array({candle(1.08, 1.09, 1.07, 1.0849)});
    QCOMPARE(TickChartDialog::lastPriceText(QStringLiteral("H1"), one), QStringLiteral("1.08"));
    QCOMPARE(MarketDataText::signedChange(TickChartDialog::changeOf(one)),
             QStringLiteral("+0.00490"));
    const Json fall =
        Json::array({candle(1.09, 1.09, 1.07, 1.085), candle(1.085, 1.09, 1.07, 1.08)});
    QCOMPARE(MarketDataText::signedChange(TickChartDialog::changeOf(fall)),
             QStringLiteral("-0.01000"));
}

// QTEST_MAIN creates the application object before the tests run, which the font metrics and the
// text painting above depend on. The moc include that follows is needed because the Q_OBJECT class
// is defined in a .cpp file.
QTEST_MAIN(TestMarketDataText)
#include "tst_market_data_text.moc"
