// The quote list's merge of one poll, the quote batch and the shown rows.
#include "widgets/market/market_watch_rows.h"

#include <QTest>

namespace {

// Builds a bare catalog entry with nothing but a symbol and a category. Tests that need
// prev_close, a decimals field or a wrongly typed symbol write the object out instead.
Json product(const char *symbol, const char *category = "forex")
{
    return Json{{"symbol", symbol}, {"category", category}};
}

// Both sides go in as JSON numbers. Cases that need a missing side, a text price or a change value
// spell the quote out by hand.
Json quote(double bid, double ask)
{
    return Json{{"bid", bid}, {"ask", ask}};
}

// Leaves the category, the changes and the time at SymbolItem's own defaults; five digits fit the
// EURUSD prices used below.
SymbolItem row(const char *symbol, double bid, double ask, int digits = 5)
{
    SymbolItem item;
    item.symbol = QString::fromLatin1(symbol);
    item.bid = bid;
    item.ask = ask;
    item.digits = digits;
    return item;
}

} // namespace

// QTest::addColumn and QFETCH pass values through the meta-type system, so the two types used as
// test columns have to be declared to it.
Q_DECLARE_METATYPE(Json)
Q_DECLARE_METATYPE(QList<SymbolItem>)

class TstMarketWatchRows : public QObject {
    Q_OBJECT
private slots:
    void merge_data();
    void merge();
    void firstPollMatchesFallbackByCase();
    void newRowsSeedFromPrevCloseAndDecimals();
    void decimalsStopAtTheTextsRange_data();
    void decimalsStopAtTheTextsRange();
    void batch_data();
    void batch();
    void categories_data();
    void categories();
    void shownRowsFilterAndSort();
    void formatting();
};

// All rows start from the same EURUSD row of 1.1 / 1.1001 built in merge(), so an expected 1.1 and
// 1.1001 means that the old prices stayed. An empty product array stands for a poll that updates
// the rows in place: it does not empty the list.
void TstMarketWatchRows::merge_data()
{
    QTest::addColumn<Json>("products");
    QTest::addColumn<Json>("prices");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<double>("bid"); // EURUSD afterwards
    QTest::addColumn<double>("ask");
    QTest::addColumn<int>("bidMove"); // 0 none
    QTest::addColumn<int>("skipped");

    const Json eur = Json::array({product("EURUSD")});
    QTest::newRow("bid rises") << eur << Json{{"EURUSD", quote(1.1001, 1.1002)}} << true << 1.1001
                               << 1.1002 << 1 << 0;
    QTest::newRow("bid falls, in place") << Json::array() << Json{{"EURUSD", quote(1.0999, 1.1001)}}
                                         << true << 1.0999 << 1.1001 << -1 << 0;
    // A step of 1e-9 is treated as noise: no change is reported and the row keeps 1.1. QCOMPARE
    // compares doubles to about twelve significant digits, so it would notice if 1.100000001 had
    // been taken over.
    QTest::newRow("move of exactly 1e-9 is none")
        << eur << Json{{"EURUSD", quote(1.1000 + 1e-9, 1.1001)}} << false << 1.1 << 1.1001 << 0
        << 0;
    // Together with the row above this brackets the threshold: 2e-9 is stored, reported as a
    // change and counted as an upward move.
    QTest::newRow("move just above 1e-9") << eur << Json{{"EURUSD", quote(1.1000 + 2e-9, 1.1001)}}
                                          << true << 1.1000 + 2e-9 << 1.1001 << 1 << 0;
    // A new change value with equal prices does not set the changed flag, which follows the bid
    // and the ask here.
    QTest::newRow("only the change differs")
        << eur << Json{{"EURUSD", {{"bid", 1.1}, {"ask", 1.1001}, {"change", 0.5}}}} << false << 1.1
        << 1.1001 << 0 << 0;
    // prev_close seeds new rows, so 1.05 must not replace the 1.1 that a known row already shows
    // when the poll brings no quote for it.
    QTest::newRow("symbol missing from the map keeps its prices")
        << Json::array({Json{{"symbol", "EURUSD"}, {"prev_close", 1.05}}}) << Json::object()
        << false << 1.1 << 1.1001 << 0 << 0;
    QTest::newRow("failed map, in place")
        << Json::array() << Json::object() << false << 1.1 << 1.1001 << 0 << 0;
    // A quote is taken whole or not at all: the bid is text, so the valid ask of 1.3 is refused
    // along with it and the symbol counts as one skip.
    QTest::newRow("malformed quote is skipped, row kept")
        << eur << Json{{"EURUSD", {{"bid", "1.2"}, {"ask", 1.3}}}} << false << 1.1 << 1.1001 << 0
        << 1;
    QTest::newRow("quote that is no object")
        << Json::array() << Json{{"EURUSD", 5}} << false << 1.1 << 1.1001 << 0 << 1;
    // The numeric symbol costs one skip and does not end the loop; EURUSD behind it still moves to
    // 1.2 / 1.3.
    QTest::newRow("malformed product skipped, the others go on")
        << Json::array({Json{{"symbol", 12}}, product("EURUSD")})
        << Json{{"EURUSD", quote(1.2, 1.3)}} << true << 1.2 << 1.3 << 1 << 1;
    // A spread of ask -1e308 against bid 1e308 read "-inf".
    QTest::newRow("absurd bid is malformed")
        << eur << Json{{"EURUSD", quote(1.7e308, 1.1002)}} << false << 1.1 << 1.1001 << 0 << 1;
    QTest::newRow("negative ask is malformed")
        << eur << Json{{"EURUSD", quote(1.1001, -1.7e308)}} << false << 1.1 << 1.1001 << 0 << 1;
    // The bid and ask are fine here, yet one value out of range refuses the whole quote, so
    // neither 1.2 nor 1.3 arrives.
    QTest::newRow("absurd change is malformed")
        << eur << Json{{"EURUSD", {{"bid", 1.2}, {"ask", 1.3}, {"change", -1e300}}}} << false << 1.1
        << 1.1001 << 0 << 1;
    // Skipping a product does not remove its existing row, but the row gets no update either: the
    // good quote for EURUSD is left unused and a single skip is counted.
    QTest::newRow("absurd previous close skips the product")
        << Json::array({Json{{"symbol", "EURUSD"}, {"prev_close", 1e300}}})
        << Json{{"EURUSD", quote(1.2, 1.3)}} << false << 1.1 << 1.1001 << 0 << 1;
    // A missing side differs from a malformed one. The bid goes to 1.2 and the ask stays at
    // 1.1001, even though the bid then lies above it.
    QTest::newRow("quote without ask keeps the ask")
        << eur << Json{{"EURUSD", {{"bid", 1.2}}}} << true << 1.2 << 1.1001 << 1 << 0;
}

