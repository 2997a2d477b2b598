// Hand-computed fixtures per indicator family and the edge cases where indicator code breaks:
// warm-up lengths, too-short inputs, periods below 1, flat markets and division guards.
#include "indicator_runner.h"

#include <QTest>

#include <array>
#include <climits>
#include <functional>
#include <limits>
#include <map>

using namespace IndicatorTest;
using M = IndicatorMath;

// QTest columns hold their values by meta-type, and psarOfLongHistory_data has a column of Walk.
// The macro has to stand at global scope, so it comes before the anonymous namespace.
Q_DECLARE_METATYPE(IndicatorTest::Walk)

namespace {

// Marks an absent entry in the expected lists. NaN compares unequal even to itself, so
// compareEntries looks for it with isnan and not with ==.
constexpr double none = std::numeric_limits<double>::quiet_NaN();

// highs, lows and closes that go up by 2 three times and come down again.
Bars zigzag()
{
    // Each high is the close plus 1 and each low the close minus 1, so the typical price of a bar
    // is its close. That is why the cci and vwap rows can be worked out from 2 4 6 8 4 2 alone.
    return barsOf({3, 5, 7, 9, 5, 3}, {1, 3, 5, 7, 3, 1}, {2, 4, 6, 8, 4, 2});
}

// Typical price equals the close; bar 2 repeats the close of bar 1 on more volume.
Bars withVolume()
{
    // The money flows are 1000, 2200, 3300, 900 and 6000. Bars 1 and 2 differ in flow but not in
    // price, which is the case the mfi row needs.
    return barsOf({11, 12, 12, 10, 13}, {9, 10, 10, 8, 11}, {10, 11, 11, 9, 12},
                  {100, 200, 300, 100, 500});
}

// Calm bars, then a fall below the lower band.
Bars crash()
{
    // The ranges shrink from 2 to 1 to 0.4 before the fall, so the supertrend band closes in on
    // the price and the close of 7 at bar 4 breaks through it.
    return barsOf({11, 11, 10.5, 10.2, 8.5, 7.5}, {9, 9, 9.5, 9.8, 6.5, 6.5},
                  {10, 10, 10, 10, 7, 7});
}

// Eight bars of rising highs and lows, then a fall.
Bars sarBars()
{
    return barsOf({10, 11, 12, 13, 14, 15, 11, 10, 9}, {8, 9, 10, 11, 12, 13, 8, 7, 6},
                  {9, 10, 11, 12, 13, 14, 9, 8, 7});
}

// A name that matches none of the three, such as "sar" in the psar row, gives sarBars, so a new
// fixture needs its own branch here before a row can name it.
Bars fixture(const QString &name)
{
    if (name == "zigzag")
        return zigzag();
    if (name == "volume")
        return withVolume();
    if (name == "crash")
        return crash();
    return sarBars();
}

// The tolerance is relative for large values and absolute for small ones: 1e-9 for anything up to
// 1, about 1e-6 for a value of 1000. The floor of 1.0 keeps an expected 0 from demanding an exact
// match. A NaN on either side makes the comparison false.
bool close(double actual, double expected)
{
    return std::abs(actual - expected) <=
           1e-9 * std::max({std::abs(actual), std::abs(expected), 1.0});
}

QString show(const Entries &entries)
{
    QStringList texts;
    for (const auto &entry : entries)
        texts << (entry ? QString::number(*entry, 'g', 12) : QStringLiteral("-"));
    return texts.join(QLatin1Char(' '));
}

// A failed check returns from this helper only, so a test that calls it twice still runs the
// second comparison; the failure is recorded all the same.
void compareEntries(const Entries &actual, const QList<double> &expected)
{
    // Has to come first, since the loop below indexes the actual entries by the length of the
    // expected list.
    QCOMPARE(actual.size(), std::size_t(expected.size()));
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const bool want = !std::isnan(expected[i]);
        // Presence is compared before the value, so an absent entry is never dereferenced: a
        // mismatch ends the && early, and two absent entries match through !want.
        QVERIFY2(bool(actual[std::size_t(i)]) == want &&
                     (!want || close(*actual[std::size_t(i)], expected[i])),
                 qPrintable(QStringLiteral("entry %1: got %2").arg(i).arg(show(actual))));
    }
}

// The first index of each output on long enough input, as the warm-up rules give it.
std::vector<int> expectedFirst(const QString &op, int n)
{
    // Each of these has its first value once a window of n closes is full, so n = 14 gives index
    // 13. dema and tema belong here too, because their inner averages start from the first value
    // of the outer one and add no warm-up.
    static const QStringList windowOps = {"sma",  "ema",       "lwma", "dema",   "tema",
                                          "smma", "williamsR", "cci",  "stddev", "bbWd"};
    if (windowOps.contains(op))
        return {n - 1};
    if (op == "boll" || op == "envelopes" || op == "donchian" || op == "kdj")
        return {n - 1, n - 1, n - 1};
    // The second line is a mean of three values of the first, so it starts two entries later: n -
    // 1 + 2.
    if (op == "stoch")
        return {n - 1, n + 1};
    // These work on changes from an earlier bar. The first bar has no predecessor, which moves the
    // start from n - 1 to n.
    if (op == "rsi" || op == "roc" || op == "momentum" || op == "atr" || op == "mfi")
        return {n};
    // The direction list has an entry for each bar, 0 during the warm-up, so its first present
    // entry is at 0. firstIndex checks where it turns nonzero by itself.
    if (op == "supertrend")
        return {n, 0};
    // The two DI lines start at n. The third line averages n values taken from them, so it starts
    // n - 1 entries later: for n = 14 at 14 + 13 = 27.
    if (op == "adx")
        return {n, n, 2 * n - 1};
    // Windows of 9 and 26 bars fill at 8 and 25. The spans are shifted forward by 26: the first
    // needs the 26-bar line, 25 + 26 = 51, the second a 52-bar window, 51 + 26 = 77.
    if (op == "ichimoku")
        return {8, 25, 51, 77};
    // The line waits for 26 closes, index 25. The signal and the histogram need nine line entries,
    // so they follow at 25 + 8 = 33.
    if (op == "macd")
        return {25, 33, 33};
    if (op == "awesomeOsc")
        return {33};
    if (op == "psar")
        return {1};
    return {0}; // vwap, obv
}

