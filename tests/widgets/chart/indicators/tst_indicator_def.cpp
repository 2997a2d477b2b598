// IndicatorDef's map form as the chart state, workspace maps and chart profiles store it.
#include "widgets/chart/indicators/indicator_codes.h"
#include "widgets/chart/indicators/indicator_def.h"

#include <QTest>

// Checks that an indicator definition survives being written to its map form and read back, and
// that odd stored values fall back to defaults instead of failing. Each test with a _data partner
// runs once per row of that table, which supplies the stored input or the constructor arguments
// together with the expected result. The reading rows start from JSON text, so they also cover how
// the parser tells integers from reals. The last test stands alone and checks the lists of
// indicator codes.
class TestIndicatorDef : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void reading_data();
    void reading();
    void label_data();
    void label();
    void codes();
};

// The values of a row must have exactly the column types, hence the u suffix on the colours. The
// rows include a negative period and an unknown code because neither is to be corrected on the
// way.
void TestIndicatorDef::roundTrip_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("period");
    QTest::addColumn<uint>("color");
    QTest::addColumn<bool>("dashed");
    QTest::newRow("default colour") << "MA" << 14 << 0xFF7B68EEu << false;
    QTest::newRow("dashed orange") << "Williams%R" << 21 << 0xFFFFA500u << true;
    QTest::newRow("negative period") << "PSAR" << -3 << 0xFF42A5F5u << false;
    QTest::newRow("unknown code kept") << "Foo" << 0 << 0x00000000u << true;
}

void TestIndicatorDef::roundTrip()
{
    QFETCH(QString, type);
    QFETCH(int, period);
    QFETCH(uint, color);
    QFETCH(bool, dashed);
    const IndicatorDef def(type, period, color, dashed);
    const Json map = def.toMap();
    // Comparing the text fixes the order of the keys and the colour as an unsigned decimal number:
    // 0xFF7B68EE is written as 4286277870. The type is filled in first, so a type with a percent
    // sign and a digit would be taken for a later placeholder.
    QCOMPARE(JsonText::dump(map),
             QStringLiteral(R"({"type":"%1","period":%2,"color":%3,"dashed":%4})")
                 .arg(type)
                 .arg(period)
                 .arg(color)
                 .arg(dashed ? "true" : "false")
                 .toUtf8());
    QVERIFY(IndicatorDef::fromMap(map) == def);
    // The second trip goes through text as well, where the values have to come back from the
    // parser with types that fromMap accepts.
    QVERIFY(IndicatorDef::fromMap(JsonText::parse(JsonText::dump(map))) == def);
}

void TestIndicatorDef::reading_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("period");
    QTest::addColumn<uint>("color");
    QTest::addColumn<bool>("dashed");
    // The colour expected whenever the stored one is missing or not an integer.
    const uint accent = 0xFF7B68EE;
    QTest::newRow("empty object") << QByteArray("{}") << "MA" << 14 << accent << false;
    QTest::newRow("null type") << QByteArray(R"({"type":null,"period":5})") << "MA" << 5 << accent
                               << false;
    QTest::newRow("numeric type as text")
        << QByteArray(R"({"type":5})") << "5" << 14 << accent << false;
    QTest::newRow("period as text")
        << QByteArray(R"({"type":"RSI","period":"9"})") << "RSI" << 14 << accent << false;
    QTest::newRow("20.0 is not an integer")
        << QByteArray(R"({"period":20.0})") << "MA" << 14 << accent << false;
    QTest::newRow("period 0 kept") << QByteArray(R"({"period":0})") << "MA" << 0 << accent << false;
    // The number exceeds the int range, so the largest int is expected, not the low bits as for
    // colours.
    QTest::newRow("huge period saturates")
        << QByteArray(R"({"period":99999999999})") << "MA" << INT_MAX << accent << false;
    QTest::newRow("colour as text")
        << QByteArray(R"({"color":"0xFF00C853"})") << "MA" << 14 << accent << false;
    QTest::newRow("colour real") << QByteArray(R"({"color":4278241363.0})") << "MA" << 14 << accent
                                 << false;
    QTest::newRow("colour integer")
        << QByteArray(R"({"color":4278241363})") << "MA" << 14 << 0xFF00C853u << false;
    // As a 64-bit integer -1 has all bits set, so its low 32 bits are 0xFFFFFFFF.
    QTest::newRow("colour low 32 bits")
        << QByteArray(R"({"color":-1})") << "MA" << 14 << 0xFFFFFFFFu << false;
    // This is 4278241363 + 4294967296, the colour of the integer row plus 2 to the power of 32, so
    // cutting to 32 bits gives the same colour.
    QTest::newRow("colour beyond 32 bits")
        << QByteArray(R"({"color":8573208659})") << "MA" << 14 << 0xFF00C853u << false;
    QTest::newRow("dashed true") << QByteArray(R"({"dashed":true})") << "MA" << 14 << accent
                                 << true;
    QTest::newRow("dashed 1 is not true")
        << QByteArray(R"({"dashed":1})") << "MA" << 14 << accent << false;
    QTest::newRow("dashed text is not true")
        << QByteArray(R"({"dashed":"true"})") << "MA" << 14 << accent << false;
    // A value of the wrong kind as a whole reads like an empty object: every field gets its
    // default.
    QTest::newRow("not an object") << QByteArray(R"([1,2])") << "MA" << 14 << accent << false;
}

void TestIndicatorDef::reading()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, type);
    QFETCH(int, period);
    QFETCH(uint, color);
    QFETCH(bool, dashed);
    // Each field is compared by itself below, so a failure names the field that was read wrongly.
    const IndicatorDef def = IndicatorDef::fromMap(JsonText::parse(stored));
    QCOMPARE(def.type(), type);
    QCOMPARE(def.period(), period);
    QCOMPARE(def.color(), color);
    QCOMPARE(def.dashed(), dashed);
}

void TestIndicatorDef::label_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("period");
    QTest::addColumn<QString>("label");
    QTest::newRow("MA") << "MA" << 14 << "MA(14)";
    QTest::newRow("negative") << "Williams%R" << -2 << "Williams%R(-2)";
    // The label shows the period it was given for every type, without asking whether the indicator
    // uses it.
    QTest::newRow("period ignored by the code") << "MACD" << 14 << "MACD(14)";
}

void TestIndicatorDef::label()
{
    QFETCH(QString, type);
    QFETCH(int, period);
    QFETCH(QString, label);
    QCOMPARE(IndicatorDef(type, period).label(), label);
}

void TestIndicatorDef::codes()
{
    // The total is fixed on purpose to notice a code that is added or lost; change it together
    // with the lists. The cast gives both sides of QCOMPARE the same type.
    QCOMPARE(IndicatorCode::overlays.size() + IndicatorCode::paneCodes.size(), std::size_t(29));
    QVERIFY(IndicatorCode::isOverlay("VP"));
    QVERIFY(IndicatorCode::isPane("Williams%R"));
    QVERIFY(!IndicatorCode::isKnown("ma")); // codes are case-sensitive
    QVERIFY(!IndicatorCode::isKnown("Stoch"));
}

QTEST_GUILESS_MAIN(TestIndicatorDef)
#include "tst_indicator_def.moc"
