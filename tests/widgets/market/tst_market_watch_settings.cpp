// mw_state.json: round trip, damaged and partial files, and the column width rules.
#include "widgets/market/market_watch_settings.h"

#include "test_env.h"

#include <QFile>
#include <QTest>

// Exercises settings storage and column arithmetic side by side. The storage tests work in a
// temporary data folder: they save or plant mw_state.json there and read it back through
// MarketWatchSettings::load, which judges values one by one and keeps the default for those it
// refuses. The layout tests touch no file and feed plain numbers to the market_watch functions.
// The flex shares tie the two together: they are stored per column, shifted between neighbours by
// a drag, and turned into pixels by columnWidths.
class TstMarketWatchSettings : public QObject {
    Q_OBJECT
private slots:
    void roundTrip();
    void storedFile_data();
    void storedFile();
    void damagedFileIsKeptAside();
    void resizeFlexPair_data();
    void resizeFlexPair();
    void dragUnits();
    void columnWidths();
    void figureColumnsTakeTheirRoomFromTheSymbols();
};

void TstMarketWatchSettings::roundTrip()
{
    TempAppData appData;
    MarketWatchSettings settings;
    settings.showChange = true;
    settings.showSpread = true;
    settings.sortKey = QStringLiteral("change_pct");
    settings.sortAsc = false;
    settings.colFlex.insert(QStringLiteral("bid"), 7);
    // Checked before save(), so that a path outside the temporary folder ends the test before
    // anything is written there.
    QCOMPARE(MarketWatchSettings::filePath(), appData.zolnFile("mw_state.json"));
    QVERIFY(settings.save());
    const QByteArray text = readFile(appData.zolnFile("mw_state.json"));
    // Pins the order of the keys and shows that a column without a set share, such as name, is
    // written with its default of 2.
    QVERIFY(text.startsWith("{\"showChange\":true,\"showGrid\":false,\"showTimeColumn\":false,"
                            "\"showSpread\":true,\"sortKey\":\"change_pct\",\"sortAsc\":false,"
                            "\"colFlex\":{\"name\":2,\"bid\":7,"));
    MarketWatchSettings loaded = MarketWatchSettings::load();
    // Comparing the dumped texts covers whatever toJson writes, including fields this test never
    // set.
    QCOMPARE(JsonText::dump(loaded.toJson()), JsonText::dump(settings.toJson()));
}

void TstMarketWatchSettings::storedFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("sortKey"); // "" none
    QTest::addColumn<int>("nameFlex");
    QTest::addColumn<bool>("showGrid");
    QTest::newRow("missing keys keep defaults") << QByteArray("{}") << "" << 2 << false;
    // A refused value does not spoil its neighbours: the sort key is dropped while showGrid from
    // the same file is taken.
    QTest::newRow("spread is no sort key")
        << QByteArray(R"({"sortKey":"spread","showGrid":true})") << "" << 2 << true;
    QTest::newRow("wrong types ignored")
        << QByteArray(R"({"showGrid":"yes","sortKey":null,"colFlex":{"name":"3"}})") << "" << 2
        << false;
    QTest::newRow("flex 0 and 13 ignored")
        << QByteArray(R"({"colFlex":{"name":0,"bid":13}})") << "" << 2 << false;
    // The fraction is cut off, not rounded; 4.7 would otherwise become 5.
    QTest::newRow("flex 4.7 becomes 4")
        << QByteArray(R"({"sortKey":"time","colFlex":{"name":4.7}})") << "time" << 4 << false;
    QTest::newRow("colFlex not an object")
        << QByteArray(R"({"colFlex":[1,2]})") << "" << 2 << false;
}

void TstMarketWatchSettings::storedFile()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, sortKey);
    QFETCH(int, nameFlex);
    QFETCH(bool, showGrid);
    TempAppData appData;
    writeFile(appData.zolnFile("mw_state.json"), text);
    const MarketWatchSettings loaded = MarketWatchSettings::load();
    QCOMPARE(loaded.sortKey.value_or(QString()), sortKey);
    QCOMPARE(loaded.flexOf(QStringLiteral("name")), nameFlex);
    // Expected in all rows, which is how the out-of-range 13 for bid is shown to be ignored.
    QCOMPARE(loaded.flexOf(QStringLiteral("bid")), 2);
    QCOMPARE(loaded.showGrid, showGrid);
}

