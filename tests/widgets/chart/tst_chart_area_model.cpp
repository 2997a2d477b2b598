// The chart area's state without a view, against a feed whose answers and delays the test sets:
// tabs and operations, held saves, loads and what is dropped, automatic re-fetches, quotes and
// the watchdogs.
#include "widgets/chart/chart_area_model.h"

#include "async_wait.h"
#include "test_env.h"

#include <QSignalSpy>
#include <QTest>
#include <qcoro/qcorotimer.h>

using namespace std::chrono_literals;

namespace {

constexpr qint64 startMs = 1'800'000'000'000; // a fixed "now" of the tests

// `count` rows of M15 bars around `price`, the newest one at the bucket of `nowMs`.
Json rowsAround(double price, int count, qint64 nowMs, qint64 step = 900)
{
    const qint64 newest = nowMs / 1000 / step * step;
    Json rows = Json::array();
    for (int i = 0; i < count; ++i) {
        const double close = price * (1 + 0.0005 * ((i % 7) - 3) / 3.0);
        rows.push_back(Json{{"time", newest - (count - 1 - i) * step},
                            {"open", close},
                            {"high", close * 1.0002},
                            {"low", close * 0.9998},
                            {"close", close}});
    }
    return rows;
}

// A gateway whose answers the test decides; each request can be held back.
struct Feed {
    std::function<KlinePage(const QString &symbol, std::optional<qint64> end)> page;
    std::function<std::optional<Json>(const QString &symbol)> quote;
    QList<int> pageDelays;  // ms, one per request in turn; 0 when used up
    QList<int> quoteDelays; // likewise
    QStringList pagesAsked; // "EURUSD" or "EURUSD<end"
    int pagesDelivered = 0; // answers handed to the model, the held ones included
    int quotesAsked = 0;

    static QCoro::Task<KlinePage> answerPage(Feed *feed, QString symbol, std::optional<qint64> end)
    {
        feed->pagesAsked << (end ? symbol + QLatin1Char('<') + QString::number(*end) : symbol);
        const int delay = feed->pageDelays.isEmpty() ? 0 : feed->pageDelays.takeFirst();
        if (delay > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(delay));
        ++feed->pagesDelivered; // the model resumes with the answer right after this
        co_return feed->page ? feed->page(symbol, end) : KlinePage{};
    }
    static QCoro::Task<std::optional<Json>> answerQuote(Feed *feed, QString symbol)
    {
        ++feed->quotesAsked;
        const int delay = feed->quoteDelays.isEmpty() ? 0 : feed->quoteDelays.takeFirst();
        if (delay > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(delay));
        co_return feed->quote ? feed->quote(symbol) : std::nullopt;
    }
    ChartFeed chartFeed()
    {
        ChartFeed f;
        f.klinePage = [this](QString symbol, std::optional<qint64> end, QString, int) {
            return answerPage(this, std::move(symbol), end);
        };
        f.quote = [this](QString symbol) { return answerQuote(this, std::move(symbol)); };
        return f;
    }
};

KlinePage pageOf(Json rows, std::optional<bool> hasMore = std::nullopt)
{
    KlinePage page;
    page.emptySeries = rows.empty();
    page.candles = std::move(rows);
    page.hasMore = hasMore;
    return page;
}

double baseOf(const QString &symbol)
{
    if (symbol == QLatin1String("GBPUSD"))
        return 1.3;
    if (symbol == QLatin1String("XAUUSD"))
        return 2000;
    return 1.1;
}

struct Chart {
    static constexpr std::chrono::milliseconds refetchDelay = 30ms;
    Feed feed;
    qint64 nowMs = startMs;
    QList<Json> saves;
    std::optional<std::optional<Json>> stored; // set: the store answers this after loadDelay
    int loadDelay = 0;
    bool loadThrows = false;
    std::unique_ptr<ChartAreaModel> model;