// The shortest input that gives a first value.
int neededLength(const QString &op, int n)
{
    if (op == "macd")
        return 26;
    if (op == "awesomeOsc")
        return 34;
    if (op == "ichimoku")
        return 9;
    if (op == "psar")
        return 2;
    if (op == "vwap" || op == "obv")
        return 1;
    // For most of these the extra bar is the predecessor of the first change. smma differs: its
    // first value stands at n - 1, yet tooShort expects nothing at all from exactly n closes. The
    // length therefore can't be derived from expectedFirst by adding one.
    static const QStringList oneMore = {"smma", "rsi", "atr", "supertrend",
                                        "adx",  "mfi", "roc", "momentum"};
    return oneMore.contains(op) ? n + 1 : n;
}

bool takesPeriod(const QString &op)
{
    // The operations listed ignore the period they are given, so the data functions add one row
    // for them and not one per period. psar counts as taking a period, although it uses it as a
    // step and not as a window.
    return !QStringList{"ichimoku", "vwap", "macd", "awesomeOsc", "obv"}.contains(op);
}

// Every operation that yields series, in the form writing into caller-owned buffers.
using Lines = std::vector<std::vector<double>>;
using Steps = std::vector<int>;
// Gives all operations one call shape, so intoBuffers can drive them from a table. The caller must
// pass at least as many buffers as lines says; run indexes them without a check.
struct IntoForm {
    // Counts the buffers of doubles only. supertrend has 1 here, because its direction goes into
    // the separate list of ints.
    std::size_t lines;
    std::function<void(const Bars &, int, Lines &, Steps &)> run;
};

const std::map<QString, IntoForm> &intoForms()
{
    // Adapts an operation with a single output to the common shape: it hands over the first buffer
    // and drops the direction list, which only supertrend uses.
    auto one = [](auto compute) {
        return IntoForm{
            1, [compute](const Bars &b, int n, Lines &l, Steps &) { compute(b, n, M::Out(l[0])); }};
    };
    // Built on the first call and kept, so the returned reference stays valid. Keys must match the
    // names from operationNames(), because intoBuffers looks them up with at(), which throws on a
    // missing one.
    static const std::map<QString, IntoForm> table = {
        {"sma", one([](const Bars &b, int n, M::Out o) { M::sma(b.closes, n, o); })},
        {"ema", one([](const Bars &b, int n, M::Out o) { M::ema(b.closes, n, o); })},
        {"smma", one([](const Bars &b, int n, M::Out o) { M::smma(b.closes, n, o); })},
        {"lwma", one([](const Bars &b, int n, M::Out o) { M::lwma(b.closes, n, o); })},
        {"dema", one([](const Bars &b, int n, M::Out o) { M::dema(b.closes, n, o); })},
        {"tema", one([](const Bars &b, int n, M::Out o) { M::tema(b.closes, n, o); })},
        {"boll",
         {3,
          [](const Bars &b, int n, Lines &l, Steps &) {
              // The order of the buffers has to be the order of the outputs of run(), as
              // intoBuffers compares them by position. For boll and envelopes that is middle,
              // upper, lower.
              M::boll(b.closes, n, {l[0], l[1], l[2]});
          }}},
        {"envelopes",
         {3,
          [](const Bars &b, int n, Lines &l, Steps &) {
              M::envelopes(b.closes, n, {l[0], l[1], l[2]});
          }}},
        {"donchian",
         {3,
          [](const Bars &b, int n, Lines &l, Steps &) {
              // Here the order is upper, middle, lower, unlike that of the other two band
              // operations.
              M::donchian(b.highs, b.lows, n, {l[0], l[1], l[2]});
          }}},
        {"ichimoku",
         {4,
          [](const Bars &b, int, Lines &l, Steps &) {
              // The last two buffers are the spans and have to be 26 entries longer than the bars.
              // The period is ignored.
              M::ichimoku(b.highs, b.lows, {l[0], l[1], l[2], l[3]});
          }}},
        {"vwap", one([](const Bars &b, int, M::Out o) {
             M::vwap(b.highs, b.lows, b.closes, b.volumes, o);
         })},
        {"supertrend",
         {1,
          [](const Bars &b, int n, Lines &l, Steps &direction) {
              // The only entry that uses the direction list. intoBuffers later appends it to the
              // written lines as output 1.
              M::supertrend(b.highs, b.lows, b.closes, n, {l[0], direction});
          }}},
        {"psar", one([](const Bars &b, int n, M::Out o) { M::psar(b.highs, b.lows, n, o); })},
        {"rsi", one([](const Bars &b, int n, M::Out o) { M::rsi(b.closes, n, o); })},
        {"macd",
         {3,
          [](const Bars &b, int, Lines &l, Steps &) {
              M::macd(b.closes, {l[0], l[1], l[2]});
          }}},
        {"stoch",
         {2,
          [](const Bars &b, int n, Lines &l, Steps &) {
              M::stoch(b.highs, b.lows, b.closes, n, {l[0], l[1]});
          }}},
        {"kdj",
         {3,
          [](const Bars &b, int n, Lines &l, Steps &) {
              M::kdj(b.highs, b.lows, b.closes, n, {l[0], l[1], l[2]});
          }}},
        {"williamsR", one([](const Bars &b, int n, M::Out o) {
             M::williamsR(b.highs, b.lows, b.closes, n, o);
         })},
        {"cci",
         one([](const Bars &b, int n, M::Out o) { M::cci(b.highs, b.lows, b.closes, n, o); })},
        {"roc", one([](const Bars &b, int n, M::Out o) { M::roc(b.closes, n, o); })},
        {"momentum", one([](const Bars &b, int n, M::Out o) { M::momentum(b.closes, n, o); })},
        {"awesomeOsc",
         one([](const Bars &b, int, M::Out o) { M::awesomeOsc(b.highs, b.lows, o); })},
        {"atr",
         one([](const Bars &b, int n, M::Out o) { M::atr(b.highs, b.lows, b.closes, n, o); })},
        {"adx",
         {3, [](const Bars &b, int n, Lines &l,
                Steps &) { M::adx(b.highs, b.lows, b.closes, n, {l[0], l[1], l[2]}); }}},
        {"bbWd", one([](const Bars &b, int n, M::Out o) { M::bbWd(b.closes, n, o); })},
        {"stddev", one([](const Bars &b, int n, M::Out o) { M::stddev(b.closes, n, o); })},
        {"obv", one([](const Bars &b, int, M::Out o) { M::obv(b.closes, b.volumes, o); })},
        {"mfi", one([](const Bars &b, int n, M::Out o) {
             M::mfi(b.highs, b.lows, b.closes, b.volumes, n, o);
         })},
    };
    return table;
}

} // namespace

