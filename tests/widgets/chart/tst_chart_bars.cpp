// The bar series' rules without a chart: thresholds, median, jumps, merge, anchor filter,
// placeholder bars, the live bar's guards and pages of older history.
#include "widgets/chart/chart_bars.h"
#include "widgets/chart/indicators/indicator_math.h"

#include <QTest>

using namespace ChartBars;

Q_DECLARE_METATYPE(Candle)
Q_DECLARE_METATYPE(CandleList)

namespace {

Candle bar(double open, double high, double low, double close, std::optional<qint64> time,
           bool placeholder = false)
{
    return Candle{open, high, low, close, 0, time, placeholder};
}

// Flat bars at the given closes, one minute apart from `start`.
CandleList flat(const QList<double> &closes, qint64 start = 6000)
{
    CandleList bars;
    for (int i = 0; i < closes.size(); ++i)
        bars.append(bar(closes[i], closes[i], closes[i], closes[i], start + i * 60));
    return bars;
}

Json rowsOfCloses(const QList<double> &closes)
{
    Json rows = Json::array();
    for (double close : closes)
        rows.push_back(Json{{"close", close}});
    return rows;
}

} // namespace

class TestChartBars : public QObject {
    Q_OBJECT
private slots:
    void threshold_data();
    void threshold();
    void medianAndJumps();
    void merge_data();
    void merge();
    void anchorFilter_data();
    void anchorFilter();
    void placeholders();
    void liveBar_data();
    void liveBar();
    void newBarCutsTo300();
    void olderPage();
    void timesOutOfRangeAreDropped_data();
    void timesOutOfRangeAreDropped();
    void emptySeriesIsSafeEverywhere();
};

void TestChartBars::threshold_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("period");
    QTest::addColumn<double>("threshold");
    QTest::newRow("forex H1") << "EURUSD"
                              << "H1" << 0.1;
    QTest::newRow("forex D1 triples") << "EURUSD"
                                      << "D1" << 0.3;
    QTest::newRow("forex H4 one and a half") << "EURUSD"
                                             << "H4" << 0.15;
    QTest::newRow("metal") << "XAUUSD"
                           << "M5" << 0.4;
    QTest::newRow("energy W1") << "WTI"
                               << "W1" << 1.2;
    QTest::newRow("crypto") << "BTCUSD"
                            << "M1" << 0.5;
    QTest::newRow("stock") << "AAPL"
                           << "M15" << 0.5;
    QTest::newRow("indices") << "US500"
                             << "H1" << 0.25;
    QTest::newRow("unknown symbol counts as forex") << "ZZZ"
                                                    << "M15" << 0.1;
    QTest::newRow("lower case is not in the table") << "xauusd"
                                                    << "M15" << 0.1;
}

void TestChartBars::threshold()
{
    QFETCH(QString, symbol);
    QFETCH(QString, period);
    QFETCH(double, threshold);
    QCOMPARE(anchorThreshold(symbol, period), threshold);
}

void TestChartBars::medianAndJumps()
{
    QCOMPARE(anchorMedian(flat({1, 2, 3, 4})), 3.0); // the upper middle
    QCOMPARE(anchorMedian(flat({4, 1, 3})), 3.0);
    QCOMPARE(anchorMedian({}), 0.0);

    QTest::ignoreMessage(QtDebugMsg,
                         "[ChartArea] price jump detected: idx=1 prev=1 cur=1.14 (12.3%)");
    QVERIFY(detectPriceJump(rowsOfCloses({1.00, 1.14}), "EURUSD"));
    QVERIFY(!detectPriceJump(rowsOfCloses({1.00, 1.13}), "EURUSD")); // 13 % of the lower one
    QVERIFY(!detectPriceJump(rowsOfCloses({1.00, 2.00}), "BTCUSD"));
    QVERIFY(!detectPriceJump(rowsOfCloses({1.00, 2.00}), "TSLA"));
    QVERIFY(!detectPriceJump(rowsOfCloses({1.00, 0, 2.00}), "EURUSD")); // pairs with 0 skipped
    QVERIFY(!detectPriceJump(rowsOfCloses({1.00}), "EURUSD"));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("price jump detected: idx=2"));
    QVERIFY(detectPriceJump(rowsOfCloses({1.0, 1.0, 2.0}), "ZZZ")); // unknown: checked

    QCOMPARE(periodSeconds("M15"), 900);
    QCOMPARE(periodSeconds("W1"), 604800);
    QCOMPARE(periodSeconds("m15"), 0);
    QCOMPARE(wickLimit(3600), 0.04);
    QCOMPARE(wickLimit(1800), 0.05);
}