    Chart()
    {
        feed.page = [this](const QString &symbol, std::optional<qint64>) {
            return pageOf(rowsAround(baseOf(symbol), 200, nowMs));
        };
    }
    static QCoro::Task<std::optional<Json>> load(Chart *chart)
    {
        if (chart->loadDelay > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(chart->loadDelay));
        if (chart->loadThrows)
            throw std::runtime_error("unreadable");
        co_return chart->stored ? *chart->stored : std::nullopt;
    }
    ChartAreaModel &make(std::chrono::milliseconds quotePoll = 1h, bool withStore = false)
    {
        ChartAutoStore store;
        store.save = [this](Json state) { saves << state; };
        if (withStore)
            store.load = [this] { return load(this); };
        ChartTimings timings;
        timings.quotePoll = quotePoll;
        timings.refetchDelay = refetchDelay;
        timings.nowMs = [this] { return nowMs; };
        model = std::make_unique<ChartAreaModel>(feed.chartFeed(), std::move(store),
                                                 std::move(timings));
        return *model;
    }
    ChartAreaModel &started(std::chrono::milliseconds quotePoll = 1h)
    {
        make(quotePoll).start();
        return *model;
    }
};

QStringList tabTexts(const ChartAreaModel &model)
{
    QStringList texts;
    for (const ChartTab &tab : model.tabs())
        texts << tab.symbol + QLatin1Char(' ') + tab.period;
    return texts;
}

bool waitLoaded(ChartAreaModel &model, int ms = 5000)
{
    return QTest::qWaitFor([&] { return model.tabLoaded(); }, ms);
}

// True once a timer of the re-fetch delay started now has fired. A re-fetch the model scheduled
// before has had its turn by then: equal precise timers fire in the order they started.
bool refetchDelayPassed()
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    QSignalSpy fired(&timer, &QTimer::timeout);
    timer.start(Chart::refetchDelay);
    return fired.wait();
}

} // namespace

class TestChartAreaModel : public QObject {
    Q_OBJECT
private slots:
    void freshStartShowsThreeTabs();
    void closeTab_data();
    void closeTab();
    void openSymbol_data();
    void openSymbol();
    void zoomStepsAndClamps();
    void addIndicatorSkipsTypeAndPeriodTwins();
    void savesWaitForTheStartLoad_data();
    void savesWaitForTheStartLoad();
    void storedTabsReadAtOnceAreTheFirstLoad_data();
    void storedTabsReadAtOnceAreTheFirstLoad();
    void staleLoadIsDropped();
    void emptyAnswerMarksOnlyItsOwnTab();
    void emptyAfterFilteringKeepsTheBars();
    void anchorRecheckIsGuarded();
    void autoRefetch_data();
    void autoRefetch();
    void quotes_data();
    void quotes();
    void quoteOfAnOldSymbolIsDropped();
    void olderPageOfAnOldSymbolIsDropped();
    void pagingEndsAtTheBoundary();
    void freezeWatchdog();
    void dayRolloverWatchdog();
    void templatesAndWorkspaces();
};

void TestChartAreaModel::freshStartShowsThreeTabs()
{
    Chart chart;
    ChartAreaModel &model = chart.make();
    QCOMPARE(tabTexts(model), QStringList({"EURUSD M15", "GBPUSD H1", "XAUUSD M5"}));
    QCOMPARE(model.candles().size(), 100); // placeholders before anything started
    QVERIFY(chart.feed.pagesAsked.isEmpty());
    model.start();
    QVERIFY(waitLoaded(model));
    QCOMPARE(model.activeSymbol(), QString("EURUSD"));
    QCOMPARE(model.candles().size(), 200);
    QVERIFY(!model.candles().last().placeholder);
    QVERIFY(model.showGrid() && !model.showVolume() && model.showCrosshair());
}

void TestChartAreaModel::closeTab_data()
{
    QTest::addColumn<int>("active");
    QTest::addColumn<int>("closed");
    QTest::addColumn<QStringList>("symbols");
    QTest::addColumn<int>("activeAfter");
    QTest::newRow("B active, close A: C becomes active")
        << 1 << 0 << QStringList{"GBPUSD", "XAUUSD"} << 1;
    QTest::newRow("B active, close C: B stays") << 1 << 2 << QStringList{"EURUSD", "GBPUSD"} << 1;
    QTest::newRow("C active, close C: B") << 2 << 2 << QStringList{"EURUSD", "GBPUSD"} << 1;
    QTest::newRow("A active, close A: B") << 0 << 0 << QStringList{"GBPUSD", "XAUUSD"} << 0;
    QTest::newRow("out of range: nothing")
        << 0 << 5 << QStringList{"EURUSD", "GBPUSD", "XAUUSD"} << 0;
}

