// The chart area against the service double: bars of a tab, the live last bar, paging by a drag to
// the left edge, a page dropped by a symbol switch, both watchdogs, the tab strip and the new-chart
// dialog clicked for real, and an empty answer.
#include "widgets/chart/chart_area.h"

#include "async_wait.h"
#include "debug_lines.h"
#include "service_double.h"
#include "services/desktop/language_service.h"
#include "services/trade/market_api_service.h"
#include "view_shot.h"
#include "widgets/chart/overlays/chart_canvas_covers.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace std::chrono_literals;

namespace {

// Counted by the double, not read from its log, which the fast polls of these tests scroll.
int klineRequests(ServiceDouble &service, const QString &symbol = {})
{
    return service.requestCount("GET", QStringLiteral("/api/v1/market/kline/") + symbol);
}

void sendHover(QWidget *canvas, QPointF at)
{
    QMouseEvent move(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(canvas, &move);
}

double quoteMid(ServiceDouble &service, const QString &symbol)
{
    const Json answer = service.control("GET", QStringLiteral("/api/v1/market/price/") + symbol);
    return (answer["data"]["bid"].get<double>() + answer["data"]["ask"].get<double>()) / 2;
}

// A page of 40 EURUSD M15 bars up to now, with `before` and `after` written around them as the
// times of one more bar each, exactly as a broken gateway would send them.
QByteArray pageAround(const QByteArray &before, const QByteArray &after)
{
    const qint64 newest = QDateTime::currentSecsSinceEpoch() / 900 * 900;
    const auto row = [](const QByteArray &time, double close) {
        return QByteArray(R"({"time":)") + time + R"(,"open":)" +
               QByteArray::number(close - 0.0004) + R"(,"high":)" +
               QByteArray::number(close + 0.0006) + R"(,"low":)" +
               QByteArray::number(close - 0.0007) + R"(,"close":)" + QByteArray::number(close) +
               "}";
    };
    QByteArrayList rows{row(before, 1.085)};
    for (int i = 0; i < 40; ++i)
        rows << row(QByteArray::number(newest - (39 - i) * 900), 1.085 + 0.0002 * (i % 7));
    rows << row(after, 1.086);
    return R"({"success":true,"has_more":true,"data":[)" + rows.join(',') + "]}";
}

} // namespace

class TestChartArea : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void tabLoadsAndItsLastBarFollowsPrices();
    void dragToTheLeftEdgePagesInOlderBars();
    void symbolSwitchDropsThePageInFlight();
    void frozenChartIsReloaded();
    void dayRolloverReloads();
    void tabStripAndNewChartDialog();
    void emptyAnswerShowsNoData();
    void failedLoadSaysSoUntilBarsCome();
    void candleTimesAtTheEndsOfTheRangeAreDropped_data();
    void candleTimesAtTheEndsOfTheRangeAreDropped();

private:
    std::unique_ptr<ChartArea> make(std::chrono::milliseconds quotePoll = 1h,
                                    std::function<qint64()> now = {});

    std::unique_ptr<ServiceDouble> _double;
    std::unique_ptr<LanguageService> _language;
    ChartAreaKey _key;
};

void TestChartArea::initTestCase()
{
    _double = std::make_unique<ServiceDouble>();
    QVERIFY(_double->start());
    _language = std::make_unique<LanguageService>();
}

void TestChartArea::init()
{
    QVERIFY(_double->control("POST", "/_double/market/freeze", Json{{"frozen", true}}).is_object());
    _double->clearFaults();
    _double->clearRequests();
}

void TestChartArea::cleanup()
{
    _double->control("POST", "/_double/market/freeze", Json{{"frozen", false}});
}

std::unique_ptr<ChartArea> TestChartArea::make(std::chrono::milliseconds quotePoll,
                                               std::function<qint64()> now)
{
    ChartTimings timings;
    timings.quotePoll = quotePoll;
    timings.nowMs = std::move(now);
    auto area = std::make_unique<ChartArea>(_key, *_language, nullptr, ChartFeed::gateway(),
                                            ChartAutoStore{}, std::move(timings));
    area->resize(900, 500);
    area->show();
    return area;
}

