// The conditional-order record: its stored form both ways, its one-line label, and the pure rules
// that decide a daily time and a moving-average cross.
#include "base/json_fields.h"
#include "services/automation/conditional_order.h"
#include "services/automation/trigger_engine.h"

#include <QFloat16> // QCOMPARE of a Json weighs qfloat16 overloads
#include <QTest>

using Opt = std::optional<double>;
// The data tables below pass these types through QVariant, and QTest::addColumn refuses to compile
// for a type that has no meta type declaration. A new column type needs its line here, ahead of
// the data methods that use it.
Q_DECLARE_METATYPE(ConditionalOrder)
Q_DECLARE_METATYPE(Opt)
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestConditionalOrder : public QObject {
    Q_OBJECT
private slots:
    void label_data();
    void label();
    void storedFormKeepsEveryKeyInOrder();
    void storedFormRoundTrips();
    void readingFillsDefaults_data();
    void readingFillsDefaults();
    void damagedNumbersAreRefused_data();
    void damagedNumbersAreRefused();
    void assignIdOnlyOnce();

    void dailyTimeEdge_data();
    void dailyTimeEdge();
    void maCrossEdge_data();
    void maCrossEdge();
    void movingAverage();
};

namespace {

// The kind is left at the record's default, which has to be the price trigger. The label rows and
// the stored form below both rest on that.
ConditionalOrder priceOrder(const QString &symbol, double target, const QString &direction,
                            const QString &side)
{
    ConditionalOrder order;
    order.id = QStringLiteral("p1");
    order.symbol = symbol;
    order.target = target;
    order.direction = direction;
    order.side = side;
    return order;
}

// Target and direction keep their defaults, since an average trigger's label does not show them.
// The side is "sell" so that the label has to take it from the record and not from the default
// "buy".
ConditionalOrder averageOrder(int fast, int slow, const QString &cross)
{
    ConditionalOrder order;
    order.id = QStringLiteral("m1");
    order.kind = TriggerKind::indicatorCross;
    order.symbol = QStringLiteral("EURUSD");
    order.fastPeriod = fast;
    order.slowPeriod = slow;
    order.crossDirection = cross;
    order.side = QStringLiteral("sell");
    return order;
}

// No side is set here, so the "buy" in the labels of the time rows is the record's own default.
ConditionalOrder timeOrder(std::optional<QString> daily)
{
    ConditionalOrder order;
    order.id = QStringLiteral("t1");
    order.kind = TriggerKind::timeAt;
    order.symbol = QStringLiteral("XAUUSD");
    order.dailyHHmm = daily;
    // Exactly one of the two times is set: a daily text leaves the one-time epoch empty, and no
    // daily text fills it.
    if (!daily)
        order.onceAtEpoch = 1772893800;
    return order;
}

} // namespace