void TestChartAreaModel::closeTab()
{
    QFETCH(int, active);
    QFETCH(int, closed);
    QFETCH(QStringList, symbols);
    QFETCH(int, activeAfter);
    Chart chart;
    ChartAreaModel &model = chart.started();
    model._switchTab(active);
    QVERIFY(waitLoaded(model));
    const int saves = int(chart.saves.size());
    chart.feed.pageDelays = {100}; // the reload stays out for a while
    model._closeTab(closed);
    QStringList shown;
    for (const ChartTab &tab : model.tabs())
        shown << tab.symbol;
    QCOMPARE(shown, symbols);
    QCOMPARE(model.activeTab(), activeAfter);
    const bool closedOne = symbols.size() == 2;
    QCOMPARE(chart.saves.size(), saves + (closedOne ? 1 : 0));
    if (closedOne) {
        QVERIFY(!model.tabLoaded()); // reloads whichever tab was closed
        QVERIFY(waitLoaded(model));
    }
}

void TestChartAreaModel::openSymbol_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QStringList>("tabs");
    QTest::addColumn<int>("active");
    QTest::newRow("existing keeps its period")
        << "GBPUSD" << QStringList{"EURUSD M15", "GBPUSD H1", "XAUUSD M5"} << 1;
    QTest::newRow("case counts: appended")
        << "gbpusd" << QStringList{"EURUSD M15", "GBPUSD H1", "XAUUSD M5", "gbpusd M15"} << 3;
    QTest::newRow("new symbol appended as M15")
        << "USDJPY" << QStringList{"EURUSD M15", "GBPUSD H1", "XAUUSD M5", "USDJPY M15"} << 3;
}

void TestChartAreaModel::openSymbol()
{
    QFETCH(QString, symbol);
    QFETCH(QStringList, tabs);
    QFETCH(int, active);
    Chart chart;
    ChartAreaModel &model = chart.started();
    model.openSymbol(symbol);
    QCOMPARE(tabTexts(model), tabs);
    QCOMPARE(model.activeTab(), active);
    QCOMPARE(chart.saves.size(), 1);
    QCOMPARE(chart.saves.last()["activeTab"].get<int>(), active);
    QCOMPARE(chart.feed.pagesAsked.last(), symbol);
}

void TestChartAreaModel::zoomStepsAndClamps()
{
    Chart chart;
    ChartAreaModel &model = chart.make();
    QList<int> in;
    for (int i = 0; i < 8; ++i) {
        model.zoomIn();
        in << model.visibleBars();
    }
    QCOMPARE(in, QList<int>({42, 29, 20, 14, 10, 7, 5, 5})); // 5 × 0.7 rounds to 4, clamped
    ChartAreaModel &fresh = chart.make();
    QList<int> out;
    for (int i = 0; i < 7; ++i) {
        fresh.zoomOut();
        out << fresh.visibleBars();
    }
    QCOMPARE(out, QList<int>({86, 123, 176, 251, 359, 500, 500}));
    QVERIFY(chart.saves.isEmpty()); // zoom never saves
}

void TestChartAreaModel::addIndicatorSkipsTypeAndPeriodTwins()
{
    Chart chart;
    ChartAreaModel &model = chart.started();
    model.addIndicator(IndicatorDef("MA", 20, 0xFFFF0000));
    QCOMPARE(chart.saves.size(), 1);
    model.addIndicator(IndicatorDef("MA", 20, 0xFF00FF00, true)); // colour and style not compared
    QCOMPARE(model.indicators().size(), 1);
    QCOMPARE(model.indicators().first().color(), 0xFFFF0000u);
    QCOMPARE(chart.saves.size(), 1);
    model.addIndicator(IndicatorDef("MA", 21));
    model.addIndicator(IndicatorDef("EMA", 20));
    QCOMPARE(model.indicators().size(), 3);
    QCOMPARE(chart.saves.size(), 3);
}