// Qt Test calls each private slot as a test, and one with a partner ending in _data once per row
// that partner adds. Most tests name an operation in the row, pass it with bars and a period to
// run(), and compare the outputs, which come back as lists of optional entries with absent ones
// empty. Where a result has to be checked by named member, the tests call IndicatorMath directly.
// The tests share no state, so a new one can be added anywhere.
class TestIndicatorMath : public QObject {
    Q_OBJECT
private slots:
    void fixtures_data();
    void fixtures();
    void emaOfKeepsAbsentEntries();
    void identicalCloses_data();
    void identicalCloses();
    void flatBars();
    void windowsThatBecomeFlat_data();
    void windowsThatBecomeFlat();
    void firstIndex_data();
    void firstIndex();
    void tooShort_data();
    void tooShort();
    void periodOutOfRange_data();
    void periodOutOfRange();
    void listsOfDifferentLengths();
    void macdWarmUp_data();
    void macdWarmUp();
    void ichimokuSpans_data();
    void ichimokuSpans();
    void psarStep_data();
    void psarStep();
    void psarOfLongHistory_data();
    void psarOfLongHistory();
    void volumeProfile_data();
    void volumeProfile();
    void volumeProfileOfManyCloses();
    void intoBuffers_data();
    void intoBuffers();
    void volumeProfileIntoBuckets();
};