// Text that does not parse and valid JSON that is no object are treated alike: load() returns the
// defaults and moves the file to ".bad" with its bytes unchanged.
void TstMarketWatchSettings::damagedFileIsKeptAside()
{
    for (const QByteArray &text : {QByteArray("{not json"), QByteArray("[1,2]")}) {
        // A new folder per text, so the ".bad" file of the first pass cannot stand in for that of
        // the second.
        TempAppData appData;
        const QString path = appData.zolnFile("mw_state.json");
        writeFile(path, text);
        QCOMPARE(MarketWatchSettings::load(), MarketWatchSettings());
        QCOMPARE(readFile(path + ".bad"), text);
        QVERIFY(!QFile::exists(path));
    }
}

// Each side is limited on its own, so the sum may change: 12 and 3 moved by 2 would be 14 and 1,
// and the left is cut to 12. With 2 and 5 moved by -3 the left stops at 1 while the right still
// gains the full 3.
void TstMarketWatchSettings::resizeFlexPair_data()
{
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("units");
    QTest::addColumn<int>("newLeft");
    QTest::addColumn<int>("newRight");
    QTest::newRow("one unit right") << 2 << 2 << 1 << 3 << 1;
    QTest::newRow("left at 12 still narrows right") << 12 << 3 << 2 << 12 << 1;
    QTest::newRow("left stops at 1") << 2 << 5 << -3 << 1 << 8;
}

void TstMarketWatchSettings::resizeFlexPair()
{
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(int, units);
    QFETCH(int, newLeft);
    QFETCH(int, newRight);
    QCOMPARE(market_watch::resizeFlexPair(left, right, units), std::make_pair(newLeft, newRight));
}

// One unit is 18 px, and what is left over is carried on: 17 gives nothing, 1 more completes a
// unit, and -20 yields -1 with -2 remaining.
void TstMarketWatchSettings::dragUnits()
{
    market_watch::ColumnDrag drag;
    QCOMPARE(drag.update(17), 0);
    QCOMPARE(drag.update(1), 1);
    QCOMPARE(drag.update(-20), -1);
    QCOMPARE(drag.remainder, -2);
}

void TstMarketWatchSettings::columnWidths()
{
    MarketWatchSettings settings;
    settings.colFlex.insert(QStringLiteral("name"), 4);
    // 16 of the 216 px are not shared out. The other 200 are split 4 : 2 : 2.
    QCOMPARE(market_watch::columnWidths(settings, 216), (QList<double>{100, 50, 50}));
    settings.showChange = true;
    QCOMPARE(market_watch::columnWidths(settings, 0).size(), 5);
    // The shared width does not fall below 40 px even at width 0. The two change columns bring the
    // shares to 4 + 2 + 2 + 2 + 2 = 12.
    QCOMPARE(market_watch::columnWidths(settings, 0).first(), 40.0 * 4 / 12);
}

void TstMarketWatchSettings::figureColumnsTakeTheirRoomFromTheSymbols()
{
    MarketWatchSettings settings;
    // 216 px: shares of 200 / 3 each. The bid needs more than its share, the ask less.
    const QList<double> widths = market_watch::columnWidths(settings, 216, {30, 100, 20});
    // The bid gets the 100 it needs and the ask keeps its share of 66.7, which leaves 33.3 for the
    // symbols, still above their least width of 30.
    QCOMPARE(widths[1], 100.0);
    QCOMPARE(widths[2], 200.0 / 3);
    QCOMPARE(widths[0] + widths[1] + widths[2], 200.0); // the symbols gave way
    // The symbols give way no further than their own least width: the columns pass the width.
    const QList<double> wide = market_watch::columnWidths(settings, 216, {50, 150, 150});
    // The least widths add up to 350 against 200 available, and all three are honoured.
    QCOMPARE(wide, (QList<double>{50, 150, 150}));
}

QTEST_GUILESS_MAIN(TstMarketWatchSettings)
#include "tst_market_watch_settings.moc"