void TestChartAreaModel::savesWaitForTheStartLoad_data()
{
    QTest::addColumn<QString>("outcome");
    QTest::newRow("read") << "read";
    QTest::newRow("missing") << "missing";
    QTest::newRow("damaged") << "damaged";
}

void TestChartAreaModel::savesWaitForTheStartLoad()
{
    QFETCH(QString, outcome);
    Chart chart;
    chart.loadDelay = 100;
    if (outcome == QLatin1String("read"))
        chart.stored = std::optional<Json>(
            Json{{"tabs", Json::array({Json{{"symbol", "USDJPY"}, {"period", "H4"}},
                                       Json{{"symbol", "XAUUSD"}, {"period", "D1"}}})},
                 {"activeTab", 1},
                 {"drawObjects", Json::array({Json{{"type", "hline"}}})}});
    else if (outcome == QLatin1String("missing"))
        chart.stored = std::optional<Json>();
    else
        chart.loadThrows = true;
    ChartAreaModel &model = chart.make(1h, true);
    model.start();
    // A tap and a symbol from the main window before the stored tabs are back: no save yet.
    model._switchTab(1);
    model.openSymbol("AUDUSD");
    model.toggleGrid();
    QVERIFY(chart.saves.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(chart.saves.size(), 1, 5000); // the held save, once
    if (outcome == QLatin1String("read")) {
        QCOMPARE(tabTexts(model), QStringList({"USDJPY H4", "XAUUSD D1"}));
        QCOMPARE(chart.saves.first()["tabs"].size(), size_t(2));
        QCOMPARE(chart.saves.first()["drawObjects"].size(), size_t(1));
        QVERIFY(waitLoaded(model));
        QCOMPARE(chart.feed.pagesAsked.last(), QString("XAUUSD"));
    } else {
        QCOMPARE(model.activeSymbol(), QString("AUDUSD")); // the changes made meanwhile stay
    }
    model.toggleVolume();
    QCOMPARE(chart.saves.size(), 2); // from now on each change saves at once
}

void TestChartAreaModel::storedTabsReadAtOnceAreTheFirstLoad_data()
{
    QTest::addColumn<bool>("stored");
    QTest::addColumn<int>("loadDelay");
    QTest::addColumn<QStringList>("asked");
    QTest::newRow("read at once: only the restored tab") << true << 0 << QStringList({"XAUUSD"});
    QTest::newRow("read later: the default tab, then the restored one")
        << true << 100 << QStringList({"EURUSD", "XAUUSD"});
    QTest::newRow("none stored: the default tab") << false << 0 << QStringList({"EURUSD"});
}

void TestChartAreaModel::storedTabsReadAtOnceAreTheFirstLoad()
{
    QFETCH(bool, stored);
    QFETCH(int, loadDelay);
    QFETCH(QStringList, asked);
    Chart chart;
    chart.loadDelay = loadDelay;
    chart.stored =
        stored ? std::optional<Json>(
                     Json{{"tabs", Json::array({Json{{"symbol", "USDJPY"}, {"period", "H4"}},
                                                Json{{"symbol", "XAUUSD"}, {"period", "H1"}}})},
                          {"activeTab", 1}})
               : std::optional<Json>();
    ChartAreaModel &model = chart.make(1h, true);
    model.start();
    QVERIFY(QTest::qWaitFor(
        [&] { return model.activeSymbol() == asked.last() && model.tabLoaded(); }, 5000));
    QCOMPARE(chart.feed.pagesAsked, asked);
}

void TestChartAreaModel::staleLoadIsDropped()
{
    Chart chart;
    chart.feed.pageDelays = {150, 0};
    ChartAreaModel &model = chart.started();
    model._switchTab(1); // while EURUSD's first load is still out
    QVERIFY(waitLoaded(model));
    QCOMPARE(model.activeSymbol(), QString("GBPUSD"));
    QTRY_COMPARE(chart.feed.pagesDelivered, 2); // EURUSD's held answer too
    QCOMPARE(model.candles().last().close,
             rowsAround(1.3, 200, chart.nowMs).back()["close"].get<double>());
    QCOMPARE(model.failCount(), 0);
}

void TestChartAreaModel::emptyAnswerMarksOnlyItsOwnTab()
{
    Chart chart;
    chart.feed.page = [&chart](const QString &symbol, std::optional<qint64>) {
        if (symbol == QLatin1String("EURUSD"))
            return pageOf(Json::array()); // an empty series
        return pageOf(rowsAround(1.3, 200, chart.nowMs));
    };
    chart.feed.pageDelays = {150, 0};
    ChartAreaModel &model = chart.started();
    model.switchSymbol("GBPUSD"); // the same tab index, another symbol
    QVERIFY(waitLoaded(model));
    QTRY_COMPARE(chart.feed.pagesDelivered, 2);
    QVERIFY(!model.tabNoData()); // EURUSD's empty answer is not GBPUSD's

    // Its own tab: empty marks no data, a failure counts and marks nothing; the bars stay.
    model.switchSymbol("EURUSD");
    QTRY_VERIFY_WITH_TIMEOUT(model.tabNoData(), 5000);
    QVERIFY(!model.tabLoaded());
    QCOMPARE(model.candles().size(), 100);
    QCOMPARE(model.failCount(), 0);
    chart.feed.page = [](const QString &, std::optional<qint64>) { return KlinePage{}; };
    model.switchSymbol("USDCAD");
    QTRY_COMPARE_WITH_TIMEOUT(model.failCount(), 1, 5000);
    QVERIFY(!model.tabNoData());
    QVERIFY(!model.candles().isEmpty());
}

void TestChartAreaModel::emptyAfterFilteringKeepsTheBars()
{
    Chart chart;
    chart.feed.page = [](const QString &, std::optional<qint64>) {
        Json rows = Json::array();
        for (int i = 0; i < 40; ++i)
            rows.push_back(Json{{"time", 900 * (2000000 + i)},
                                {"open", 1.1},
                                {"high", 1.1},
                                {"low", 0},
                                {"close", 1.1}});
        return pageOf(rows); // rows the gateway let through, none of them a valid bar
    };
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("no valid candle left after filtering"));
    ChartAreaModel &model = chart.started();
    QTRY_VERIFY_WITH_TIMEOUT(model.tabNoData(), 5000);
    QVERIFY(!model.tabLoaded());
    QCOMPARE(model.candles().size(), 100);
    // Every operation on that state stays safe.
    model.zoomIn();
    model.setBarOffset(1000);
    model._maybeLoadOlderHistory();
    model._maybeRefetchFrozenChart();
    QVERIFY(!model._applyLiveCandle(1.1));
    QVERIFY(model.getChartData().is_object());
    QCOMPARE(model.barOffset(), model._maxBarOffset());
}