// The output column is the position in the list run() returns, and the expected list has one entry
// per bar of the fixture. Values have to be streamed in the order of the columns and with exactly
// their types.
void TestIndicatorMath::fixtures_data()
{
    QTest::addColumn<QString>("bars");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("output");
    QTest::addColumn<QList<double>>("expected");

    // Moving averages over the closes 2 4 6 8 4 2.
    QTest::newRow("sma") << "zigzag"
                         << "sma" << 3 << 0 << QList<double>{none, none, 4, 6, 6, 14.0 / 3};
    // The first value is the plain mean of 2 4 6. From there the factor is 2 / (3 + 1) = 0.5,
    // which halves the distance to each close: (4 + 8) / 2 = 6, (6 + 4) / 2 = 5, (5 + 2) / 2 =
    // 3.5.
    QTest::newRow("ema") << "zigzag"
                         << "ema" << 3 << 0 << QList<double>{none, none, 4, 6, 5, 3.5};
    // Starts from the same mean of 4 but gives a new close a weight of only 1/3: (2 * 4 + 8) / 3 =
    // 16/3, then (2 * 16/3 + 4) / 3 = 44/9.
    QTest::newRow("smma") << "zigzag"
                          << "smma" << 3 << 0
                          << QList<double>{none, none, 4, 16.0 / 3, 44.0 / 9, 106.0 / 27};
    // The newest close weighs most: (1 * 2 + 2 * 4 + 3 * 6) / 6 = 28/6.
    QTest::newRow("lwma") << "zigzag"
                          << "lwma" << 3 << 0
                          << QList<double>{none, none, 28.0 / 6, 40.0 / 6, 34.0 / 6, 22.0 / 6};
    // Twice the ema less the ema of the ema. The emas are 4 6 5 3.5 and their own ema, started at
    // 4, is 4 5 5 4.25, so bar 3 gives 2 * 6 - 5 = 7 and bar 5 gives 7 - 4.25 = 2.75.
    QTest::newRow("dema") << "zigzag"
                          << "dema" << 3 << 0 << QList<double>{none, none, 4, 7, 5, 2.75};
    // Three times the difference of the first two averages plus the third, which runs 4 4.5 4.75
    // 4.5. Bar 3 gives 3 * (6 - 5) + 4.5 = 7.5.
    QTest::newRow("tema") << "zigzag"
                          << "tema" << 3 << 0 << QList<double>{none, none, 4, 7.5, 4.75, 2.25};
    // With n = 1 the factor is 2 / (1 + 1) = 1, so each average is the close itself and the
    // corrections cancel out.
    QTest::newRow("dema n=1 is the closes") << "zigzag"
                                            << "dema" << 1 << 0 << QList<double>{2, 4, 6, 8, 4, 2};
    QTest::newRow("tema n=1 is the closes") << "zigzag"
                                            << "tema" << 1 << 0 << QList<double>{2, 4, 6, 8, 4, 2};

    // Bands.
    const double d = 2 * std::sqrt(8.0 / 3);
    // d and d5 are two population deviations, dividing by 3 and not by 2. The closes 2 4 6 have a
    // variance of (4 + 0 + 4) / 3 = 8/3, which also holds for 4 6 8 and 6 8 4. The last window, 8
    // 4 2, has 56/9 around its mean of 14/3.
    const double d5 = 2 * std::sqrt(56.0 / 9);
    QTest::newRow("boll middle") << "zigzag"
                                 << "boll" << 3 << 0
                                 << QList<double>{none, none, 4, 6, 6, 14.0 / 3};
    QTest::newRow("boll upper") << "zigzag"
                                << "boll" << 3 << 1
                                << QList<double>{none, none, 4 + d, 6 + d, 6 + d, 14.0 / 3 + d5};
    QTest::newRow("boll lower") << "zigzag"
                                << "boll" << 3 << 2
                                << QList<double>{none, none, 4 - d, 6 - d, 6 - d, 14.0 / 3 - d5};
    // The envelope lies one percent off the moving average, whatever the period: 4 * 1.01 = 4.04.
    QTest::newRow("envelopes upper")
        << "zigzag"
        << "envelopes" << 3 << 1 << QList<double>{none, none, 4.04, 6.06, 6.06, 14.0 / 3 * 1.01};
    QTest::newRow("envelopes lower")
        << "zigzag"
        << "envelopes" << 3 << 2 << QList<double>{none, none, 3.96, 5.94, 5.94, 14.0 / 3 * 0.99};
    // Output 0 is the upper line here, not the middle one as for boll. It takes the highs and the
    // lower line the lows, so at bar 5 the middle is (9 + 1) / 2 = 5.
    QTest::newRow("donchian upper")
        << "zigzag"
        << "donchian" << 3 << 0 << QList<double>{none, none, 7, 9, 9, 9};
    QTest::newRow("donchian middle")
        << "zigzag"
        << "donchian" << 3 << 1 << QList<double>{none, none, 4, 6, 6, 5};
    QTest::newRow("donchian lower")
        << "zigzag"
        << "donchian" << 3 << 2 << QList<double>{none, none, 1, 3, 3, 1};
    QTest::newRow("stddev") << "zigzag"
                            << "stddev" << 3 << 0
                            << QList<double>{none, none, d / 2, d / 2, d / 2, d5 / 2};
    // The distance between the bands in percent of the middle one: the bands lie 2 * d apart, so
    // bar 2 gives 100 * 2 * d / 4.
    QTest::newRow("bbWd") << "zigzag"
                          << "bbWd" << 3 << 0 << QList<double>{none,
                                                               none,
                                                               100 * 2 * d / 4,
                                                               100 * 2 * d / 6,
                                                               100 * 2 * d / 6,
                                                               100 * 2 * d5 / (14.0 / 3)};

    // Oscillators.
    QTest::newRow("rsi") << "zigzag"
                         << "rsi" << 3 << 0
                         << QList<double>{none, none, none, 100, 50, 100 - 100 / (1 + 8.0 / 14)};
    // The close within the range of the last three bars: at bar 2 the range is 1 to 7 and the
    // close 6, so 100 * 5/6 = 250/3. At bar 5 it is 1 to 9 and the close 2, so 100 * 1/8 = 12.5.
    QTest::newRow("stoch %K") << "zigzag"
                              << "stoch" << 3 << 0
                              << QList<double>{none, none, 250.0 / 3, 250.0 / 3, 50.0 / 3, 12.5};
    QTest::newRow("stoch %D") << "zigzag"
                              << "stoch" << 3 << 1
                              << QList<double>{none, none, none, none, 550.0 / 9, 112.5 / 3};
    // K moves a third of the way to %K from a start of 50: 2/3 * 50 + 1/3 * 250/3 = 550/9. D
    // follows K in the same way, also from 50, which gives 1450/27.
    QTest::newRow("kdj K") << "zigzag"
                           << "kdj" << 3 << 0
                           << QList<double>{none,        none,        550.0 / 9,
                                            1850.0 / 27, 4150.0 / 81, 9312.5 / 243};
    QTest::newRow("kdj D") << "zigzag"
                           << "kdj" << 3 << 1
                           << QList<double>{none,        none,          1450.0 / 27,
                                            4750.0 / 81, 13650.0 / 243, 36612.5 / 729};
    // Worked out as 3 * K - 2 * D, so it can leave the range of 0 to 100. Bar 2: 550/3 - 2900/27 =
    // 2050/27.
    QTest::newRow("kdj J") << "zigzag"
                           << "kdj" << 3 << 2
                           << QList<double>{none,        none,          2050.0 / 27,
                                            7150.0 / 81, 10050.0 / 243, 10587.5 / 729};
    // These are the %K values less 100, for example 250/3 - 100 = -50/3.
    QTest::newRow("williamsR") << "zigzag"
                               << "williamsR" << 3 << 0
                               << QList<double>{none,      none,       -50.0 / 3,
                                                -50.0 / 3, -250.0 / 3, -87.5};
    // The distance from the mean over 0.015 mean absolute deviations. At bar 2 the mean is 4 and
    // the deviation 4/3, so 2 / (0.015 * 4/3) = 100. The last window has mean 14/3 and deviation
    // 20/9, which gives -80.
    QTest::newRow("cci") << "zigzag"
                         << "cci" << 3 << 0 << QList<double>{none, none, 100, 100, -100, -80};
    // Compares with the close three bars back, in percent of that older close: 100 * (8 - 2) / 2 =
    // 300 at bar 3.
    QTest::newRow("roc") << "zigzag"
                         << "roc" << 3 << 0 << QList<double>{none, none, none, 300, 0, -200.0 / 3};
    QTest::newRow("momentum is a difference")
        << "zigzag"
        << "momentum" << 3 << 0 << QList<double>{none, none, none, 6, 0, -4};

    // Trend and volatility. True ranges of the zigzag: - 3 3 3 5 3.
    QTest::newRow("atr") << "zigzag"
                         << "atr" << 3 << 0
                         << QList<double>{none, none, none, 3, 11.0 / 3, 31.0 / 9};
    // The upward moves are 2 2 2 0 0 and the true ranges 3 3 3 5 3. Means of the first two give
    // 100 * 2 / 3. At bar 4 the smoothed move is (2 + 0) / 2 = 1 over a range of (3 + 5) / 2 = 4,
    // which makes 25.
    QTest::newRow("adx +DI") << "zigzag"
                             << "adx" << 2 << 0
                             << QList<double>{none, none, 200.0 / 3, 200.0 / 3, 25, 100.0 / 7};
    QTest::newRow("adx -DI") << "zigzag"
                             << "adx" << 2 << 1 << QList<double>{none, none, 0, 0, 50, 400.0 / 7};
    // Averages 100 * |+DI - -DI| / (+DI + -DI), which runs 100, 100, 100/3, 60 from bar 2. The
    // first value is the mean of two, then each step halves: (100 + 100/3) / 2 = 50 + 50/3, and
    // half of that plus 30.
    QTest::newRow("adx") << "zigzag"
                         << "adx" << 2 << 2
                         << QList<double>{none, none,          none,
                                          100,  50 + 50.0 / 3, (50 + 50.0 / 3) / 2 + 30};
    // The band lies three average ranges from the middle of the bar, and n = 1 makes the average
    // the true range itself: 10 - 3 * 2 = 4 at bar 1. At bar 4 the close of 7 is below 8.8, so the
    // line changes to the upper side. It takes the tighter 11.2 kept from bar 3, not the new 7.5 +
    // 3 * 3.5 = 18.
    QTest::newRow("supertrend line")
        << "crash"
        << "supertrend" << 1 << 0 << QList<double>{none, 4, 7, 8.8, 11.2, 10};
    // 0 means no direction yet, 1 that the line runs below the price and -1 above it.
    QTest::newRow("supertrend direction")
        << "crash"
        << "supertrend" << 1 << 1 << QList<double>{0, 1, 1, 1, -1, -1};
    // The house parabolic SAR: step 0.5, factor up to 2.0, marks in place of the SAR.
    QTest::newRow("psar") << "sar"
                          << "psar" << 50 << 0
                          << QList<double>{none, 8, 8.5, 10, 10, 10, 10, 11, 10};

    // Volume.
    QTest::newRow("obv") << "volume"
                         << "obv" << 0 << 0 << QList<double>{0, 200, 200, 100, 600};
    // Sums of price times volume over sums of volume from bar 0 on: (10 * 100 + 11 * 200) / 300 =
    // 3200/300.
    QTest::newRow("vwap") << "volume"
                          << "vwap" << 0 << 0
                          << QList<double>{10, 3200.0 / 300, 6500.0 / 600, 7400.0 / 700,
                                           13400.0 / 1200};
    QTest::newRow("vwap without volume: running mean")
        << "zigzag"
        << "vwap" << 0 << 0 << QList<double>{2, 3, 4, 5, 4.8, 26.0 / 6};
    // Bar 2 repeats the typical price of bar 1 but its flow is larger: it counts as positive.
    QTest::newRow("mfi compares flows")
        << "volume"
        << "mfi" << 2 << 0
        << QList<double>{none, none, 100, 100 - 100 / (1 + 1375.0 / 450),
                         100 - 100 / (1 + 3687.5 / 225)};
}