void TestConditionalOrder::label_data()
{
    QTest::addColumn<ConditionalOrder>("order");
    QTest::addColumn<QString>("label");
    QTest::newRow("price above, two decimals") << priceOrder("XAUUSD", 2000, "above", "buy")
                                               << QStringLiteral("XAUUSD bid>=2000.00 → buy");
    // The number of decimals follows the symbol, not the value: 1.5 has one decimal but EURUSD
    // shows five, so the label reads 1.50000.
    QTest::newRow("price below 1.5, the symbol's five digits")
        << priceOrder("EURUSD", 1.5, "below", "sell")
        << QStringLiteral("EURUSD bid<=1.50000 → sell");
    // With two decimals this target would read 1.16, a price the order does not wait for.
    QTest::newRow("a target between two cents") << priceOrder("EURUSD", 1.1585, "above", "buy")
                                                << QStringLiteral("EURUSD bid>=1.15850 → buy");
    // Rounded to two decimals, this row and the next would both read 1.17 and two different orders
    // would look the same.
    QTest::newRow("1.1703 and 1.1705 read apart") << priceOrder("EURUSD", 1.1703, "above", "buy")
                                                  << QStringLiteral("EURUSD bid>=1.17030 → buy");
    QTest::newRow("1.1705") << priceOrder("EURUSD", 1.1705, "above", "buy")
                            << QStringLiteral("EURUSD bid>=1.17050 → buy");
    QTest::newRow("USDJPY, three digits") << priceOrder("USDJPY", 158.81234, "below", "sell")
                                          << QStringLiteral("USDJPY bid<=158.812 → sell");
    // The search for the symbol's digits ignores case, since five decimals are found for "eurusd",
    // while the label prints the symbol just as it is stored.
    QTest::newRow("symbol stored in lower case") << priceOrder("eurusd", 1.08567, "above", "buy")
                                                 << QStringLiteral("eurusd bid>=1.08567 → buy");
    QTest::newRow("average up") << averageOrder(5, 20, "up")
                                << QStringLiteral("EURUSD MA5↑ MA20 → sell");
    QTest::newRow("average down") << averageOrder(10, 50, "down")
                                  << QStringLiteral("EURUSD MA10↓ MA50 → sell");
    QTest::newRow("daily time") << timeOrder(QStringLiteral("09:00"))
                                << QStringLiteral("daily 09:00 → buy XAUUSD");
    // The label of a one-time order says only "once"; the moment itself is not part of it.
    QTest::newRow("one-time") << timeOrder(std::nullopt) << QStringLiteral("once → buy XAUUSD");
}

void TestConditionalOrder::label()
{
    QFETCH(ConditionalOrder, order);
    QFETCH(QString, label);
    QCOMPARE(order.label(), label);
}

// Pins the stored form byte for byte, so that renaming, moving or dropping a key, or writing a
// number in another form, shows up here before it meets records already on disk.
void TestConditionalOrder::storedFormKeepsEveryKeyInOrder()
{
    ConditionalOrder order = priceOrder("XAUUSD", 2000, "above", "buy");
    // Lots and creation time are fixed by hand: the creation time otherwise defaults to the
    // current second and the text would differ on each run. A whole number of lots also shows that
    // it is written as 1.0, not 1.
    order.lots = 1;
    order.createdEpoch = 1700000000;
    const Json stored = order.toJson();
    QStringList keys;
    for (const auto &[key, value] : stored.items())
        keys << QString::fromStdString(key);
    // The expected order is not alphabetical, so the Json type has to keep keys in the order they
    // were inserted. Comparing the keys on their own first makes a failure name the key that is
    // out of place.
    QCOMPARE(keys, QStringList({"id",    "kind",    "status",      "symbol",      "side",
                                "lots",  "target",  "direction",   "fast",        "slow",
                                "cross", "once",    "daily",       "order_type",  "limit_price",
                                "sl",    "tp",      "note",        "created",     "fired",
                                "error", "cloudId", "cloudSynced", "ownerAccount"}));
    // Values without content are written as null and not left out, and fields of the other trigger
    // kinds (fast, slow, cross) are stored with their defaults even for a price order.
    QCOMPARE(QByteArray::fromStdString(stored.dump()),
             QByteArray(R"({"id":"p1","kind":"priceCross","status":"armed","symbol":"XAUUSD",)"
                        R"("side":"buy","lots":1.0,"target":2000.0,"direction":"above","fast":5,)"
                        R"("slow":20,"cross":"up","once":null,"daily":null,"order_type":"market",)"
                        R"("limit_price":null,"sl":null,"tp":null,"note":"","created":1700000000,)"
                        R"("fired":null,"error":null,"cloudId":null,"cloudSynced":false,)"
                        R"("ownerAccount":null})"));
}