void TestChartAreaModel::anchorRecheckIsGuarded()
{
    Chart chart;
    // The same page every time, whose kept bars straddle their own median.
    chart.feed.page = [&chart](const QString &, std::optional<qint64>) {
        const QList<double> closes{0.5, 0.5, 0.91, 0.91, 1.0, 1.05, 1.05, 1.05, 1.05};
        Json rows = Json::array();
        const qint64 newest = chart.nowMs / 1000 / 900 * 900;
        for (int i = 0; i < 40; ++i) {
            const double close = closes[i % closes.size()];
            rows.push_back(Json{{"time", newest - (39 - i) * 900},
                                {"open", close},
                                {"high", close},
                                {"low", close},
                                {"close", close}});
        }
        return pageOf(rows);
    };
    ChartAreaModel &model = chart.started();
    QVERIFY(waitLoaded(model));
    QTRY_COMPARE(chart.feed.pagesDelivered, 2);
    QVERIFY(refetchDelayPassed());
    QCOMPARE(chart.feed.pagesAsked.size(), 2); // one re-check, then the 30 s stamp holds
    QVERIFY(model.anchorViolationFound());
    QCOMPARE(model.lastAutoRefetch(), std::optional<qint64>(chart.nowMs));
}

void TestChartAreaModel::autoRefetch_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("jump");
    QTest::addColumn<int>("loads");
    QTest::addColumn<QString>("reason");
    QTest::newRow("29 rows: once more") << 29 << false << 2 << "incomplete (29 candles)";
    QTest::newRow("30 rows: nothing") << 30 << false << 1 << "";
    QTest::newRow("a jump: once more") << 200 << true << 2 << "price jump >=10%";
}