void TestIndicatorMath::fixtures()
{
    QFETCH(QString, bars);
    QFETCH(QString, operation);
    QFETCH(int, period);
    QFETCH(int, output);
    QFETCH(QList<double>, expected);
    compareEntries(run(operation, fixture(bars), period).at(std::size_t(output)), expected);
}

// With n = 3 the first value stands at index 2 and comes from the 2 before it, although the input
// at index 2 is absent. Then (2 + 4) / 2 = 3 and (3 + 6) / 2 = 4.5. The gap at index 5 stays a gap
// and ends the chain: index 6 is 8 itself, not (4.5 + 8) / 2. A period of 8 exceeds the seven
// entries, so nothing is present.
void TestIndicatorMath::emaOfKeepsAbsentEntries()
{
    const std::vector<double> input{none, 2, none, 4, 6, none, 8};
    compareEntries(entriesOf(M::_emaOf(input, 3)), {none, none, 2, 3, 4.5, none, 8});
    compareEntries(entriesOf(M::_emaOf(input, 8)), {none, none, none, none, none, none, none});
}

void TestIndicatorMath::identicalCloses_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("output");
    QTest::addColumn<double>("expected");
    const double c = 1.1;
    for (const char *op : {"sma", "ema", "smma", "lwma", "dema", "tema"})
        QTest::newRow(op) << op << 0 << c;
    QTest::newRow("boll middle") << "boll" << 0 << c;
    QTest::newRow("boll upper") << "boll" << 1 << c;
    QTest::newRow("boll lower") << "boll" << 2 << c;
    QTest::newRow("stddev") << "stddev" << 0 << 0.0;
    QTest::newRow("bbWd") << "bbWd" << 0 << 0.0;
    // With no losses the ratio of gains to losses has a zero divisor; the agreed result is 100,
    // and mfi follows the same rule.
    QTest::newRow("rsi without losses") << "rsi" << 0 << 100.0;
    QTest::newRow("roc") << "roc" << 0 << 0.0;
    QTest::newRow("momentum") << "momentum" << 0 << 0.0;
    QTest::newRow("macd") << "macd" << 0 << 0.0;
    QTest::newRow("mfi without falling flow") << "mfi" << 0 << 100.0;
}

void TestIndicatorMath::identicalCloses()
{
    QFETCH(QString, operation);
    QFETCH(int, output);
    QFETCH(double, expected);
    const int n = 14;
    // 1.1 has no exact binary form and 3000 bars are many, so an operation that lets rounding pile
    // up in a running sum would drift past the 1e-12 allowed below.
    const std::vector<double> closes(3000, 1.1);
    const Bars bars = barsOf(closes, closes, closes, std::vector<double>(3000, 5));
    const Entries entries = run(operation, bars, n).at(std::size_t(output));
    const int first = firstPresent(entries);
    // Also guards the loop: with nothing present, first would be -1 and turn into a huge index.
    QCOMPARE(first, expectedFirst(operation, n).at(std::size_t(output)));
    for (std::size_t i = std::size_t(first); i < entries.size(); ++i)
        QVERIFY2(entries[i] && std::abs(*entries[i] - expected) < 1e-12,
                 qPrintable(QStringLiteral("entry %1").arg(i)));
}

void TestIndicatorMath::flatBars()
{
    const int n = 3;
    const std::vector<double> price(40, 1.1); // three of them do not add up to 3.3 exactly
    const Bars bars = barsOf(price, price, price);
    // Checks that all entries from the given index on equal the value exactly and that none is
    // present before it. Passing nullopt with index 0 asks for a list with no present entry at
    // all.
    auto everyEntry = [](const Entries &entries, int from, std::optional<double> value) {
        for (std::size_t i = std::size_t(from); i < entries.size(); ++i)
            if (entries[i] != value)
                return false;
        return firstPresent(entries) == (value ? from : -1);
    };
    QVERIFY(everyEntry(run("stoch", bars, n)[0], n - 1, 50.0));
    QVERIFY(everyEntry(run("stoch", bars, n)[1], n + 1, 50.0));
    QVERIFY(everyEntry(run("williamsR", bars, n)[0], n - 1, -50.0));
    QVERIFY(everyEntry(run("kdj", bars, n)[0], n - 1, 50.0));
    QVERIFY(everyEntry(run("cci", bars, n)[0], n - 1, 0.0));
    // Without any range there is nothing to divide the moves by, so both DI lines stay absent,
    // while the line averaged from them is 0 and starts at its usual index.
    const Outputs adx = run("adx", bars, n);
    QVERIFY(everyEntry(adx[0], 0, std::nullopt));
    QVERIFY(everyEntry(adx[1], 0, std::nullopt));
    QVERIFY(everyEntry(adx[2], 2 * n - 1, 0.0));
    QVERIFY(everyEntry(run("atr", bars, n)[0], n, 0.0));
}

void TestIndicatorMath::windowsThatBecomeFlat_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("flatFrom"); // the closes from here to flatTo repeat the one before
    QTest::addColumn<int>("flatTo");
    QTest::newRow("long history") << 2000 << 20 << 300 << 420;
    QTest::newRow("last few hundred bars") << 475 << 20 << 310 << 380;
    QTest::newRow("up to the last bar") << 1000 << 14 << 900 << 999;
    QTest::newRow("window of two") << 600 << 2 << 500 << 530;
}

// A window of equal closes has no deviation, whatever rounding the moves before it left in the
// running sums, and its bands close on the close.
void TestIndicatorMath::windowsThatBecomeFlat()
{
    QFETCH(int, length);
    QFETCH(int, n);
    QFETCH(int, flatFrom);
    QFETCH(int, flatTo);
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::vector<double> closes = randomBars(std::size_t(length), seed).closes;
        const double flat = closes[std::size_t(flatFrom) - 1];
        // flatTo belongs to the flat stretch, hence the + 1 for the end iterator. The value copied
        // is that of bar flatFrom - 1, so flatFrom must be at least 1.
        std::fill(closes.begin() + flatFrom, closes.begin() + flatTo + 1, flat);
        const Bars bars = barsOf(closes, closes, closes);
        const Entries deviation = run("stddev", bars, n)[0];
        const Entries width = run("bbWd", bars, n)[0];
        const Outputs bands = run("boll", bars, n);
        // The first window of equal closes starts at bar flatFrom - 1 and so ends at flatFrom + n
        // - 2. For the first row that is bar 318, whose window covers 299 to 318.
        for (int i = flatFrom + n - 2; i <= flatTo; ++i) {
            const std::size_t at = std::size_t(i);
            // Compared with == on purpose: a tolerance would let through the small remainders that
            // this test is there to find.
            QVERIFY2(deviation[at] == 0.0 && width[at] == 0.0 && bands[0][at] == flat &&
                         bands[1][at] == flat && bands[2][at] == flat,
                     qPrintable(QStringLiteral("seed %1, bar %2").arg(seed).arg(i)));
        }
    }
}