void TestChartArea::tabLoadsAndItsLastBarFollowsPrices()
{
    auto area = make(50ms);
    ChartAreaModel &model = area->model();
    QCOMPARE(_key.state(), &model);
    QTRY_VERIFY_WITH_TIMEOUT(model.tabLoaded(), 10000);
    QCOMPARE(model.candles().size(), 1000);
    QStringList targets;
    for (const Json &request : _double->requests())
        targets << QString::fromStdString(request.value("target", std::string()));
    QVERIFY(targets.contains("/api/v1/market/kline/EURUSD?interval=15min&output_size=1000"));
    QTRY_VERIFY_WITH_TIMEOUT(model.quoteSymbol() == QLatin1String("EURUSD"), 5000);

    const double mid = quoteMid(*_double, "EURUSD") * 1.0008;
    QVERIFY(
        _double->control("POST", "/_double/market/price", Json{{"symbol", "EURUSD"}, {"mid", mid}})
            .is_object());
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(model.candles().last().close - mid) < 2e-5, 5000);
    QVERIFY(std::abs(model.bid() - mid) < 5e-5);
    QVERIFY(model.candles().last().high >= model.candles().last().close);
    saveShot(area.get(), "chart_area_live");
}

void TestChartArea::dragToTheLeftEdgePagesInOlderBars()
{
    auto area = make();
    ChartAreaModel &model = area->model();
    QTRY_VERIFY_WITH_TIMEOUT(model.tabLoaded(), 10000);
    QWidget *canvas = area->findChild<QWidget *>("chartCanvas");
    QVERIFY(canvas);
    const qint64 oldest = *model.candles().first().time;
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(20, 200));
    QMouseEvent move(QEvent::MouseMove, QPointF(30000, 200),
                     canvas->mapToGlobal(QPointF(30000, 200)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(canvas, &move);
    QCOMPARE(model.barOffset(), model._maxBarOffset());
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(30000, 200));
    QTRY_COMPARE_WITH_TIMEOUT(model.candles().size(), 1999, 10000); // the oldest bar was known
    QVERIFY(*model.candles().first().time < oldest);
    QCOMPARE(model.barOffset(), model._maxBarOffset()); // the same bars stay in view
    bool endTimeAsked = false;
    for (const Json &request : _double->requests())
        endTimeAsked |= QString::fromStdString(request["target"].get<std::string>())
                            .endsWith(QStringLiteral("&end_time=") + QString::number(oldest));
    QVERIFY(endTimeAsked);
}

void TestChartArea::symbolSwitchDropsThePageInFlight()
{
    auto area = make();
    ChartAreaModel &model = area->model();
    QTRY_VERIFY_WITH_TIMEOUT(model.tabLoaded(), 10000);
    QVERIFY(_double->setFault("/api/v1/market/kline/{symbol}", "slow_body",
                              Json{{"delay_ms", 400}, {"count", 1}}));
    model.setBarOffset(model._maxBarOffset());
    auto page = model._loadOlderHistory();
    QVERIFY(model.loadingOlder());
    model.switchSymbol("GBPUSD");
    QTRY_VERIFY_WITH_TIMEOUT(model.tabLoaded(), 10000);
    QVERIFY(waitWithin(std::move(page)));
    QVERIFY(!model.loadingOlder());
    QCOMPARE(model.candles().size(), 1000);
    const double gbp = quoteMid(*_double, "GBPUSD");
    for (const Candle &bar : model.candles())
        QVERIFY(std::abs(bar.close - gbp) / gbp < 0.1); // not one EURUSD bar among them
}

void TestChartArea::frozenChartIsReloaded()
{
    auto area = make(20ms);
    ChartAreaModel &model = area->model();
    QTRY_VERIFY_WITH_TIMEOUT(model.tabLoaded(), 10000);
    const int loads = klineRequests(*_double);
    const std::optional<qint64> before = model.lastAutoRefetch();
    // The frozen market answers the same price: twelve polls later the bars are loaded again.
    // Twelve answered polls take long on a loaded machine; the wait reads the chart's own stamp,
    // as asking the double at every turn would stretch it far past its time.
    QTRY_VERIFY_WITH_TIMEOUT(model.lastAutoRefetch() != before, 60000);
    const std::optional<qint64> reloadedAt = model.lastAutoRefetch();
    QTRY_VERIFY_WITH_TIMEOUT(klineRequests(*_double) > loads, 10000);
    // And not again within 30 s: twelve more stale polls reach the watchdog, which would have
    // moved the stamp had it reloaded.
    QTRY_VERIFY_WITH_TIMEOUT(model.staleTicks() >= 12, 60000);
    QCOMPARE(model.lastAutoRefetch(), reloadedAt);
}