void TestChartBars::merge_data()
{
    QTest::addColumn<CandleList>("current");
    QTest::addColumn<CandleList>("fetched");
    QTest::addColumn<CandleList>("merged");
    const CandleList fetched = flat({1.0, 1.0, 1.0}, 6000); // 6000, 6060, 6120
    CandleList withLive = fetched;
    withLive.last() = bar(1.0, 1.02, 0.99, 1.01, 6120);

    QTest::newRow("placeholders only: the fetched bars")
        << CandleList{bar(5, 5, 5, 5, 6120, true)} << fetched << fetched;
    QTest::newRow("nothing fetched: the bars in memory") << withLive << CandleList{} << withLive;
    QTest::newRow("the live bar replaces the newest fetched one")
        << withLive << fetched << withLive;

    CandleList older = fetched;
    older[1] = bar(1.0, 1.05, 0.95, 1.03, 6060);
    QTest::newRow("older fetched bars are never replaced") << older << fetched << fetched;

    CandleList newer = fetched;
    newer.append(bar(1.0, 1.01, 1.0, 1.01, 6180));
    QTest::newRow("a newer live bar is appended") << newer << fetched << newer;

    CandleList far = fetched;
    far.append(bar(1.2, 1.2, 1.2, 1.2, 6180));
    QTest::newRow("a newer bar off the anchor is dropped") << far << fetched << fetched;

    CandleList wide = fetched;
    wide.last() = bar(1.0, 1.16, 1.0, 1.0, 6120); // its high 16 % above the fetched close
    QTest::newRow("a live bar far from the fetched price stays out") << wide << fetched << fetched;
}

void TestChartBars::merge()
{
    QFETCH(CandleList, current);
    QFETCH(CandleList, fetched);
    QFETCH(CandleList, merged);
    if (QByteArray(QTest::currentDataTag()).contains("off the anchor"))
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("merge: dropped off-anchor local"));
    QCOMPARE(mergeCandles(current, fetched, 0.1), merged);
}

void TestChartBars::anchorFilter_data()
{
    QTest::addColumn<QList<double>>("closes");
    QTest::addColumn<QString>("period");
    QTest::addColumn<int>("kept");
    QTest::addColumn<bool>("recheck");
    QTest::addColumn<bool>("violation");
    QTest::newRow("4 bars: no filter, no violation")
        << QList<double>{1, 2, 3, 9} << "H1" << 4 << false << false;
    QTest::newRow("15 % above on H1 is dropped")
        << QList<double>{1, 1, 1, 1, 1.15} << "H1" << 4 << false << false;
    QTest::newRow("15 % above on D1 is kept")
        << QList<double>{1, 1, 1, 1, 1.15} << "D1" << 5 << false << false;
    QTest::newRow("kept bars straddle their own median")
        << QList<double>{0.5, 0.5, 0.91, 0.91, 1.0, 1.05, 1.05, 1.05, 1.05} << "H1" << 7 << true
        << true;
}

void TestChartBars::anchorFilter()
{
    QFETCH(QList<double>, closes);
    QFETCH(QString, period);
    QFETCH(int, kept);
    QFETCH(bool, recheck);
    QFETCH(bool, violation);
    if (kept < closes.size())
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression("anchor-filter: dropped \\d+ off-anchor"));
    const double threshold = anchorThreshold("EURUSD", period);
    const AnchorFiltered result = filterByAnchor(flat(closes), threshold);
    QCOMPARE(result.kept.size(), kept);
    QCOMPARE(result.recheck, recheck);
    QCOMPARE(anchorViolation(result.kept, threshold), violation);
}

void TestChartBars::placeholders()
{
    const qint64 bucket = 900 * 2000000;
    const CandleList bars = generateCandles(bucket, "M15", seedOf("EURUSD"), 1.1);
    QCOMPARE(bars.size(), 100);
    QCOMPARE(bars.last().time, std::optional<qint64>(bucket)); // the last starts at the bucket
    QCOMPARE(bars.first().time, std::optional<qint64>(bucket - 99 * 900));
    for (const Candle &b : bars) {
        QVERIFY(b.placeholder);
        QVERIFY(b.high >= std::max(b.open, b.close) && b.low <= std::min(b.open, b.close));
        QVERIFY(b.close >= 0.55 && b.close <= 1.65);
    }
    for (int i = 1; i < bars.size(); ++i)
        QCOMPARE(bars[i].open, bars[i - 1].close);
    QCOMPARE(generateCandles(bucket, "M15", seedOf("EURUSD"), 1.1), bars); // stable
    const CandleList untimed = generateCandles(0, "X9", seedOf("EURUSD"), 1.1);
    QVERIFY(std::all_of(untimed.cbegin(), untimed.cend(), [](const Candle &b) { return !b.time; }));
    QCOMPARE(bucketOf(1000, 0), 0);
    QCOMPARE(bucketOf(1799, 900), 900);
}