void TestChartAreaModel::autoRefetch()
{
    QFETCH(int, rows);
    QFETCH(bool, jump);
    QFETCH(int, loads);
    QFETCH(QString, reason);
    Chart chart;
    chart.feed.page = [&chart, rows, jump](const QString &, std::optional<qint64>) {
        Json answer = rowsAround(1.1, rows, chart.nowMs);
        if (jump)
            answer[size_t(rows - 1)]["close"] = 1.1 * 1.15; // 13 % over the close before
        return pageOf(answer);
    };
    if (jump)
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("price jump detected"));
    if (!reason.isEmpty())
        QTest::ignoreMessage(QtDebugMsg,
                             QString("[ChartArea] kline auto-refetch: " + reason).toUtf8());
    if (jump)
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("price jump detected"));
    ChartAreaModel &model = chart.started();
    QVERIFY(waitLoaded(model));
    QTRY_COMPARE(chart.feed.pagesDelivered, loads);
    QVERIFY(refetchDelayPassed());
    // The second answer looks the same, but the first re-fetch is less than 30 s ago.
    QCOMPARE(chart.feed.pagesAsked.size(), loads);
}

void TestChartAreaModel::quotes_data()
{
    QTest::addColumn<double>("mid");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("applied");
    QTest::newRow("a small move") << 1.1005 << true << true;
    QTest::newRow("12 % away: shown, not applied") << 1.232 << true << false;
    QTest::newRow("15 % away: dirty, not shown") << 1.27 << false << false;
    QTest::newRow("no price") << 0.0 << false << false;
}

void TestChartAreaModel::quotes()
{
    QFETCH(double, mid);
    QFETCH(bool, shown);
    QFETCH(bool, applied);
    Chart chart;
    chart.feed.page = [&chart](const QString &, std::optional<qint64>) {
        Json rows = rowsAround(1.1, 200, chart.nowMs);
        for (Json &row : rows)
            for (const char *key : {"open", "high", "low", "close"})
                row[key] = 1.1;
        return pageOf(rows);
    };
    chart.feed.quote = [](const QString &) {
        return std::optional<Json>(Json{{"bid", 1.0999}, {"ask", 1.1001}});
    };
    ChartAreaModel &model = chart.started();
    QVERIFY(waitLoaded(model));
    QCOMPARE(model.bid(), 1.0999);
    chart.feed.quote = [mid](const QString &) {
        return std::optional<Json>(Json{{"bid", mid - 0.0001}, {"ask", mid + 0.0001}});
    };
    if (!applied && shown)
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("quote anchor-guard: dropped"));
    if (!shown && mid > 0)
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("dirty quote .* not applied"));
    const int stale = model.staleTicks();
    QVERIFY(waitWithin(model._fetchQuote()));
    QCOMPARE(qFuzzyCompare(model.bid(), mid - 0.0001), shown);
    QCOMPARE(qFuzzyCompare(model.candles().last().close, mid), applied);
    QCOMPARE(model.staleTicks(), applied ? 0 : stale + 1);
    QCOMPARE(model.failCount(), 0);
}

void TestChartAreaModel::quoteOfAnOldSymbolIsDropped()
{
    Chart chart;
    chart.feed.quote = [](const QString &symbol) {
        return std::optional<Json>(Json{{"bid", baseOf(symbol)}, {"ask", baseOf(symbol) + 0.0002}});
    };
    chart.feed.quoteDelays = {0, 150};
    ChartAreaModel &model = chart.started();
    QVERIFY(waitLoaded(model));
    auto poll = model._fetchQuote(); // EURUSD's quote, held back
    model.switchSymbol("XAUUSD");
    QVERIFY(waitWithin(std::move(poll)));
    QCOMPARE(model.quoteSymbol(), QString("EURUSD")); // from the first poll only
    QVERIFY(model.bid() < 2);
    QVERIFY(waitLoaded(model));
    // The placeholders of XAUUSD were built around its own price, not EURUSD's.
    QVERIFY(waitWithin(model._fetchQuote()));
    QCOMPARE(model.quoteSymbol(), QString("XAUUSD"));
    QCOMPARE(model.bid(), 2000.0);
}