void TstMarketWatchRows::merge()
{
    QFETCH(Json, products);
    QFETCH(Json, prices);
    QFETCH(bool, changed);
    QFETCH(double, bid);
    QFETCH(double, ask);
    QFETCH(int, bidMove);
    QFETCH(int, skipped);

    const QList<SymbolItem> rows{row("EURUSD", 1.1, 1.1001)};
    const QuoteMerge merge = mergeQuotes(rows, products, prices);
    QCOMPARE(merge.changed, changed);
    // A failed QCOMPARE leaves the function, so the index 0 below is reached with exactly one row
    // present.
    QCOMPARE(merge.rows.size(), 1);
    QCOMPARE(merge.rows[0].bid, bid);
    QCOMPARE(merge.rows[0].ask, ask);
    // Symbols that did not move may be absent from the map, and the default of 0 makes that equal
    // to "none" in the table.
    QCOMPARE(merge.bidMoves.value(QStringLiteral("EURUSD"), 0), bidMove);
    // The moved flag has to agree with the map in both directions: a fall of -1 sets it just as a
    // rise does.
    QCOMPARE(merge.moved, bidMove != 0);
    QCOMPARE(merge.skipped.size(), skipped);
}

// The product list decides which rows exist and in what order, while a fallback row that matches a
// product apart from case is carried over. "eurusd" therefore finds the fallback EURUSD and its
// five digits, and its new bid of 1.2 counts as a rise against the fallback bid.
void TstMarketWatchRows::firstPollMatchesFallbackByCase()
{
    const Json products = Json::array({product("eurusd"), product("CADJPY")});
    const Json prices = {{"EURUSD", {{"bid", 1.2}, {"ask", 1.3}, {"updated_at", "12:00"}}},
                         {"CADJPY", quote(100, 101)}};
    const QuoteMerge merge = mergeQuotes(SymbolItem::fallback(), products, prices);
    QVERIFY(merge.changed);
    QCOMPARE(merge.rows.size(), 2); // fallback symbols without a product are gone
    QCOMPARE(merge.rows[0].symbol, QStringLiteral("EURUSD")); // the row keeps its spelling
    QCOMPARE(merge.rows[0].digits, 5);
    QCOMPARE(merge.rows[0].updatedAt, QStringLiteral("12:00"));
    QCOMPARE(merge.bidMoves.value(QStringLiteral("EURUSD")), 1);
    QCOMPARE(merge.rows[1].symbol, QStringLiteral("CADJPY"));
    QVERIFY(!merge.bidMoves.contains(QStringLiteral("CADJPY"))); // a new row does not flash
}