void TestChartBars::liveBar_data()
{
    QTest::addColumn<QString>("period");
    QTest::addColumn<Candle>("last");
    QTest::addColumn<double>("mid");
    QTest::addColumn<bool>("sameBar");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<QString>("message");
    const Candle hundred = bar(100, 100, 100, 100, 0);
    QTest::newRow("M1 2.1 % from the open: wick guard")
        << "M1" << hundred << 102.1 << true << false
        << "wick-guard: dropped mid=102.1 (open=100 "
           "close=100 thr=0.02 devAnchor=2.10%)";
    QTest::newRow("M1 1.9 %: applied") << "M1" << hundred << 101.9 << true << true << "";
    QTest::newRow("H1 4.5 %: wick guard")
        << "H1" << hundred << 104.5 << true << false << "wick-guard: dropped mid=104.5";
    QTest::newRow("M30 4.5 %: applied") << "M30" << hundred << 104.5 << true << true << "";
    QTest::newRow("H4 4.5 %: applied") << "H4" << hundred << 104.5 << true << true << "";
    QTest::newRow("span reaches 8 %")
        << "D1" << bar(100, 103.9, 96.0, 100, 0) << 95.9 << true << false
        << "span-guard: dropped mid=95.9 (would-be span=8.0% open=100 high=103.9 low=96)";
    QTest::newRow("span stays at 7.9 %")
        << "D1" << bar(100, 103.9, 96.0, 100, 0) << 96.0 << true << true << "";
    QTest::newRow("10 % from the last close: anchor guard")
        << "D1" << hundred << 110.0 << false << false
        << "quote anchor-guard: dropped mid=110 (lastClose=100)";
    QTest::newRow("placeholder bar")
        << "M1" << bar(100, 100, 100, 100, 0, true) << 100.5 << true << false << "";
    QTest::newRow("bar without time")
        << "M1" << bar(100, 100, 100, 100, std::nullopt) << 100.5 << true << false << "";
    QTest::newRow("new bar") << "M5" << hundred << 100.5 << false << true << "";
    QTest::newRow("unknown period") << "M2" << hundred << 100.5 << true << false << "";
}

void TestChartBars::liveBar()
{
    QFETCH(QString, period);
    QFETCH(Candle, last);
    QFETCH(double, mid);
    QFETCH(bool, sameBar);
    QFETCH(bool, applied);
    QFETCH(QString, message);
    const qint64 s = std::max<qint64>(periodSeconds(period), 60);
    const qint64 barTime = s * 100000;
    if (last.time)
        last.time = barTime;
    const qint64 now = sameBar ? barTime + s / 2 : barTime + s + 1;
    const CandleList series{bar(99, 99, 99, 99, barTime - s), last};
    if (!message.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QRegularExpression::escape(message)));
    const auto next = applyLiveCandle(series, mid, periodSeconds(period), now);
    QCOMPARE(bool(next), applied);
    if (!next)
        return;
    if (sameBar) {
        QCOMPARE(next->size(), 2);
        QCOMPARE(next->last().close, mid);
        QCOMPARE(next->last().open, last.open);
        QCOMPARE(next->last().high, std::max(last.high, mid));
        QCOMPARE(next->last().low, std::min(last.low, mid));
    } else {
        QCOMPARE(next->size(), 3);
        QCOMPARE(next->last().open, last.close); // opens at the previous close
        QCOMPARE(next->last().close, mid);
        QCOMPARE(next->last().time, std::optional<qint64>(bucketOf(now, s)));
    }
}

void TestChartBars::newBarCutsTo300()
{
    CandleList thousand;
    for (int i = 0; i < 1000; ++i)
        thousand.append(bar(1, 1, 1, 1, i * 60));
    const auto next = applyLiveCandle(thousand, 1.001, 60, 1000 * 60 + 5);
    QVERIFY(next);
    QCOMPARE(next->size(), liveSeriesCap);
    QCOMPARE(next->first().time, std::optional<qint64>(701 * 60));
    QCOMPARE(next->last().time, std::optional<qint64>(1000 * 60));
    // The local clock behind the series opens nothing.
    QVERIFY(!applyLiveCandle(thousand, 1.001, 60, 990 * 60));
}