void TestIndicatorMath::firstIndex_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("period");
    // Operations that ignore the period get the row for 14 only; other periods would repeat the
    // same run.
    for (const QString &op : operationNames())
        for (const int n : {1, 2, 5, 14})
            if (takesPeriod(op) || n == 14)
                QTest::addRow("%s n=%d", qPrintable(op), n) << op << n;
}

void TestIndicatorMath::firstIndex()
{
    QFETCH(QString, operation);
    QFETCH(int, period);
    // 200 bars are well past the longest warm-up, the 77 entries before the second ichimoku span.
    const Bars bars = randomBars(200, 7);
    const Outputs outputs = run(operation, bars, period);
    const std::vector<int> expected = expectedFirst(operation, period);
    QCOMPARE(outputs.size(), expected.size());
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        const Entries &entries = outputs[k];
        const bool isDirection = operation == "supertrend" && k == 1;
        // The two ichimoku spans reach 26 entries past the last bar; other outputs have one entry
        // per bar.
        QCOMPARE(entries.size(), bars.size() + (operation == "ichimoku" && k >= 2 ? 26 : 0));
        // For the direction the first nonzero entry is searched, since zeros count as present. If
        // all were zero, the search would give the length of the list and the comparison below
        // would fail.
        const int first =
            isDirection
                ? int(std::find_if(entries.begin(), entries.end(), [](auto e) { return *e != 0; }) -
                      entries.begin())
                : firstPresent(entries);
        QCOMPARE(first, isDirection ? period : expected[k]);
        // Random prices leave no gap behind the warm-up.
        for (std::size_t i = std::size_t(first); i < entries.size(); ++i)
            QVERIFY2(entries[i], qPrintable(QStringLiteral("output %1 entry %2").arg(k).arg(i)));
    }
}

void TestIndicatorMath::tooShort_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("period");
    for (const QString &op : operationNames())
        for (const int n : {1, 3, 14})
            if (takesPeriod(op) || n == 14)
                QTest::addRow("%s n=%d", qPrintable(op), n) << op << n;
}

void TestIndicatorMath::tooShort()
{
    QFETCH(QString, operation);
    QFETCH(int, period);
    // Can be as low as 1, so the run with one bar fewer also covers empty input, for example sma
    // with n = 1.
    const int needed = neededLength(operation, period);
    const Outputs below = run(operation, randomBars(std::size_t(needed - 1), 3), period);
    for (const Entries &entries : below)
        for (const auto &entry : entries)
            QVERIFY(!entry || (operation == "supertrend" && *entry == 0));
    // Only output 0 is checked, because later outputs such as the stoch %D or the macd signal may
    // need more bars than this.
    const Outputs enough = run(operation, randomBars(std::size_t(needed), 3), period);
    QCOMPARE(firstPresent(enough[0]), expectedFirst(operation, period)[0]);
    if (operation == "adx") { // the ADX line itself needs more than 2n bars
        // 2n bars have a last index of 2n - 1, where the first value would fit, yet it is expected
        // only once one more bar exists. For n = 3, six bars give nothing and seven give a value
        // at index 5.
        QCOMPARE(firstPresent(run("adx", randomBars(std::size_t(2 * period), 3), period)[2]), -1);
        QCOMPARE(firstPresent(run("adx", randomBars(std::size_t(2 * period + 1), 3), period)[2]),
                 2 * period - 1);
    }
}

void TestIndicatorMath::periodOutOfRange_data()
{
    // psar is left out because it accepts such periods: psarStep shows that 0 and -5 fall back to
    // a step of 0.02. INT_MIN and INT_MAX are there for expressions like n - 1, n + 1 and 2 * n,
    // which would overflow if worked out before the range check.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("period");
    for (const QString &op : operationNames())
        if (takesPeriod(op) && op != "psar")
            for (const int n : {0, -1, INT_MIN, INT_MAX})
                QTest::addRow("%s n=%d", qPrintable(op), n) << op << n;
}

void TestIndicatorMath::periodOutOfRange()
{
    QFETCH(QString, operation);
    QFETCH(int, period);
    for (const Entries &entries : run(operation, randomBars(60, 11), period))
        for (const auto &entry : entries)
            QVERIFY(!entry || (operation == "supertrend" && *entry == 0));
}

void TestIndicatorMath::listsOfDifferentLengths()
{
    Bars bars = randomBars(80, 5);
    // Highs and closes keep 80 entries, lows have 70 and volumes 40. Each operation listed below
    // reads at least one of the shortened lists, and has to answer with absent entries instead of
    // reading past the end.
    bars.volumes.resize(40);
    bars.lows.resize(70);
    for (const QString op :
         {"donchian", "stoch", "cci", "atr", "adx", "psar", "vwap", "mfi", "obv"}) {
        const Outputs outputs = run(op, bars, 5);
        if (op == "obv") // closes and volumes only
            QCOMPARE(outputs[0].size(), bars.closes.size());
        for (const Entries &entries : outputs)
            QCOMPARE(firstPresent(entries), -1);
    }
}

void TestIndicatorMath::macdWarmUp_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("firstLine");
    QTest::addColumn<int>("firstSignal");
    QTest::newRow("25 closes: nothing") << 25 << -1 << -1;
    QTest::newRow("30 closes: the line only") << 30 << 25 << -1;
    QTest::newRow("33 closes: still no signal") << 33 << 25 << -1;
    QTest::newRow("34 closes: one signal entry") << 34 << 25 << 33;
}

void TestIndicatorMath::macdWarmUp()
{
    QFETCH(int, length);
    QFETCH(int, firstLine);
    QFETCH(int, firstSignal);
    const Bars bars = randomBars(std::size_t(length), 21);
    const auto macd = M::macd(bars.closes);
    const Entries line = entriesOf(macd.macd);
    QCOMPARE(firstPresent(line), firstLine);
    QCOMPARE(firstPresent(entriesOf(macd.signal)), firstSignal);
    QCOMPARE(firstPresent(entriesOf(macd.histogram)), firstSignal);
    // Rows without a signal end here, since the checks below read entry 33.
    if (firstSignal < 0)
        return;
    // The signal starts as the plain mean of the first nine line entries, 25 to 33, and the
    // histogram is twice the distance between line and signal. Both are checked at entry 33, the
    // first one they have.
    double sum = 0;
    for (int i = 25; i <= 33; ++i)
        sum += *line[std::size_t(i)];
    QVERIFY(close(macd.signal[33], sum / 9));
    QVERIFY(close(macd.histogram[33], 2 * (macd.macd[33] - macd.signal[33])));
}

