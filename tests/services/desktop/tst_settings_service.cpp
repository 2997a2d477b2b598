/*
 * Checks how settings are loaded, read through typed getters and written back. Each test puts raw
 * JSON into a temporary settings.json, calls load() and then asks the getters, since the store is
 * filled by load() and not by its constructor. The rules at stake are that damaged files are kept
 * aside as ".bad", that null counts as absent, and that a write leaves members it does not concern
 * as they were. Written files are compared byte by byte, so member order matters too.
 */
#include "base/json_file.h"
#include "services/desktop/settings_service.h"
#include "test_env.h"

#include <QFile>
#include <QTest>

class TestSettingsService : public QObject {
    Q_OBJECT
private slots:
    void load_data();
    void load();
    void getTreatsNullAsAbsent();
    void closeAction_data();
    void closeAction();
    void windowBounds();
    void lots_data();
    void lots();
    void lotsWriteKeepsOtherMember();
    void unknownKeysSurviveSave();
    void fallsBackToWorkingDirectory();
};

void TestSettingsService::load_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("keptAside");
    QTest::newRow("no file") << QByteArray() << QByteArray("{}") << false;
    // "z" stays ahead of "a" and 2.0 does not become 2. Otherwise a load followed by a save would
    // rewrite parts of the file nobody had changed.
    QTest::newRow("object keeps member order") << QByteArray(R"({"z":1,"a":{"b":2.0}})")
                                               << QByteArray(R"({"z":1,"a":{"b":2.0}})") << false;
    QTest::newRow("null is empty, not damaged") << QByteArray("null") << QByteArray("{}") << false;
    QTest::newRow("array is damaged") << QByteArray("[1,2]") << QByteArray("{}") << true;
    QTest::newRow("invalid JSON is damaged") << QByteArray("{\"a\":") << QByteArray("{}") << true;
    // The brackets balance and 200000 bytes are far below the size cap, so it is the depth of
    // nesting that makes this damaged.
    QTest::newRow("200 KB of nesting is damaged")
        << QByteArray(R"({"a":)") + QByteArray(100000, '[') + QByteArray(100000, ']') + "}"
        << QByteArray("{}") << true;
    // No real store comes near the cap; a larger file is not read at all.
    const auto padded = [](qint64 size) {
        // The head has 8 bytes and the closing quote and brace 2, so the result is exactly the
        // size asked for: 20 gives 10 filler letters. The exact length lets the next rows test the
        // cap itself and one byte above it.
        const QByteArray head = R"({"pad":")";
        return head + QByteArray(size - head.size() - 2, 'x') + "\"}";
    };
    const QByteArray atCap = padded(JsonFile::maxStoreBytes);
    QTest::newRow("an object of 32 MB loads") << atCap << atCap << false;
    QTest::newRow("a valid object past 32 MB is damaged")
        << padded(JsonFile::maxStoreBytes + 1) << QByteArray("{}") << true;
}

void TestSettingsService::load()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, expected);
    QFETCH(bool, keptAside);
    TempAppData appData;
    const QString path = appData.zolnFile("settings.json");
    if (!content.isEmpty())
        writeFile(path, content);

    SettingsService store;
    QCOMPARE(store.filePath(), path);
    QCOMPARE(QByteArray::fromStdString(store.load().dump()), expected);
    // Checked for the good rows as well: an intact file must not be set aside.
    QCOMPARE(QFile::exists(path + ".bad"), keptAside);
    if (keptAside) {
        QCOMPARE(readFile(path + ".bad"), content);
        // Saves straight after a damaged load, when the map is empty and settings.json is written
        // anew. This is the moment when the user's old content could be lost.
        QVERIFY(store.save(store.map()));
        QCOMPARE(readFile(path + ".bad"), content); // the next save does not destroy it
    }
}

void TestSettingsService::getTreatsNullAsAbsent()
{
    TempAppData appData;
    writeFile(appData.zolnFile("settings.json"), R"({"co_daily_max":null,"co_confirm":false})");
    SettingsService store;
    store.load();
    // The null gives way to the default 5, while the stored false below wins over its default
    // true. Only null and missing count as absent, not every value that tests as false.
    QCOMPARE(store.get("co_daily_max", 5).get<int>(), 5);
    QCOMPARE(store.get("co_confirm", true).get<bool>(), false);
    // With no default given, a missing key yields a JSON null and no exception.
    QVERIFY(store.get("missing").is_null());
}

void TestSettingsService::closeAction_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");
    QTest::newRow("absent") << QByteArray("{}") << "exit";
    QTest::newRow("minimize") << QByteArray(R"({"close_action":"minimize"})") << "minimize";
    // The match is exact: anything but the text "minimize", whether in another case or of another
    // type, falls back to "exit".
    QTest::newRow("other letter case") << QByteArray(R"({"close_action":"MINIMIZE"})") << "exit";
    QTest::newRow("not text") << QByteArray(R"({"close_action":1})") << "exit";
}

void TestSettingsService::closeAction()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    TempAppData appData;
    writeFile(appData.zolnFile("settings.json"), content);
    SettingsService store;
    store.load();
    QCOMPARE(store.closeAction(), expected);
}