void TestChartArea::dayRolloverReloads()
{
    auto ahead = std::make_shared<qint64>(0);
    auto area = make(50ms, [ahead] { return QDateTime::currentMSecsSinceEpoch() + *ahead; });
    ChartAreaModel &model = area->model();
    QTRY_VERIFY_WITH_TIMEOUT(model.tabLoaded(), 10000);
    // The double's frozen price (and later the failed polls) may start the freeze reload at any
    // poll before midnight, so the reloads are told apart by their lines.
    DebugLines lines(QStringLiteral("ChartArea"));
    const QString rollover = QStringLiteral("day-rollover guard");
    const int loads = klineRequests(*_double);
    // The clock passes midnight while no quote comes (a closed market): the newest bar stays
    // yesterday's.
    QVERIFY(_double->setFault("/api/v1/market/prices", "status", Json{{"status", 500}}));
    *ahead = 86'400'000;
    QTRY_COMPARE_WITH_TIMEOUT(lines.count(rollover), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(klineRequests(*_double) >= loads + 1, 10000);
    // A poll answered after the reload runs the guard again, a second later on the chart's
    // clock: a second reload would move the stamp and write its line.
    const std::optional<qint64> reloadedAt = model.lastAutoRefetch();
    QVERIFY(reloadedAt);
    const int written = int(DebugLines::lines.size());
    *ahead += 1000;
    QVERIFY(waitWithin(model._fetchQuote()));
    QCOMPARE(model.lastAutoRefetch(), reloadedAt); // at most once per 300 s
    QVERIFY(DebugLines::lines.mid(written).filter(QStringLiteral("refetch kline")).isEmpty());
}

void TestChartArea::tabStripAndNewChartDialog()
{
    auto area = make();
    ChartAreaModel &model = area->model();
    QTRY_VERIFY_WITH_TIMEOUT(model.tabLoaded(), 10000);
    QTest::mouseClick(area->findChild<QToolButton *>("chartTab1"), Qt::LeftButton);
    QCOMPARE(model.activeSymbol(), QString("GBPUSD"));
    QTRY_VERIFY_WITH_TIMEOUT(model.tabLoaded(), 10000);
    QTRY_VERIFY(area->findChild<QToolButton *>("chartTabClose0"));
    QTest::mouseClick(area->findChild<QToolButton *>("chartTabClose0"), Qt::LeftButton);
    QCOMPARE(model.tabs().size(), 2);
    QCOMPARE(model.activeSymbol(), QString("XAUUSD")); // the tab that moved into its place

    const auto openDialog = [&]() -> QDialog * {
        QToolButton *add = area->findChild<QToolButton *>("chartTabAdd");
        if (!add)
            return nullptr;
        QTest::mouseClick(add, Qt::LeftButton);
        return area->window()->findChild<QDialog *>("newChartDialog");
    };
    QDialog *dialog = openDialog();
    QVERIFY(dialog);
    auto *market = dialog->findChild<QComboBox *>("newChartMarket");
    auto *symbol = dialog->findChild<QComboBox *>("newChartSymbol");
    QCOMPARE(market->count(), 5);
    QCOMPARE(symbol->currentText(), QString("EURUSD"));
    QTest::keyClick(market, Qt::Key_Down); // crypto
    QCOMPARE(symbol->currentText(), QString("BTCUSD"));
    QTest::keyClick(symbol, Qt::Key_Down);
    QCOMPARE(symbol->currentText(), QString("ETHUSD"));
    saveShot(dialog, "chart_new_chart_dialog", true);
    QTest::mouseClick(dialog->findChild<QPushButton *>("newChartAdd"), Qt::LeftButton);
    QCOMPARE(model.tabs().last(), (ChartTab{"ETHUSD", "M15"}));
    QCOMPARE(model.activeTab(), 2);
    QTRY_VERIFY(!area->window()->findChild<QDialog *>("newChartDialog"));

    dialog = openDialog();
    QVERIFY(dialog);
    QTest::mouseClick(dialog->findChild<QPushButton *>("newChartCancel"), Qt::LeftButton);
    QCOMPARE(model.tabs().size(), 3);
    QTRY_VERIFY(!area->window()->findChild<QDialog *>("newChartDialog"));

    // Without a choice: EURUSD M15, also beside an EURUSD tab.
    model.openSymbol("EURUSD");
    dialog = openDialog();
    QVERIFY(dialog);
    QTest::mouseClick(dialog->findChild<QPushButton *>("newChartAdd"), Qt::LeftButton);
    QCOMPARE(model.tabs().size(), 5);
    QCOMPARE(model.tabs().last(), (ChartTab{"EURUSD", "M15"}));
    QCOMPARE(model.activeTab(), 4);
    QTRY_VERIFY_WITH_TIMEOUT(model.tabLoaded(), 10000);
    saveShot(area.get(), "chart_area_tabs");
}

void TestChartArea::emptyAnswerShowsNoData()
{
    QVERIFY(_double->setFault("/api/v1/market/kline/{symbol}", "status",
                              Json{{"status", 200}, {"body", R"({"success":true,"data":[]})"}}));
    auto area = make();
    ChartAreaModel &model = area->model();
    QTRY_VERIFY_WITH_TIMEOUT(model.tabNoData(), 10000);
    QVERIFY(!model.tabLoaded());
    QCOMPARE(model.failCount(), 0);
    model.zoomOut();
    model._maybeLoadOlderHistory();
    QVERIFY(!area->grab().isNull());
    saveShot(area.get(), "chart_area_no_data");
}

void TestChartArea::failedLoadSaysSoUntilBarsCome()
{
    const QString klineRoute = QStringLiteral("/api/v1/market/kline/{symbol}");
    QVERIFY(_double->setFault(klineRoute, "status", Json{{"status", 500}}));
    auto area = make();
    ChartAreaModel &model = area->model();
    auto *cover = area->findChild<ChartLoadingCover *>("chartLoadingCover");
    const QString failed = _language->t(QStringLiteral("load_failed"));
    QTRY_VERIFY_WITH_TIMEOUT(model.tabLoadFailed(), 10000);
    QVERIFY(cover->isVisible());
    QCOMPARE(cover->look(), ChartLoadingCover::Look::Failed);
    QCOMPARE(cover->text(), failed);
    saveShot(area.get(), "chart_area_load_failed");
    // Polls come and go; the cover keeps saying so.
    for (int poll = 0; poll < 3; ++poll)
        QVERIFY(waitWithin(model._fetchQuote()));
    QCOMPARE(cover->text(), failed);
    QVERIFY(!model.tabLoaded());

    // A change of period loads afresh: "loading" until that load fails as well.
    const int loads = klineRequests(*_double);
    model.switchPeriod(QStringLiteral("H1"));
    QCOMPARE(cover->text(), _language->t(QStringLiteral("kline_loading")));
    QCOMPARE(cover->look(), ChartLoadingCover::Look::Loading);
    QTRY_VERIFY_WITH_TIMEOUT(klineRequests(*_double) > loads && model.tabLoadFailed(), 10000);
    QCOMPARE(cover->text(), failed);

    // The gateway answers again: the freeze watchdog's reload brings the bars.
    QVERIFY(_double->clearFaults());
    for (int poll = 0; poll < 20 && !model.lastAutoRefetch(); ++poll)
        QVERIFY(waitWithin(model._fetchQuote()));
    QVERIFY(model.lastAutoRefetch()); // twelve stale polls
    QTRY_VERIFY_WITH_TIMEOUT(model.tabLoaded(), 10000);
    QVERIFY(!cover->isVisible());
    QVERIFY(!model.tabLoadFailed());

    // A tab with bars keeps them through a failed load, and shows no cover.
    const CandleList shown = model.candles();
    QVERIFY(_double->setFault(klineRoute, "status", Json{{"status", 500}}));
    const int before = model.failCount();
    QVERIFY(waitWithin(model.refreshCandles()));
    QCOMPARE(model.failCount(), before + 1);
    QCOMPARE(model.candles().size(), shown.size());
    QCOMPARE(model.candles().last().time, shown.last().time);
    QVERIFY(model.tabLoaded());
    QVERIFY(!cover->isVisible());
}

void TestChartArea::candleTimesAtTheEndsOfTheRangeAreDropped_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("both ends of the 64-bit range")
        << QByteArray("-9223372036854775000") << QByteArray("9223372036854775000");
    QTest::newRow("past the 64-bit maximum")
        << QByteArray("9223372036854775808") << QByteArray("18446744073709551615");
}