void TestConditionalOrder::storedFormRoundTrips()
{
    // Nearly all fields set here differ from their defaults, because a field that reading forgot
    // would come back as its default and look unharmed if it had held that value to begin with.
    ConditionalOrder order = timeOrder(QStringLiteral("09:05"));
    order.status = TriggerStatus::disabled;
    order.orderType = QStringLiteral("limit");
    order.limitPrice = 1999.5;
    order.sl = 1990;
    order.tp = 2010.25;
    order.note = QStringLiteral("morning");
    order.firedEpoch = 1700000100;
    order.lastError = QStringLiteral("order_failed");
    order.cloudId = QStringLiteral("9001");
    order.cloudSynced = true;
    order.ownerAccount = QStringLiteral("D-1001");
    const Json stored = order.toJson();
    // Stored forms are compared, not records. A field missing from toJson itself would escape this
    // check; the fixed key list above is what catches it.
    QCOMPARE(ConditionalOrder::fromJson(stored).toJson(), stored);
    // The same trip again through indented text, which shows that the numbers and nulls also
    // survive being written out and parsed.
    QCOMPARE(ConditionalOrder::fromJson(JsonText::parse(JsonText::dump(stored, 2))).toJson(),
             stored);
}

// Each row stores at most one key and names the key to look at after reading. The expected value
// is JSON text, so strings carry their quotes: "priceCross" in quotes, but 5 and null bare.
void TestConditionalOrder::readingFillsDefaults_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value"); // the field's stored form after reading
    QTest::newRow("unknown kind is a price trigger") << QByteArray(R"({"kind":"foo"})") << "kind"
                                                     << R"("priceCross")";
    QTest::newRow("status fired stays fired in the record")
        << QByteArray(R"({"status":"fired"})") << "status"
        << R"("fired")";
    // A number where a status word belongs is not an error: it falls back to "armed". Numeric
    // fields are stricter, see damagedNumbersAreRefused.
    QTest::newRow("unknown status is armed") << QByteArray(R"({"status":7})") << "status"
                                             << R"("armed")";
    QTest::newRow("missing id is empty") << QByteArray("{}") << "id"
                                         << R"("")";
    QTest::newRow("numeric id as text") << QByteArray(R"({"id":42})") << "id"
                                        << R"("42")";
    QTest::newRow("missing side is buy") << QByteArray("{}") << "side"
                                         << R"("buy")";
    QTest::newRow("integer lots become floating") << QByteArray(R"({"lots":1})") << "lots"
                                                  << "1.0";
    QTest::newRow("missing lots") << QByteArray("{}") << "lots"
                                  << "0.01";
    // The fraction is cut off, not rounded: 5.9 becomes 5, where rounding would give 6.
    QTest::newRow("fraction of a period dropped") << QByteArray(R"({"fast":5.9})") << "fast"
                                                  << "5";
    // Cut off in the same way: rounding would give 1772893801, one second later.
    QTest::newRow("fraction of a time dropped") << QByteArray(R"({"once":1772893800.7})") << "once"
                                                << "1772893800";
    QTest::newRow("null limit price") << QByteArray(R"({"limit_price":null})") << "limit_price"
                                      << "null";
    // Only the JSON value true counts. The text "true" reads as false.
    QTest::newRow("cloudSynced only when true")
        << QByteArray(R"({"cloudSynced":"true"})") << "cloudSynced"
        << "false";
    QTest::newRow("numeric note as text") << QByteArray(R"({"note":12})") << "note"
                                          << R"("12")";
}

void TestConditionalOrder::readingFillsDefaults()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, field);
    QFETCH(QString, value);
    // The record is written back at once and the field looked up there, so reading and writing are
    // checked together. The comparison is on dumped text, which tells 1.0 from 1.
    const Json read = ConditionalOrder::fromJson(JsonText::parse(stored)).toJson();
    QCOMPARE(QString::fromStdString(read.at(field.toStdString()).dump()), value);
}