void TestIndicatorMath::ichimokuSpans_data()
{
    QTest::addColumn<int>("length");
    QTest::newRow("no bars") << 0;
    QTest::newRow("8 bars") << 8;
    QTest::newRow("60 bars") << 60;
    QTest::newRow("300 bars") << 300;
}

void TestIndicatorMath::ichimokuSpans()
{
    QFETCH(int, length);
    const Bars bars = randomBars(std::size_t(length), 9);
    const auto cloud = M::ichimoku(bars.highs, bars.lows);
    QCOMPARE(cloud.conversion.size(), std::size_t(length));
    QCOMPARE(cloud.base.size(), std::size_t(length));
    QCOMPARE(cloud.spanA.size(), std::size_t(length + 26));
    QCOMPARE(cloud.spanB.size(), std::size_t(length + 26));
    const int firstA = firstPresent(entriesOf(cloud.spanA));
    const int firstB = firstPresent(entriesOf(cloud.spanB));
    // 26 bars are enough for the longer of the two lines averaged in this span; its first value at
    // bar 25 then stands at 51. The other span needs 52 bars in the same way.
    QCOMPARE(firstA, length >= 26 ? 51 : -1);
    QCOMPARE(firstB, length >= 52 ? 77 : -1);
    // The second span is the middle of a 52-bar channel, so donchian serves as an independent
    // source for it.
    const auto source = M::donchian(bars.highs, bars.lows, 52).middle;
    for (int i = 0; i < length; ++i) {
        // If either line is absent here, so is the sum, and the span has to be absent 26 entries
        // later. The index i + 26 stays within the span, whose length was checked above.
        const double a = (cloud.conversion[std::size_t(i)] + cloud.base[std::size_t(i)]) / 2;
        QVERIFY(M::isAbsent(a) ? M::isAbsent(cloud.spanA[std::size_t(i + 26)])
                               : close(cloud.spanA[std::size_t(i + 26)], a));
        QVERIFY(M::isAbsent(source[std::size_t(i)])
                    ? M::isAbsent(cloud.spanB[std::size_t(i + 26)])
                    : close(cloud.spanB[std::size_t(i + 26)], source[std::size_t(i)]));
    }
}

void TestIndicatorMath::psarStep_data()
{
    QTest::addColumn<int>("period");
    QTest::addColumn<double>("entry2");
    QTest::addColumn<double>("entry3");
    // SAR starts at the low of bar 0 (8) and moves toward the low of bar 1 (9), then the high 12.
    QTest::newRow("period 0: step 0.02") << 0 << 8.02 << 8.02 + 0.04 * (12 - 8.02);
    QTest::newRow("period -5: step 0.02") << -5 << 8.02 << 8.02 + 0.04 * (12 - 8.02);
    // The step is the period over 100. Bar 2 gives 8 + 0.14 * (9 - 8) = 8.14, and the factor has
    // doubled to 0.28 by bar 3.
    QTest::newRow("period 14: step 0.14") << 14 << 8.14 << 8.14 + 0.28 * (12 - 8.14);
    // 300 would be a step of 3.0. Capped it gives 8 + 2.0 * (9 - 8) = 10 at bar 2, and bar 3 stays
    // at 10 rather than going on to 10 + 2.0 * (12 - 10) = 14.
    QTest::newRow("period 300: factor capped at 2.0") << 300 << 10.0 << 10.0;
}

void TestIndicatorMath::psarStep()
{
    QFETCH(int, period);
    QFETCH(double, entry2);
    QFETCH(double, entry3);
    const Series sar = M::psar(sarBars().highs, sarBars().lows, period);
    QVERIFY(M::isAbsent(sar[0]));
    QCOMPARE(sar[1], 8.0);
    QVERIFY2(close(sar[2], entry2), qPrintable(QString::number(sar[2], 'g', 12)));
    QVERIFY2(close(sar[3], entry3), qPrintable(QString::number(sar[3], 'g', 12)));
    // A single bar has no predecessor to start from, so the result holds no value.
    QCOMPARE(firstPresent(entriesOf(M::psar(std::vector<double>{1}, std::vector<double>{0}, 2))),
             -1);
}

void TestIndicatorMath::psarOfLongHistory_data()
{
    QTest::addColumn<Walk>("walk");
    QTest::addColumn<int>("period");
    QTest::newRow("smooth, step 0.02") << Walk::smooth << 2;
    QTest::newRow("smooth, step 0.14") << Walk::smooth << 14;
    QTest::newRow("ties and flat bars") << Walk::coarse << 2;
    QTest::newRow("calm, factor capped at once") << Walk::calm << 300;
}

// A long history is followed with its steps selected, a chart's short one with branches: the
// stops of the bars they share are the same to the last bit.
void TestIndicatorMath::psarOfLongHistory()
{
    QFETCH(Walk, walk);
    QFETCH(int, period);
    // The chart is the first 3000 bars of a history of 9000. A stop depends only on the bars up to
    // its own, so the extra 6000 must not change any of the shared entries.
    const std::size_t shared = 3000;
    for (const unsigned seed : {3u, 4u, 5u}) {
        const Bars history = randomBars(9000, seed, walk);
        const Bars chart = barsOf({history.highs.begin(), history.highs.begin() + shared},
                                  {history.lows.begin(), history.lows.begin() + shared},
                                  {history.closes.begin(), history.closes.begin() + shared});
        const Entries whole = run("psar", history, period)[0];
        const Entries head = run("psar", chart, period)[0];
        for (std::size_t i = 0; i < shared; ++i)
            QVERIFY2(whole[i] == head[i],
                     qPrintable(QStringLiteral("seed %1, bar %2: %3 against %4")
                                    .arg(seed)
                                    .arg(i)
                                    .arg(whole[i].value_or(none), 0, 'g', 17)
                                    .arg(head[i].value_or(none), 0, 'g', 17)));
    }
}