void TestSettingsService::windowBounds()
{
    TempAppData appData;
    writeFile(appData.zolnFile("settings.json"),
              R"({"win_x":10,"win_y":20.5,"win_w":null,"win_maximized":"true","win_h":"800"})");
    SettingsService store;
    store.load();
    QCOMPARE(store.winX().value(), 10.0);
    QCOMPARE(store.winY().value(), 20.5);
    QVERIFY(!store.winWidth().has_value());
    QVERIFY(!store.winMaximized()); // only the boolean true counts
    // A value of the wrong type is reported when it is read, not by load(). The text "800" is not
    // converted to a number, whereas the null width above simply counts as absent.
    QVERIFY_THROWS_EXCEPTION(SettingsTypeError, store.winHeight());
}

void TestSettingsService::lots_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QString>("symbol");
    // An invalid QVariant stands for "no value", which keeps it apart from a real 0.
    QTest::addColumn<QVariant>("defaultLots"); // invalid: none
    QTest::addColumn<QVariant>("maxHoldings");
    QTest::newRow("object, lower-case lookup")
        << QByteArray(R"({"EURUSD":{"defaultLots":0.5,"maxHoldingsLots":3}})") << "eurusd"
        << QVariant(0.5) << QVariant(3.0);
    // An entry may be a plain number instead of an object; 0.3 is then both the default lots and
    // the maximum holdings.
    QTest::newRow("bare number serves both")
        << QByteArray(R"({"XAUUSD":0.3})") << "XAUUSD" << QVariant(0.3) << QVariant(0.3);
    // The first value is none because "1" is text, the second because the member is missing.
    // Neither case throws, unlike the window bounds.
    QTest::newRow("member of wrong type")
        << QByteArray(R"({"XAUUSD":{"defaultLots":"1"}})") << "XAUUSD" << QVariant() << QVariant();
    QTest::newRow("table not an object")
        << QByteArray("[1]") << "EURUSD" << QVariant() << QVariant();
    QTest::newRow("symbol absent") << QByteArray("{}") << "EURUSD" << QVariant() << QVariant();
}

void TestSettingsService::lots()
{
    QFETCH(QByteArray, table);
    QFETCH(QString, symbol);
    QFETCH(QVariant, defaultLots);
    QFETCH(QVariant, maxHoldings);
    TempAppData appData;
    writeFile(appData.zolnFile("settings.json"), "{\"symbolLotSettings\":" + table + "}");
    SettingsService store;
    store.load();
    // Turns an empty optional into an invalid QVariant, so both cases can be compared with the
    // table's columns.
    const auto toVariant = [](std::optional<double> v) { return v ? QVariant(*v) : QVariant(); };
    QCOMPARE(toVariant(store.getDefaultLotsFor(symbol)), defaultLots);
    QCOMPARE(toVariant(store.getMaxHoldingsFor(symbol)), maxHoldings);
}

void TestSettingsService::lotsWriteKeepsOtherMember()
{
    TempAppData appData;
    writeFile(appData.zolnFile("settings.json"),
              R"({"symbolLotSettings":{"EURUSD":{"maxHoldingsLots":4},"XAUUSD":0.3}})");
    SettingsService store;
    store.load();
    // The lower-case symbol has to update the existing EURUSD entry. A second entry named "eurusd"
    // would leave the maximum of 4 behind in the old one.
    QVERIFY(store.setDefaultLotsFor("eurusd", 0.5));
    QVERIFY(store.setMaxHoldingsFor("XAUUSD", 2));

    // A second store reads the file again, which proves that the setters wrote to disk themselves;
    // nothing here calls save().
    SettingsService reread;
    reread.load();
    QCOMPARE(reread.getDefaultLotsFor("EURUSD").value(), 0.5);
    QCOMPARE(reread.getMaxHoldingsFor("EURUSD").value(), 4.0);
    QCOMPARE(reread.getMaxHoldingsFor("XAUUSD").value(), 2.0);
    // Setting the maximum turned 0.3 into an object holding only that member. The old number is
    // not carried over as the default lots.
    QVERIFY(!reread.getDefaultLotsFor("XAUUSD").has_value()); // the bare number was replaced
}

void TestSettingsService::unknownKeysSurviveSave()
{
    TempAppData appData;
    const QString path = appData.zolnFile("settings.json");
    writeFile(path, R"({"someday_key":[1,2],"user_timezone":"Europe/London"})");
    SettingsService store;
    store.load();
    QVERIFY(store.updateMany({{"close_action", "minimize"}}));
    // The keys this test did not touch keep their values and places, and the new one is added at
    // the end.
    QCOMPARE(readFile(path),
             R"({"someday_key":[1,2],"user_timezone":"Europe/London","close_action":"minimize"})");
}

void TestSettingsService::fallsBackToWorkingDirectory()
{
    TempWorkingDir cwd;
    SettingsService store;
    // Saves without a load() before it, so the file holds just the member passed in.
    QVERIFY(store.save({{"candleUpRed", true}}));
    QCOMPARE(readFile(cwd.file("ZOLN/settings.json")), R"({"candleUpRed":true})");
}

QTEST_GUILESS_MAIN(TestSettingsService)
#include "tst_settings_service.moc"