// Numbers are accepted for text fields, but not the other way round: text or an object in a
// numeric field makes the whole record fail, so no order runs on a guessed amount or price.
void TestConditionalOrder::damagedNumbersAreRefused_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("lots as text") << QByteArray(R"({"id":"a","lots":"0.1"})");
    QTest::newRow("target as text") << QByteArray(R"({"id":"a","target":"2000"})");
    QTest::newRow("period past every integer") << QByteArray(R"({"id":"a","fast":1e30})");
    // 4294967296 is 2^32, which a plain narrowing to a 32-bit int would turn into 0. The range has
    // to be checked before the conversion.
    QTest::newRow("period past int") << QByteArray(R"({"id":"a","slow":4294967296})");
    QTest::newRow("time as text") << QByteArray(R"({"id":"a","once":"tomorrow"})");
    QTest::newRow("stop loss as object") << QByteArray(R"({"id":"a","sl":{}})");
}

void TestConditionalOrder::damagedNumbersAreRefused()
{
    QFETCH(QByteArray, stored);
    // Each row is well-formed JSON, so the exception has to come from reading the fields and not
    // from the parser.
    QVERIFY_THROWS_EXCEPTION(JsonFieldError, ConditionalOrder::fromJson(JsonText::parse(stored)));
}

void TestConditionalOrder::assignIdOnlyOnce()
{
    ConditionalOrder order;
    // The first id stays for good; a second call leaves it as it is, so anything that already
    // refers to the order by its id still finds it.
    order.assignId(QStringLiteral("co1"));
    order.assignId(QStringLiteral("co2"));
    QCOMPARE(order.id, QStringLiteral("co1"));
    // The time is taken just before the record is made. The second of tolerance covers the clock
    // ticking over between the two calls.
    const qint64 before = currentEpochSecond();
    QVERIFY(qAbs(ConditionalOrder().createdEpoch - before) <= 1);
}

void TestConditionalOrder::dailyTimeEdge_data()
{
    // Hour and minute are passed separately from the current epoch second, so the rows need not
    // agree with each other on a real date. The epoch matters only for the distance to the last
    // attempt.
    QTest::addColumn<std::optional<QString>>("hhmm");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<std::optional<qint64>>("fired");
    QTest::addColumn<bool>("due");
    // Has to equal the epoch passed in dailyTimeEdge below, or the 59 and 60 second rows would
    // measure another distance.
    const qint64 now = 1700000000;
    const std::optional<qint64> never;
    QTest::newRow("that minute, never fired")
        << std::optional<QString>("09:05") << 9 << 5 << never << true;
    QTest::newRow("another minute") << std::optional<QString>("09:05") << 9 << 6 << never << false;
    // The parts are compared as numbers, so "9:5" means 09:05. Text that does not split into
    // exactly two numbers is simply not due, without an error.
    QTest::newRow("unpadded 9:5") << std::optional<QString>("9:5") << 9 << 5 << never << true;
    QTest::newRow("no colon") << std::optional<QString>("0905") << 9 << 5 << never << false;
    QTest::newRow("three parts") << std::optional<QString>("09:05:00") << 9 << 5 << never << false;
    QTest::newRow("not a number") << std::optional<QString>("09:xx") << 9 << 5 << never << false;
    QTest::newRow("none") << std::optional<QString>() << 9 << 5 << never << false;
    // An attempt blocks the next one for 60 seconds, so that several checks within the matching
    // minute act once. The limit is inclusive: 59 seconds is still blocked, 60 is free.
    QTest::newRow("tried 59 s ago")
        << std::optional<QString>("09:05") << 9 << 5 << std::optional<qint64>(now - 59) << false;
    QTest::newRow("tried 60 s ago")
        << std::optional<QString>("09:05") << 9 << 5 << std::optional<qint64>(now - 60) << true;
    // A plain subtraction, now minus the smallest qint64, goes past the largest one. The row keeps
    // the distance check from relying on that subtraction.
    QTest::newRow("tried at the earliest time")
        << std::optional<QString>("09:05") << 9 << 5
        << std::optional<qint64>(std::numeric_limits<qint64>::min()) << true;
}

