/*
 * Guards the symbol table in two ways: one pass over all rows checks its size, order, unique names
 * and positive numbers, and a set of look-ups checks single rows and the values given for unknown
 * symbols. Both read the same static table, so a change to it may need new expectations in both.
 */
#include "services/trade/zoln_symbols.h"

#include <QSet>
#include <QTest>

class TestZolnSymbols : public QObject {
    Q_OBJECT
private slots:
    void tableShape();
    void lookups_data();
    void lookups();
};

void TestZolnSymbols::tableShape()
{
    const auto &rows = ZolnSymbols::all();
    // Adding or removing a row means changing this count, and the first and last symbols are fixed
    // as well.
    QCOMPARE(rows.size(), size_t(49));
    QCOMPARE(rows.front().symbol, QStringLiteral("EURUSD"));
    QCOMPARE(rows.back().symbol, QStringLiteral("MSFT"));
    const QStringList order{"forex", "metal", "energy", "crypto", "indices", "stock"};
    QSet<QString> symbols;
    // The position in the category order only moves forward. A forex row after the first metal row
    // would push it from 1 to 6, past the end, and fail; a category without rows is just passed
    // over.
    qsizetype block = 0;
    for (const ZolnSymbol &row : rows) {
        QVERIFY2(!symbols.contains(row.symbol), qPrintable(row.symbol));
        symbols.insert(row.symbol);
        QCOMPARE(row.symbol, row.symbol.toUpper());
        while (block < order.size() && order[block] != row.category)
            ++block;
        QVERIFY2(block < order.size(), qPrintable(row.symbol + " out of its category block"));
        QVERIFY(row.basePrice > 0 && row.contractSize > 0);
    }
}

void TestZolnSymbols::lookups_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<bool>("found");
    QTest::addColumn<qint64>("digits");
    QTest::addColumn<double>("basePrice");
    QTest::addColumn<double>("contractSize");
    QTest::newRow("XAUUSD") << "XAUUSD" << true << qint64(2) << 4571.05 << 100.0;
    QTest::newRow("DJ30") << "DJ30" << true << qint64(1) << 52993.8 << 5.0;
    QTest::newRow("NATGAS") << "NATGAS" << true << qint64(4) << 2.7781 << 10000.0;
    QTest::newRow("BTCUSD") << "BTCUSD" << true << qint64(2) << 77154.07 << 1.0;
    QTest::newRow("USDJPY") << "USDJPY" << true << qint64(3) << 158.812 << 100000.0;
    // A miss still gives 5 digits and the price 1.085. The 0.0 is only a filler, as the contract
    // size is compared for found rows alone.
    QTest::newRow("lower case is not found") << "eurusd" << false << qint64(5) << 1.085 << 0.0;
    QTest::newRow("unknown") << "BTC/USDT" << false << qint64(5) << 1.085 << 0.0;
    QTest::newRow("empty") << "" << false << qint64(5) << 1.085 << 0.0;
}

void TestZolnSymbols::lookups()
{
    QFETCH(QString, symbol);
    QFETCH(bool, found);
    QFETCH(qint64, digits);
    QFETCH(double, basePrice);
    QFETCH(double, contractSize);
    const auto row = ZolnSymbols::find(symbol);
    QCOMPARE(row.has_value(), found);
    if (row)
        QCOMPARE(row->contractSize, contractSize);
    QCOMPARE(ZolnSymbols::digits(symbol), digits);
    QCOMPARE(ZolnSymbols::basePrice(symbol), basePrice);
}

QTEST_GUILESS_MAIN(TestZolnSymbols)
#include "tst_zoln_symbols.moc"