// Without a quote a new row takes its bid from prev_close (7.5) and leaves the ask at 0. The
// second product has no symbol and is known by its name; it gives no decimals and ends up with one
// digit. The entry with an empty symbol yields no row.
void TstMarketWatchRows::newRowsSeedFromPrevCloseAndDecimals()
{
    const Json products =
        Json::array({Json{{"symbol", "AAA"}, {"decimal_places", 3.0}, {"prev_close", 7.5}},
                     Json{{"name", "BTCUSD"}, {"category", "crypto"}}, Json{{"symbol", ""}}});
    const QuoteMerge merge = mergeQuotes({}, products, Json::object());
    QCOMPARE(merge.rows.size(), 2);
    QCOMPARE(merge.rows[0].digits, 3);
    QCOMPARE(merge.rows[0].bid, 7.5);
    QCOMPARE(merge.rows[0].ask, 0.0);
    QCOMPARE(merge.rows[1].symbol, QStringLiteral("BTCUSD"));
    QCOMPARE(merge.rows[1].digits, 1);
    QVERIFY(merge.skipped.isEmpty()); // an empty symbol is skipped without a word
}

// Digits are held between 0 and 20. Converting a double such as 1e30 to int is undefined in C++,
// so the limit has to be applied before the conversion.
void TstMarketWatchRows::decimalsStopAtTheTextsRange_data()
{
    QTest::addColumn<Json>("entry");
    QTest::addColumn<int>("digits");
    QTest::newRow("fraction dropped") << Json{{"digits", 2.7}} << 2;
    QTest::newRow("digits 1e30") << Json{{"digits", 1e30}} << 20;
    QTest::newRow("decimal_places -1e30") << Json{{"decimal_places", -1e30}} << 0;
    QTest::newRow("largest double") << Json{{"decimal_places", 1.7976931348623157e308}} << 20;
    // This is the largest unsigned 64-bit number. Read as a signed one it would be -1 and end at 0
    // digits, whereas 20 is expected.
    QTest::newRow("beyond 64 bits") << Json{{"digits", 18446744073709551615ULL}} << 20;
}

void TstMarketWatchRows::decimalsStopAtTheTextsRange()
{
    QFETCH(Json, entry);
    QFETCH(int, digits);
    // The table rows carry just the decimals field; without a symbol the product would be dropped
    // and no row would be left to check. QFETCH made a local copy, so the table itself is not
    // altered.
    entry["symbol"] = "AAA";
    const QuoteMerge merge = mergeQuotes({}, Json::array({entry}), Json::object());
    QCOMPARE(merge.rows.size(), 1);
    QCOMPARE(merge.rows[0].digits, digits);
}

void TstMarketWatchRows::batch_data()
{
    QTest::addColumn<QList<SymbolItem>>("rows");
    QTest::addColumn<QStringList>("bidKeys");
    QTest::addColumn<QStringList>("askKeys");
    QTest::newRow("upper-case keys") << QList<SymbolItem>{row("eurUsd", 1.1, 1.2)}
                                     << QStringList{"EURUSD"} << QStringList{"EURUSD"};
    // The two sides are judged separately: A has no bid and goes into the asks alone, B the other
    // way round, and C appears in neither map.
    QTest::newRow("zero prices left out")
        << QList<SymbolItem>{row("A", 0, 2), row("B", 1, 0), row("C", 0, 0)} << QStringList{"B"}
        << QStringList{"A"};
    QTest::newRow("no bid above 0")
        << QList<SymbolItem>{row("A", 0, 2)} << QStringList{} << QStringList{"A"};
}

void TstMarketWatchRows::batch()
{
    QFETCH(QList<SymbolItem>, rows);
    QFETCH(QStringList, bidKeys);
    QFETCH(QStringList, askKeys);
    const auto [bids, asks] = quoteBatch(rows);
    // The check covers the keys, not the prices. No expected list holds more than one key, so the
    // order in which keys() returns them plays no part.
    QCOMPARE(bids.keys(), bidKeys);
    QCOMPARE(asks.keys(), askKeys);
}