void TestChartAreaModel::olderPageOfAnOldSymbolIsDropped()
{
    Chart chart;
    chart.feed.page = [&chart](const QString &symbol, std::optional<qint64> end) {
        if (!end)
            return pageOf(rowsAround(baseOf(symbol), 200, chart.nowMs), true);
        return pageOf(rowsAround(baseOf(symbol), 200, (*end - 900) * 1000), true);
    };
    ChartAreaModel &model = chart.started();
    QVERIFY(waitLoaded(model));
    model.setBarOffset(model._maxBarOffset());
    chart.feed.pageDelays = {150};
    auto page = model._loadOlderHistory();
    QVERIFY(model.loadingOlder());
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("dropped an older page of EURUSD M15"));
    model.switchSymbol("GBPUSD");
    QVERIFY(waitWithin(std::move(page)));
    QVERIFY(!model.loadingOlder());
    QVERIFY(waitLoaded(model));
    QCOMPARE(model.candles().size(), 200);
    QVERIFY(model.candles().first().close > 1.2); // GBPUSD's bars only

    // Panned to the left edge, the same chart pages in.
    model.setBarOffset(model._maxBarOffset() - 20);
    const qint64 oldest = *model.candles().first().time;
    model._maybeLoadOlderHistory();
    QTRY_COMPARE_WITH_TIMEOUT(model.candles().size(), 400, 5000);
    QCOMPARE(chart.feed.pagesAsked.last(), "GBPUSD<" + QString::number(oldest));
    QCOMPARE(model.barOffset(), 120 + 200); // the same bars stay in view
}

void TestChartAreaModel::pagingEndsAtTheBoundary()
{
    Chart chart;
    chart.feed.page = [&chart](const QString &symbol, std::optional<qint64> end) {
        if (!end)
            return pageOf(rowsAround(baseOf(symbol), 200, chart.nowMs));
        return pageOf(rowsAround(baseOf(symbol), 1, *end * 1000), false); // only the known bar
    };
    ChartAreaModel &model = chart.started();
    QVERIFY(waitLoaded(model));
    QSignalSpy notices(&model, &ChartAreaModel::noticeRequested);
    model.setBarOffset(model._maxBarOffset());
    QVERIFY(waitWithin(model._loadOlderHistory()));
    QVERIFY(model.historyExhausted());
    QCOMPARE(model.hasMoreHistory(), std::optional<bool>(false));
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.first().first().toString(), QString("history_boundary"));
    model._maybeLoadOlderHistory();
    QCOMPARE(notices.size(), 1); // once in the chart area's life
    QCOMPARE(model.candles().size(), 200);

    // A failed page is no boundary: the next pan step asks again.
    Chart failing;
    failing.feed.page = [&failing](const QString &symbol, std::optional<qint64> end) {
        return end ? KlinePage{} : pageOf(rowsAround(baseOf(symbol), 200, failing.nowMs));
    };
    ChartAreaModel &other = failing.started();
    QVERIFY(waitLoaded(other));
    other.setBarOffset(other._maxBarOffset());
    QVERIFY(waitWithin(other._loadOlderHistory()));
    QVERIFY(!other.historyExhausted());
    QVERIFY(!other.loadingOlder());
}