void TestIndicatorMath::volumeProfile_data()
{
    QTest::addColumn<QList<double>>("closes");
    QTest::addColumn<QList<int>>("counts"); // bucket k holds counts[k]; empty list: no buckets
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    // With closes from 0 to 30 each of the 30 buckets is 1 wide. 0 and 0.5 go into bucket 0, while
    // 1 lies on an edge and belongs to the bucket above it. The highest close would come out as
    // index 30 and is counted in 29.
    QList<int> spread(30, 0);
    spread[0] = 2;
    spread[1] = 1;
    spread[15] = 1;
    spread[29] = 3; // 29.5 and both highest closes
    QTest::newRow("30 buckets, highest into 29")
        << QList<double>{0, 0.5, 1, 15.2, 29.5, 30, 30} << spread << 0.0 << 30.0;
    // A range of zero can't be divided into 30, so one bucket whose low and high are both 1.1
    // takes all closes.
    QTest::newRow("identical closes: one bucket")
        << QList<double>{1.1, 1.1, 1.1} << QList<int>{3} << 1.1 << 1.1;
    QTest::newRow("one close") << QList<double>{7.0} << QList<int>{1} << 7.0 << 7.0;
    QTest::newRow("none") << QList<double>{} << QList<int>{} << 0.0 << 0.0;
}

void TestIndicatorMath::volumeProfile()
{
    QFETCH(QList<double>, closes);
    QFETCH(QList<int>, counts);
    QFETCH(double, low);
    QFETCH(double, high);
    const std::vector<double> values(closes.begin(), closes.end());
    const auto profile = M::volumeProfile(values);
    QCOMPARE(profile.size(), std::size_t(counts.size()));
    for (std::size_t k = 0; k < profile.size(); ++k)
        QCOMPARE(profile[k].count, counts[qsizetype(k)]);
    // front() and back() need at least one bucket, so the low and high of the empty row are never
    // looked at.
    if (profile.empty())
        return;
    QCOMPARE(profile.front().low, low);
    QVERIFY(close(profile.back().high, high));
    if (profile.size() == 30)
        QCOMPARE(profile[1].low, low + (high - low) / 30);
}

void TestIndicatorMath::volumeProfileOfManyCloses()
{
    // Ranges whose width does not divide evenly: every close is counted, never past bucket 29.
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        std::vector<double> closes = randomBars(5000, seed).closes;
        // A close this near to the highest one can round up to the upper edge when its bucket is
        // worked out, and must still land in the last bucket.
        closes.push_back(*std::max_element(closes.begin(), closes.end()) - 1e-13);
        const auto profile = M::volumeProfile(closes);
        QCOMPARE(profile.size(), std::size_t(30));
        int total = 0;
        for (const auto &bucket : profile)
            total += bucket.count;
        QCOMPARE(total, int(closes.size()));
    }
    // The middle value is the largest double below 1.0. It and 1.0 share the last bucket, which
    // makes the count 2.
    const std::vector<double> tight{0.0, 1.0 - 1e-16, 1.0};
    QCOMPARE(M::volumeProfile(tight).back().count, 2);
}

void TestIndicatorMath::intoBuffers_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("shortBy"); // buffers that many entries shorter than the result
    for (const QString &op : operationNames())
        for (const int n : {1, 3, 14})
            if (takesPeriod(op) || n == 14) {
                QTest::addRow("%s n=%d", qPrintable(op), n) << op << n << 0;
                // One entry short is the smallest mismatch, and so the one an unchecked write
                // would overrun by a single element.
                QTest::addRow("%s n=%d, buffers one short", qPrintable(op), n) << op << n << 1;
            }
}

// Buffers kept from an earlier computation hold old values: every entry of the result is written
// afresh, absent ones included, and a buffer of another length than the result's gets nothing but
// absent entries.
void TestIndicatorMath::intoBuffers()
{
    QFETCH(QString, operation);
    QFETCH(int, period);
    QFETCH(int, shortBy);
    // A number, not an absent mark, so an entry the operation fails to write shows up as present.
    constexpr double stale = 1234.5;
    const Bars bars = randomBars(120, 17);
    const IntoForm &form = intoForms().at(operation);
    Lines lines;
    for (std::size_t k = 0; k < form.lines; ++k) {
        const std::size_t longer = operation == "ichimoku" && k >= 2 ? 26 : 0;
        // The length is that of the true result less shortBy, including the 26 extra entries of
        // the ichimoku spans, so shortBy = 0 fits each buffer exactly.
        lines.emplace_back(bars.size() + longer - std::size_t(shortBy), stale);
    }
    // 7 is none of the directions -1, 0 and 1, so a leftover is noticed. Only supertrend writes
    // here; for the others the list is never read.
    Steps direction(bars.size() - std::size_t(shortBy), 7);
    form.run(bars, period, lines, direction);

    Outputs written;
    for (const auto &line : lines)
        written.push_back(entriesOf(line));
    // run() gives the direction as output 1, so it is added after the line for the two lists to
    // match by position.
    if (operation == "supertrend")
        written.push_back(
            directionsOf(IndicatorMath::Directions(direction.begin(), direction.end())));
    if (shortBy == 0) {
        // Exact equality: both forms have to give the same bits, not merely close values.
        QCOMPARE(written, run(operation, bars, period));
        return;
    }
    for (std::size_t k = 0; k < written.size(); ++k)
        for (const auto &entry : written[k])
            QVERIFY2(!entry || (operation == "supertrend" && k == 1 && *entry == 0),
                     qPrintable(QStringLiteral("output %1").arg(k)));
}

void TestIndicatorMath::volumeProfileIntoBuckets()
{
    std::array<M::VolumeBucket, M::volumeBuckets> buckets;
    // Values no real bucket has, so one left unwritten differs from the returned list below.
    buckets.fill({-1, -1, -1});
    const std::vector<double> closes = randomBars(500, 4).closes;
    // The array always has room for the full number of buckets, so the return value is what tells
    // the caller how many were filled: all of them here, 1 for equal closes and 0 for none.
    QCOMPARE(M::volumeProfile(closes, buckets), M::volumeBuckets);
    const auto made = M::volumeProfile(closes);
    for (std::size_t k = 0; k < M::volumeBuckets; ++k) {
        QCOMPARE(buckets[k].low, made[k].low);
        QCOMPARE(buckets[k].high, made[k].high);
        QCOMPARE(buckets[k].count, made[k].count);
    }
    QCOMPARE(M::volumeProfile(std::vector<double>(3, 1.1), buckets), std::size_t(1));
    QCOMPARE(buckets[0].count, 3);
    QCOMPARE(M::volumeProfile(std::vector<double>{}, buckets), std::size_t(0));
}

// Starts a QCoreApplication, so the tests run without a display. The class with Q_OBJECT is
// defined in this .cpp, which is why the moc output is included after it.
QTEST_GUILESS_MAIN(TestIndicatorMath)
#include "tst_indicator_math.moc"