// Case is ignored, and an unknown word such as "bonds" falls back to forex just as a missing one
// does. The missing column is needed because a QString alone cannot tell "no value" from an empty
// text. The enum travels as int, which needs no meta-type declaration.
void TstMarketWatchRows::categories_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("missing");
    QTest::addColumn<int>("category");
    QTest::newRow("missing") << QString() << true << int(SymbolCategory::forex);
    QTest::newRow("METAL") << "METAL" << false << int(SymbolCategory::commodities);
    QTest::newRow("Energy") << "Energy" << false << int(SymbolCategory::commodities);
    QTest::newRow("商品") << QStringLiteral("商品") << false << int(SymbolCategory::commodities);
    QTest::newRow("股指") << QStringLiteral("股指") << false << int(SymbolCategory::indices);
    QTest::newRow("Crypto") << "Crypto" << false << int(SymbolCategory::crypto);
    QTest::newRow("stocks") << "stocks" << false << int(SymbolCategory::stocks);
    // The service's own word, as its symbol table writes it.
    QTest::newRow("stock") << "stock" << false << int(SymbolCategory::stocks);
    QTest::newRow("Stock") << "Stock" << false << int(SymbolCategory::stocks);
    QTest::newRow("bonds") << "bonds" << false << int(SymbolCategory::forex);
}

void TstMarketWatchRows::categories()
{
    QFETCH(QString, text);
    QFETCH(bool, missing);
    QFETCH(int, category);
    QCOMPARE(int(parseCategory(missing ? std::nullopt : std::optional(text))), category);
}

void TstMarketWatchRows::shownRowsFilterAndSort()
{
    QList<SymbolItem> rows{row("EURUSD", 1.1, 1.2), row("usdjpy", 150, 151, 3),
                           row("XAUUSD", 2000, 2001, 2), row("GBPUSD", 1.3, 1.4)};
    rows[2].category = SymbolCategory::commodities;
    RowFilter filter;
    filter.search = QStringLiteral("USD");
    filter.hidden = {QStringLiteral("GBPUSD")};
    // The search ignores case, so all four symbols contain USD, and hiding GBPUSD leaves three.
    QCOMPARE(shownRows(rows, filter).size(), 3);
    filter.tab = 4; // commodities
    QCOMPARE(shownRows(rows, filter).value(0).symbol, QStringLiteral("XAUUSD"));
    // Tab 0 narrows the list to the favourites: three rows pass the search and the hidden list,
    // but one of them is a favourite.
    filter.tab = 0;
    filter.favorites = {QStringLiteral("usdjpy")};
    QCOMPARE(shownRows(rows, filter).size(), 1);

    // Clears the search, the hidden list, the favourites and the tab, so that the checks below see
    // sorting alone.
    filter = {};
    filter.sortKey = QStringLiteral("bid");
    filter.sortAsc = false;
    // value(0) returns a default item for an empty list, so a filter that drops too much shows up
    // as a failed comparison instead of a read past the end.
    QCOMPARE(shownRows(rows, filter).value(0).symbol, QStringLiteral("XAUUSD"));
    filter.sortKey = QStringLiteral("name");
    filter.sortAsc = true; // code-unit order: upper case before lower case
    QCOMPARE(shownRows(rows, filter).last().symbol, QStringLiteral("usdjpy"));
    filter.sortKey.reset(); // product order
    QCOMPARE(shownRows(rows, filter).value(1).symbol, QStringLiteral("usdjpy"));
}

// Price texts use the row's digits: 1.08534 - 1.08521 gives 0.00013 at five. Changes carry a sign,
// and zero gets a plus.
void TstMarketWatchRows::formatting()
{
    SymbolItem item = row("EURUSD", 1.08521, 1.08534);
    item.change = -0.0012;
    item.changePct = 0;
    QCOMPARE(item.bidStr(), QStringLiteral("1.08521"));
    QCOMPARE(item.spreadStr(), QStringLiteral("0.00013"));
    QCOMPARE(item.changeStr(), QStringLiteral("-0.00120"));
    QCOMPARE(item.changePctStr(), QStringLiteral("+0.00%"));
    item.ask = 0; // no ask yet: no spread against it
    QCOMPARE(item.spreadStr(), QStringLiteral("-"));
    item.ask = 1.08534;
    // Digits set directly on the item do not pass through mergeQuotes, so the text functions need
    // their own limit; the fraction stops at 20 places.
    item.digits = 40; // out of what a fixed-point text takes
    QCOMPARE(item.bidStr().section('.', 1).size(), 20);
}

// The rows and their texts need no window system, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TstMarketWatchRows)
#include "tst_market_watch_rows.moc"