void TestChartArea::candleTimesAtTheEndsOfTheRangeAreDropped()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    // Every page of the gateway, also the older ones, holds the two bars.
    QVERIFY(_double->setFault(
        "/api/v1/market/kline/{symbol}", "status",
        Json{{"status", 200}, {"body", pageAround(before, after).toStdString()}}));
    DebugLines lines(QStringLiteral("MarketApi"));
    auto area = make();
    ChartAreaModel &model = area->model();
    QTRY_VERIFY_WITH_TIMEOUT(model.tabLoaded(), 10000);
    QCOMPARE(model.candles().size(), 40);
    for (const Candle &bar : model.candles())
        QVERIFY(bar.time && MarketApiService::candleTimeInRange(*bar.time));
    QVERIFY(lines.count(QStringLiteral("kline EURUSD: dropped 2 candle(s) with a time out of "
                                       "range")) >= 1);
    // Painted with its time axis and the crosshair's tooltip, and paged to its oldest bar.
    QWidget *canvas = area->findChild<QWidget *>("chartCanvas");
    sendHover(canvas, QPointF(canvas->width() / 2.0, canvas->height() / 2.0));
    QVERIFY(!area->grab().isNull());
    model.setBarOffset(model._maxBarOffset());
    QVERIFY(waitWithin(model._loadOlderHistory()));
    QVERIFY(model.historyExhausted()); // the page held nothing new the chart can hold
    QCOMPARE(model.candles().size(), 40);
    QVERIFY(!area->grab().isNull());
}

QTEST_MAIN(TestChartArea)
#include "tst_chart_area.moc"