void TestChartAreaModel::freezeWatchdog()
{
    Chart chart;
    chart.feed.quote = [](const QString &) {
        return std::optional<Json>(Json{{"bid", 1.1}, {"ask", 1.1002}});
    };
    ChartAreaModel &model = chart.started();
    QVERIFY(waitLoaded(model));
    const int loads = int(chart.feed.pagesAsked.size());
    for (int i = 0; i < 11; ++i)
        QVERIFY(waitWithin(model._fetchQuote()));
    QCOMPARE(chart.feed.pagesAsked.size(), loads); // 11 stale polls: not yet
    QTest::ignoreMessage(QtDebugMsg,
                         "[ChartArea] freeze-watchdog: quotes stale 12 ticks, refetch kline");
    QVERIFY(waitWithin(model._fetchQuote()));
    QCOMPARE(chart.feed.pagesAsked.size(), loads + 1);
    QCOMPARE(model.staleTicks(), 0);
    for (int i = 0; i < 12; ++i)
        QVERIFY(waitWithin(model._fetchQuote()));
    QCOMPARE(chart.feed.pagesAsked.size(), loads + 1); // within 30 s of the last re-load
    chart.nowMs += 31'000;
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("freeze-watchdog"));
    QVERIFY(waitWithin(model._fetchQuote()));
    QCOMPARE(chart.feed.pagesAsked.size(), loads + 2);
}

void TestChartAreaModel::dayRolloverWatchdog()
{
    Chart chart;
    chart.feed.page = [&chart](const QString &, std::optional<qint64>) {
        return pageOf(rowsAround(1.1, 200, chart.nowMs - 86'400'000)); // ends yesterday
    };
    // The first poll after the first load already sees it.
    QTest::ignoreMessage(QtDebugMsg,
                         "[ChartArea] day-rollover guard: last candle day < today, refetch kline");
    ChartAreaModel &model = chart.started();
    QVERIFY(waitLoaded(model));
    const int loads = 2;
    QCOMPARE(chart.feed.pagesAsked.size(), loads);
    model._maybeRefetchFrozenChart();
    QCOMPARE(chart.feed.pagesAsked.size(), loads); // within 300 s
    chart.nowMs += 299'000;
    for (int i = 0; i < 20; ++i)
        QVERIFY(waitWithin(model._fetchQuote())); // no quote: stale, but the freeze check waits
    QCOMPARE(chart.feed.pagesAsked.size(), loads);
    chart.nowMs += 2'000;
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("day-rollover guard"));
    model._maybeRefetchFrozenChart();
    QCOMPARE(chart.feed.pagesAsked.size(), loads + 1);
}

void TestChartAreaModel::templatesAndWorkspaces()
{
    Chart chart;
    ChartAreaModel &model = chart.started();
    model.addIndicator(IndicatorDef("RSI", 14));
    const int saves = int(chart.saves.size());
    QVERIFY(model.applyTemplate(Json{{"symbol", ""}, {"period", "H4"}}).isEmpty());
    QCOMPARE(model.activePeriod(), QString("M15"));
    QVERIFY(model.applyTemplate(Json{{"symbol", "XAUUSD"}, {"showGrid", "yes"}}).isEmpty());
    QCOMPARE(tabTexts(model).first(), QString("XAUUSD M15"));
    QVERIFY(model.showGrid());
    QVERIFY(!model.applyTemplate(Json{{"symbol", 5}}).isEmpty());
    QVERIFY(model.applyTemplate(Json{{"indicators", Json::array()}}).isEmpty());
    QVERIFY(model.indicators().isEmpty());
    QCOMPARE(chart.saves.size(), saves); // templates never save

    const Json data = model.getChartData();
    QStringList keys;
    for (const auto &[key, value] : data.items())
        keys << QString::fromStdString(key);
    QCOMPARE(keys,
             QStringList({"symbol", "period", "showGrid", "showVolume", "indicators", "saved_at"}));

    const QString error =
        waitWithin(model.loadWorkspaceState(
                       Json{{"tabs", Json::array({Json{{"symbol", "USDJPY"}}, Json::object()})},
                            {"activeTab", 7}}))
            .value_or("no answer");
    QVERIFY(error.isEmpty());
    QCOMPARE(tabTexts(model), QStringList({"USDJPY M15", "EURUSD M15"}));
    QCOMPARE(model.activeTab(), 1);
    QVERIFY(model.tabLoaded());
    QCOMPARE(chart.saves.size(), saves + 1);
    QVERIFY(!waitWithin(model.loadWorkspaceState(Json{{"tabs", "x"}})).value_or("").isEmpty());
    QCOMPARE(chart.saves.size(), saves + 1);
}

QTEST_GUILESS_MAIN(TestChartAreaModel)
#include "tst_chart_area_model.moc"