void TestConditionalOrder::dailyTimeEdge()
{
    QFETCH(std::optional<QString>, hhmm);
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(std::optional<qint64>, fired);
    QFETCH(bool, due);
    // The leading :: is needed: inside the class the name would otherwise mean this slot, which
    // hides the free function.
    QCOMPARE(::dailyTimeEdge(hhmm, hour, minute, fired, 1700000000), due);
}

void TestConditionalOrder::maCrossEdge_data()
{
    QTest::addColumn<QString>("direction");
    QTest::addColumn<Opt>("previousFast");
    QTest::addColumn<Opt>("previousSlow");
    QTest::addColumn<Opt>("currentFast");
    QTest::addColumn<Opt>("currentSlow");
    QTest::addColumn<bool>("cross");
    // An upward cross needs the fast average at or below the slow one before (1.0 against 2.0) and
    // strictly above it now (3.0 against 2.5).
    QTest::newRow("up from below") << "up" << Opt(1.0) << Opt(2.0) << Opt(3.0) << Opt(2.5) << true;
    QTest::newRow("up from equal") << "up" << Opt(2.0) << Opt(2.0) << Opt(3.0) << Opt(2.5) << true;
    QTest::newRow("up, still above")
        << "up" << Opt(3.0) << Opt(2.0) << Opt(3.0) << Opt(2.5) << false;
    // Ending level at 2.5 is not yet a cross. It is not lost either: equal counts as a valid
    // starting point, as the row "up from equal" shows, so the next rise reports it.
    QTest::newRow("up, touching only")
        << "up" << Opt(1.0) << Opt(2.0) << Opt(2.5) << Opt(2.5) << false;
    QTest::newRow("down from above")
        << "down" << Opt(3.0) << Opt(2.0) << Opt(1.0) << Opt(2.0) << true;
    // Only "up" is recognised by name; any other text is judged as down. Here 2.0 against 2.0
    // falls to 1.0 against 2.0.
    QTest::newRow("other direction counts as down")
        << "sideways" << Opt(2.0) << Opt(2.0) << Opt(1.0) << Opt(2.0) << true;
    // A missing value is normal at the start of a price series, where the average has too few
    // prices. It means no cross, not an error.
    QTest::newRow("a value missing") << "up" << Opt() << Opt(2.0) << Opt(3.0) << Opt(2.5) << false;
    QTest::newRow("not a number") << "up" << Opt(std::nan("")) << Opt(2.0) << Opt(3.0) << Opt(2.5)
                                  << false;
}

void TestConditionalOrder::maCrossEdge()
{
    QFETCH(QString, direction);
    QFETCH(Opt, previousFast);
    QFETCH(Opt, previousSlow);
    QFETCH(Opt, currentFast);
    QFETCH(Opt, currentSlow);
    QFETCH(bool, cross);
    QCOMPARE(::maCrossEdge(direction, previousFast, previousSlow, currentFast, currentSlow), cross);
}

void TestConditionalOrder::movingAverage()
{
    const QList<double> values{1, 2, 3, 4, 5};
    // The result has one entry per input value, and the first length - 1 entries are empty. For
    // length 2 the first average is (1 + 2) / 2 = 1.5, at index 1.
    QCOMPARE(TriggerEngine::_sma(values, 2),
             (QList<Opt>{Opt(), Opt(1.5), Opt(2.5), Opt(3.5), Opt(4.5)}));
    // Only the last position has five values behind it: (1 + 2 + 3 + 4 + 5) / 5 = 3.0.
    QCOMPARE(TriggerEngine::_sma(values, 5), (QList<Opt>{Opt(), Opt(), Opt(), Opt(), Opt(3.0)}));
    // A length beyond the data still gives five entries, so positions keep matching the input and
    // last() has something to read.
    QCOMPARE(TriggerEngine::_sma(values, 6).size(), 5);
    QVERIFY(!TriggerEngine::_sma(values, 6).last());
    QVERIFY(!TriggerEngine::_sma(values, 0).last()); // no length, no average
}

// Runs on a QCoreApplication, without a display. The .moc include after it is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestConditionalOrder)
#include "tst_conditional_order.moc"