void TestChartBars::olderPage()
{
    const CandleList current = flat({1, 1}, 6000);
    const Json rows =
        Json::array({Json{{"time", 5880}, {"open", 1}, {"high", 2}, {"low", 0.5}, {"close", 1.5}},
                     Json{{"time", 5940}, {"open", "1"}, {"close", 1}},
                     Json{{"time", 6000}, {"open", 1}, {"close", 1}}, Json{{"open", 1}}});
    const CandleList fresh = freshPageBars(rows, current);
    QCOMPARE(fresh.size(), 2); // 6000 is known, the last has no time
    QCOMPARE(fresh.first(), bar(1, 2, 0.5, 1.5, 5880));
    QCOMPARE(fresh[1].open, 1.0);
    const CandleList all = prependBars(fresh, current);
    QCOMPARE(all.size(), 4);
    QCOMPARE(all.first().time, std::optional<qint64>(5880));
    QCOMPARE(all.last().time, std::optional<qint64>(6060));
}

void TestChartBars::timesOutOfRangeAreDropped_data()
{
    QTest::addColumn<QByteArray>("time"); // JSON
    QTest::addColumn<bool>("kept");
    QTest::addColumn<bool>("paged"); // an older page reads integer times only
    QTest::newRow("now") << QByteArray("1800000000") << true << true;
    QTest::newRow("year 1") << QByteArray("-62135596800") << true << true;
    QTest::newRow("before year 1") << QByteArray("-62135596801") << false << false;
    QTest::newRow("last second of 9999") << QByteArray("253402300799") << true << true;
    QTest::newRow("near the 64-bit minimum")
        << QByteArray("-9223372036854775000") << false << false;
    QTest::newRow("near the 64-bit maximum") << QByteArray("9223372036854775000") << false << false;
    QTest::newRow("past the 64-bit maximum") << QByteArray("9223372036854775808") << false << false;
    QTest::newRow("largest unsigned") << QByteArray("18446744073709551615") << false << false;
    QTest::newRow("as text, in range") << QByteArray("\"1800000000\"") << true << false;
    QTest::newRow("as text, near the maximum")
        << QByteArray("\"9223372036854775000\"") << false << false;
}

void TestChartBars::timesOutOfRangeAreDropped()
{
    QFETCH(QByteArray, time);
    QFETCH(bool, kept);
    QFETCH(bool, paged);
    const Json rows = Json::array(
        {Json{{"time", 600}, {"open", 1}, {"high", 1}, {"low", 1}, {"close", 1}},
         Json{
             {"time", JsonText::parse(time)}, {"open", 1}, {"high", 1}, {"low", 1}, {"close", 1}}});
    if (!kept)
        QTest::ignoreMessage(QtDebugMsg,
                             "[ChartArea] kline: dropped 1 candle(s) with a time out of range");
    const CandleList bars = candlesFromRows(rows);
    QCOMPARE(bars.size(), kept ? 2 : 1);
    QCOMPARE(bars.first().time, std::optional<qint64>(600));
    if (!paged && JsonText::parse(time).is_number_integer())
        QTest::ignoreMessage(
            QtDebugMsg, "[ChartArea] older page: dropped 1 candle(s) with a time out of range");
    const CandleList fresh = freshPageBars(rows, {});
    QCOMPARE(fresh.size(), paged ? 2 : 1);
}

void TestChartBars::emptySeriesIsSafeEverywhere()
{
    QVERIFY(!applyLiveCandle({}, 1.0, 60, 6000));
    QCOMPARE(mergeCandles({}, {}, 0.1), CandleList{});
    QVERIFY(filterByAnchor({}, 0.1).kept.isEmpty());
    QVERIFY(!anchorViolation({}, 0.1));
    QVERIFY(freshPageBars(Json::array(), {}).isEmpty());
    QVERIFY(candlesFromRows(Json::object()).isEmpty());
    QVERIFY(!detectPriceJump(Json::array(), "EURUSD"));
    // The indicators take the closes of whatever series there is, also none.
    const std::vector<double> none;
    QVERIFY(IndicatorMath::sma(none, 20).empty());
    QVERIFY(IndicatorMath::ema(none, 20).empty());
    QVERIFY(IndicatorMath::boll(none, 20).middle.empty());
}

QTEST_GUILESS_MAIN(TestChartBars)
#include "tst_chart_bars.moc"
