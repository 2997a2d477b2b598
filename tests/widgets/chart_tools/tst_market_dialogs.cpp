// The market-data dialogs against the service double, with real clicks: what each shows of the
// double's data, its error views, and answers that come too late (for a period or interval no
// longer selected, or after the dialog closed) being dropped.
#include "services/desktop/language_service.h"
#include "services/session/trading_services.h"
#include "services/trade/market_api_service.h"
#include "widgets/chart_tools/chart_tool_dialogs.h"
#include "widgets/chart_tools/data_window_dialog.h"
#include "widgets/chart_tools/depth_dialog.h"
#include "widgets/chart_tools/market_data_text.h"
#include "widgets/chart_tools/multi_timeframe_dialog.h"
#include "widgets/chart_tools/symbol_props_dialog.h"
#include "widgets/chart_tools/tick_chart_dialog.h"
#include "widgets/chart_tools/tick_history_dialog.h"

#include "async_wait.h"
#include "chart_rows.h"
#include "debug_lines.h"
#include "service_double.h"
#include "test_env.h"
#include "view_shot.h"

#include <QFloat16> // QCOMPARE of a Json weighs qfloat16 overloads
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimeZone>

#include <memory>

namespace {

// The routes serve two purposes: they name the endpoint that a fault is set for, and they are
// compared with the "route" of the recorded requests. The kline route is the pattern with its
// placeholder, so it matches the requests for any symbol; the actual symbol is found in the
// request's "path".
const QString klineRoute = QStringLiteral("/api/v1/market/kline/{symbol}");
const QString pricesRoute = QStringLiteral("/api/v1/market/prices");
// Milliseconds. This has to stay well above the delays used in the tests, 800 and 1500, because a
// held answer is waited for with this limit as well.
constexpr int kWait = 10000;

// The seconds between the first two candles of a list, oldest first.
qint64 spacing(const Json &candles)
{
    if (candles.size() < 2)
        return 0;
    // The absolute value lets the helper work on lists in either order, such as the data window's,
    // which has the newest candle first. A list too short to have a spacing gives 0, which equals
    // no period that the tests compare with.
    return std::abs(candles[1]["time"].get<qint64>() - candles[0]["time"].get<qint64>());
}

// The query is recorded as a list of [name, value] pairs, and the first pair with the name counts.
// A missing parameter gives an empty string, just like an empty value.
QString queryValue(const Json &request, const char *name)
{
    for (const Json &pair : request["query"])
        if (pair[0] == name)
            return JsonText::fromStd(pair[1].get<std::string>());
    return {};
}

// Searches the whole tree below the parent, hidden widgets included, and gives nullptr when
// nothing matches. A test that expects null here therefore proves that the widget is gone and not
// merely hidden.
template <typename T> T *child(QWidget *parent, const QString &name)
{
    return parent->findChild<T *>(name);
}

QString labelText(QWidget *parent, const QString &name)
{
    auto *label = child<QLabel>(parent, name);
    return label ? label->text() : QStringLiteral("<none>");
}

// A kline answer of 20 bars a minute apart and one bar of zeros, which the client drops with a
// journal line: the sign that this answer has reached the client, and with it the dialog that
// asked, within the same turn.
Json minuteBarsAndAZeroBar()
{
    // The bars are 60 s apart, unlike those of the M5 or 1h answers, so a list that wrongly took
    // over this answer shows up in spacing().
    Json rows = barRows(QDateTime::currentMSecsSinceEpoch(), 20, 60,
                        [](int i) { return 1.08 + 0.0001 * i; });
    // The zero bar follows the newest real bar by one minute.
    rows.push_back(Json{{"time", rows.back()["time"].get<qint64>() + 60},
                        {"open", 0},
                        {"high", 0},
                        {"low", 0},
                        {"close", 0}});
    return Json{{"success", true}, {"data", rows}};
}

// The exact text that the client writes to the journal for such an answer. Counting it tells a
// test how many of the held answers have arrived, which a dropped answer would otherwise leave no
// trace of.
const QString zeroBarDropped = QStringLiteral("dropped 1 zero-value candle(s)");

} // namespace

// One service double and one language service serve all the tests, while each test gets its own
// parent window. The tests steer the double through faults, some used up by a number of answers
// and some lasting until init() clears them, and then read back the requests it recorded.
class TestMarketDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dataWindowListsNewestFirst_data();
    void dataWindowListsNewestFirst();
    void dataWindowGoodEmptyGood();
    void multiTimeframeLoadsInTurnWithOneFailure();
    void tickChartDropsTheOldPeriodsLateAnswer();
    void tickChartHeaderAndNoData();
    void tickHistoryChipsAskTheirInterval_data();
    void tickHistoryChipsAskTheirInterval();
    void tickHistoryDropsTheOldIntervalsLateAnswer();
    void tickHistoryEmptyAnswerClearsRows();
    void depthLevelsFromTheQuote();
    void depthRefreshKeepsItsWidgetsAndFocus();
    void depthErrors_data();
    void depthErrors();
    void symbolPropsWithTiers();
    void symbolPropsWithoutQuote();
    void answerAfterCloseIsDropped();

private:
    // Gives the first dialog of type T below the window, or nullptr after a failed wait, so
    // callers must check the result before using it.
    template <typename T> T *waitForDialog();
    Json klineRequests();
    Json requestsOf(const QString &route);
    // The double's market stands still, EURUSD quoted around `mid`.
    bool _eurusdStaysAt(double mid);

    // Members are destroyed in reverse order, so this one outlives the language service, the
    // double and the window.
    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<LanguageService> _language;
    std::unique_ptr<ServiceDouble> _double;
    std::unique_ptr<QWidget> _window;
    // The margin type of the simulated account, read anew at each login() call; nullopt means that
    // the account has none. It must be set before a dialog is opened to affect it.
    std::optional<QString> _marginType;
};

void TestMarketDialogs::initTestCase()
{
    _appData = std::make_unique<TempAppData>();
    _language = std::make_unique<LanguageService>();
    // If tt gave the key back, no texts would be loaded, and the later comparisons with tt(...)
    // would pass without showing that anything is translated.
    QVERIFY(tt("kline_data_error") != QLatin1String("kline_data_error"));
    _double = std::make_unique<ServiceDouble>();
    QVERIFY(_double->start());
    // The callback keeps a pointer to this test object and builds a fresh snapshot on each call,
    // so changes to _marginType reach dialogs that are opened later.
    TradingServices::current().login = [this] {
        LoginSnapshot login;
        login.marginType = _marginType;
        return login;
    };
}

// Undoes whatever the previous test left in the shared double. Faults set without a count would
// otherwise go on failing requests, old requests would spoil the counts, and a frozen market would
// keep its fixed price.
void TestMarketDialogs::init()
{
    QVERIFY(_double->clearFaults());
    QVERIFY(_double->clearRequests());
    QVERIFY(
        _double->control("POST", QStringLiteral("/_double/market/freeze"), Json{{"frozen", false}})
            .is_object());
    _marginType.reset();
    _window = std::make_unique<QWidget>();
    _window->resize(1000, 700);
    _window->show();
    // The tests send real clicks and key presses, so the window has to be on screen before any
    // dialog is opened over it.
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
}

void TestMarketDialogs::cleanup()
{
    _window.reset(); // takes its dialogs along
}

template <typename T> T *TestMarketDialogs::waitForDialog()
{
    T *dialog = nullptr;
    // On failure the QTRY macro leaves the enclosing function with a plain return, which does not
    // compile in a function that returns a pointer. The lambda gives it a void function to leave;
    // the failure is recorded, and the null pointer then reaches the caller.
    [&] { QTRY_VERIFY_WITH_TIMEOUT((dialog = _window->findChild<T *>()), kWait); }();
    return dialog;
}

// Returns the requests of one route in the order the double lists them, which the tests on the
// order of loading depend on.
Json TestMarketDialogs::requestsOf(const QString &route)
{
    Json found = Json::array();
    for (const Json &request : _double->requests())
        if (request["route"] == route.toStdString())
            found.push_back(request);
    return found;
}

// The market is frozen before the price is set; the other way round it could move again in
// between. If freezing fails, the price is not sent and the result is false. init() lifts the
// freeze for the next test.
bool TestMarketDialogs::_eurusdStaysAt(double mid)
{
    return _double
               ->control("POST", QStringLiteral("/_double/market/freeze"), Json{{"frozen", true}})
               .is_object() &&
           _double
               ->control("POST", QStringLiteral("/_double/market/price"),
                         Json{{"symbol", "EURUSD"}, {"mid", mid}})
               .is_object();
}

Json TestMarketDialogs::klineRequests()
{
    return requestsOf(klineRoute);
}

// The served closes are 1.23456 + 0.001 * i, so the newest, i = 49, is 1.28356. The symbol's
// digits decide how it is shown, 1.28356 with five and 1.28 with two, and the title carries that
// number after the bracket. A period that is not known is still named in the title but asks for
// hourly candles.
void TestMarketDialogs::dataWindowListsNewestFirst_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("step");      // seconds between the served bars
    QTest::addColumn<QString>("close"); // the newest close as the first row shows it
    QTest::newRow("EURUSD H1") << "EURUSD"
                               << "H1"
                               << "1h"
                               << "EURUSD H1(5" << 3600 << "1.28356";
    QTest::newRow("gold M5, 2 digits") << "XAUUSD"
                                       << "M5"
                                       << "5min"
                                       << "XAUUSD M5(2" << 300 << "1.28";
    QTest::newRow("unknown period asks 1h") << "EURUSD"
                                            << "X9"
                                            << "1h"
                                            << "EURUSD X9(5" << 3600 << "1.28356";
}

void TestMarketDialogs::dataWindowListsNewestFirst()
{
    QFETCH(QString, symbol);
    QFETCH(QString, period);
    QFETCH(QString, interval);
    QFETCH(QString, title);
    QFETCH(int, step);
    QFETCH(QString, close);
    // 50 bars up to 2026-03-05 12:00 UTC, the newest closing at 1.28356.
    const qint64 noon =
        QDateTime(QDate(2026, 3, 5), QTime(12, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    // The bars run from old to new, the newest at noon UTC, whereas the dialog is expected to show
    // them the other way round.
    const Json bars = barRows(noon, 50, step, [](int i) { return 1.23456 + 0.001 * i; });
    // The "status" fault also serves to hand out a fixed body with status 200. With count 1 it
    // answers just the one request that the dialog makes on opening.
    QVERIFY(_double->setFault(klineRoute, QStringLiteral("status"),
                              Json{{"status", 200},
                                   {"body", Json{{"success", true}, {"data", bars}}.dump()},
                                   {"count", 1}}));
    data_window_dialog::showDataWindowDialog(_window.get(), symbol, period);
    auto *dialog = waitForDialog<DataWindowDialog>();
    QVERIFY(dialog);
    // The progress view has to be there before any answer, so this is checked ahead of the wait.
    QVERIFY(dialog->loading());
    QVERIFY(child<QWidget>(dialog, QStringLiteral("loadingView")));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->loading(), kWait);
    QVERIFY(labelText(dialog, QStringLiteral("title")).contains(title));

    const Json &candles = dialog->candles();
    QCOMPARE(int(candles.size()), 50);
    QVERIFY(candles[0]["time"].get<qint64>() > candles[1]["time"].get<qint64>());
    const QList<QWidget *> rows = dialog->findChildren<QWidget *>(QStringLiteral("candleRow"));
    QCOMPARE(rows.size(), 50);
    // The labels of a row come in column order: the time first and the close fifth. Noon UTC is
    // shown as 20:00 because the list uses the display zone, eight hours ahead.
    const QList<QLabel *> first = rows[0]->findChildren<QLabel *>();
    QCOMPARE(first[0]->text(), QStringLiteral("03-05 20:00")); // in UTC+8
    QCOMPARE(first[4]->text(), close);

    const Json requests = klineRequests();
    // Opening the dialog must cost a single request, for 50 candles.
    QCOMPARE(int(requests.size()), 1);
    QCOMPARE(queryValue(requests[0], "interval"), interval);
    QCOMPARE(queryValue(requests[0], "output_size"), QStringLiteral("50"));
    saveShot(dialog, QStringLiteral("data_window_") + symbol);
}

// Goes through the dialog's views in turn: a table, then the error view after an empty answer,
// then a table again. Each step must remove what the one before it left.
void TestMarketDialogs::dataWindowGoodEmptyGood()
{
    data_window_dialog::showDataWindowDialog(_window.get(), QStringLiteral("EURUSD"),
                                             QStringLiteral("H1"));
    auto *dialog = waitForDialog<DataWindowDialog>();
    QVERIFY(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(child<QWidget>(dialog, QStringLiteral("candleTable")), kWait);

    // An answer that succeeds but has no candles counts as an error here. It is used up by one
    // request, so the second refresh gets the double's normal data again.
    QVERIFY(_double->setFault(
        klineRoute, QStringLiteral("status"),
        Json{{"status", 200}, {"body", R"({"success":true,"data":[]})"}, {"count", 1}}));
    QTest::mouseClick(child<QPushButton>(dialog, QStringLiteral("refreshButton")), Qt::LeftButton);
    QVERIFY(dialog->loading()); // the button shows the progress view again
    QTRY_VERIFY_WITH_TIMEOUT(child<QWidget>(dialog, QStringLiteral("errorView")), kWait);
    // The old table must have left the widget tree; merely hiding it behind the error view would
    // fail here.
    QVERIFY(!child<QWidget>(dialog, QStringLiteral("candleTable")));
    QCOMPARE(labelText(dialog, QStringLiteral("errorText")), tt("kline_data_error"));
    saveShot(dialog, QStringLiteral("data_window_error"));

    QTest::mouseClick(child<QPushButton>(dialog, QStringLiteral("refreshButton")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(child<QWidget>(dialog, QStringLiteral("candleTable")), kWait);
    // A good answer has to clear the earlier error as well as bring back the table.
    QVERIFY(!dialog->errorText());
    QCOMPARE(int(dialog->candles().size()), 50);
}

void TestMarketDialogs::multiTimeframeLoadsInTurnWithOneFailure()
{
    // The first request (M1) fails; the other three periods still come.
    QVERIFY(_double->setFault(klineRoute, QStringLiteral("status"),
                              Json{{"status", 500}, {"count", 1}}));
    // The dialog reports a tapped card through this callback; the list shows which period came and
    // that it came once.
    QStringList chosen;
    multi_timeframe_dialog::showMultiTimeframeDialog(
        _window.get(), QStringLiteral("EURUSD"),
        [&chosen](const QString &period) { chosen << period; });
    auto *dialog = waitForDialog<MultiTimeframeDialog>();
    QVERIFY(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->loading(), kWait);

    QStringList intervals;
    for (const Json &request : klineRequests())
        intervals << queryValue(request, "interval") + QLatin1Char('/') +
                         queryValue(request, "output_size");
    // The order shows that the periods are asked one after another from the shortest, and that the
    // failed first request neither stops the others nor is repeated.
    QCOMPARE(intervals, QStringList({"1min/60", "5min/60", "15min/60", "1h/60"}));

    QWidget *m1 = child<QWidget>(dialog, QStringLiteral("card_M1"));
    QVERIFY(m1);
    // The card of the failed period stays in place, with a placeholder for the chart and no
    // closing price.
    QCOMPARE(labelText(m1, QStringLiteral("noChart")), QStringLiteral("--"));
    QVERIFY(!child<QLabel>(m1, QStringLiteral("lastClose")));
    for (const QString &period :
         {QStringLiteral("M5"), QStringLiteral("M15"), QStringLiteral("H1")}) {
        QWidget *card = child<QWidget>(dialog, QStringLiteral("card_") + period);
        QVERIFY(card);
        QVERIFY(child<QWidget>(card, QStringLiteral("miniChart")));
        const QString last = labelText(card, QStringLiteral("lastClose"));
        // H1 writes its price with two decimals and the shorter periods with five, by the same
        // rule as MarketDataText::periodPrice.
        QCOMPARE(last.section(QLatin1Char('.'), 1).size(), period == QLatin1String("H1") ? 2 : 5);
    }
    saveShot(dialog, QStringLiteral("multi_timeframe"));

    // A tap on a card closes and deletes the dialog. The QPointer turns null when that happens,
    // whereas the plain pointer must not be used after the click.
    QPointer<MultiTimeframeDialog> alive(dialog);
    QTest::mouseClick(child<QWidget>(dialog, QStringLiteral("card_M15")), Qt::LeftButton);
    QCOMPARE(chosen, QStringList({"M15"}));
    QTRY_VERIFY_WITH_TIMEOUT(!alive, kWait);
}

void TestMarketDialogs::tickChartDropsTheOldPeriodsLateAnswer()
{
    // The M1 request at opening is held back; M5 is chosen and answered meanwhile.
    DebugLines journal(QStringLiteral("MarketApi"));
    // Holds back the first answer alone for 1.5 s. Its 20 bars a minute apart differ from the M5
    // answer in both count and spacing, and its zero bar makes the client write the journal line
    // awaited below.
    QVERIFY(_double->setFault(
        klineRoute, QStringLiteral("stall"),
        Json{{"delay_ms", 1500}, {"count", 1}, {"body", minuteBarsAndAZeroBar()}}));
    tick_chart_dialog::showTickChartDialog(_window.get(), QStringLiteral("EURUSD"));
    auto *dialog = waitForDialog<TickChartDialog>();
    QVERIFY(dialog);
    // Held before M5 is asked: otherwise M5's request might be the one to come first.
    QTRY_COMPARE_WITH_TIMEOUT(int(klineRequests().size()), 1, kWait);
    QCOMPARE(queryValue(klineRequests()[0], "interval"), QStringLiteral("1min"));
    QTest::mouseClick(child<QPushButton>(dialog, QStringLiteral("period_M5")), Qt::LeftButton);
    QCOMPARE(dialog->period(), QStringLiteral("M5"));
    // This is M5's answer coming in while M1's is still held.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->loading(), kWait);
    QCOMPARE(spacing(dialog->candles()), qint64(300));

    QTRY_COMPARE_WITH_TIMEOUT(journal.count(zeroBarDropped), 1, kWait); // M1's late answer
    // The journal line proves that M1's answer has been delivered, so the checks from here on show
    // that it was dropped and not just that it had yet to come. It must not set off another
    // request either.
    QCOMPARE(int(klineRequests().size()), 2);
    QCOMPARE(dialog->period(), QStringLiteral("M5"));
    QCOMPARE(spacing(dialog->candles()), qint64(300));
    // M5 delivered 60 candles; the late answer would have left 20.
    QCOMPARE(int(dialog->candles().size()), 60);
    QVERIFY(child<QPushButton>(dialog, QStringLiteral("period_M5"))->isChecked());
    QVERIFY(child<QWidget>(dialog, QStringLiteral("tickChart")));
    saveShot(dialog, QStringLiteral("tick_chart"));
}

void TestMarketDialogs::tickChartHeaderAndNoData()
{
    tick_chart_dialog::showTickChartDialog(_window.get(), QStringLiteral("EURUSD"));
    auto *dialog = waitForDialog<TickChartDialog>();
    QVERIFY(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->loading(), kWait);
    const Json candles = dialog->candles();
    QCOMPARE(spacing(candles), qint64(60));
    // The chart keeps its candles oldest first, so the header's price is the close at the back of
    // the list, with the five decimals of M1.
    QCOMPARE(labelText(dialog, QStringLiteral("lastPrice")),
             MarketDataText::fixed(candles.back()["close"].get<double>(), 5));

    // H1 writes the price with 2 decimals.
    QTest::mouseClick(child<QPushButton>(dialog, QStringLiteral("period_H1")), Qt::LeftButton);
    QVERIFY(child<QWidget>(dialog, QStringLiteral("loadingView")));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->loading(), kWait);
    QCOMPARE(labelText(dialog, QStringLiteral("lastPrice")).section(QLatin1Char('.'), 1).size(), 2);

    // A failed request: "no_data", "--" and +0.00000.
    QVERIFY(_double->setFault(klineRoute, QStringLiteral("status"),
                              Json{{"status", 500}, {"count", 1}}));
    // H1 is already the chosen period; clicking it again still sends a request, and that request
    // meets the fault. The old price must then give way to the placeholders.
    QTest::mouseClick(child<QPushButton>(dialog, QStringLiteral("period_H1")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->loading(), kWait);
    QCOMPARE(labelText(dialog, QStringLiteral("noData")), tt("no_data"));
    QCOMPARE(labelText(dialog, QStringLiteral("lastPrice")), QStringLiteral("--"));
    QCOMPARE(labelText(dialog, QStringLiteral("change")), QStringLiteral("+0.00000"));
}

void TestMarketDialogs::tickHistoryChipsAskTheirInterval_data()
{
    QTest::addColumn<QString>("chip");
    for (const char *chip : {"1m", "5m", "15m", "1h", "1d"})
        QTest::newRow(chip) << QString::fromLatin1(chip);
}

// The symbol is given in lower case on purpose: the request has to carry it in upper case, while
// the title keeps it as it was written.
void TestMarketDialogs::tickHistoryChipsAskTheirInterval()
{
    QFETCH(QString, chip);
    tick_history_dialog::showTickHistoryDialog(_window.get(), QStringLiteral("eurusd"));
    auto *dialog = waitForDialog<TickHistoryDialog>();
    QVERIFY(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->loading(), kWait);
    // Clearing waits until the opening request has been answered, so that the request found below
    // is the one sent by the chip.
    QVERIFY(_double->clearRequests());
    QTest::mouseClick(child<QPushButton>(dialog, QStringLiteral("chip_") + chip), Qt::LeftButton);
    // The click itself must set the loading state; without it the wait that follows would end at
    // once and the checks would look at the old rows.
    QVERIFY(dialog->loading());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->loading(), kWait);

    const Json requests = klineRequests();
    QCOMPARE(int(requests.size()), 1);
    QCOMPARE(queryValue(requests[0], "interval"), chip); // sent as written, not the chart's name
    QCOMPARE(queryValue(requests[0], "output_size"), QStringLiteral("50"));
    // The route holds just the pattern, so the symbol that was really asked for is checked in the
    // path.
    QCOMPARE(JsonText::fromStd(requests[0]["path"].get<std::string>()),
             QStringLiteral("/api/v1/market/kline/EURUSD"));
    QCOMPARE(labelText(dialog, QStringLiteral("title")),
             tt("tick_history") + QStringLiteral(" - eurusd"));
    QCOMPARE(dialog->interval(), chip);
    QVERIFY(child<QPushButton>(dialog, QStringLiteral("chip_") + chip)->isChecked());
    QCOMPARE(dialog->findChildren<QWidget *>(QStringLiteral("candleRow")).size(), 50);
    if (chip == QLatin1String("1d"))
        saveShot(dialog, QStringLiteral("tick_history"));
}

// The same race as in the tick chart, here between intervals: the opening answer is held for 1.5 s
// while 1h is chosen and answered.
void TestMarketDialogs::tickHistoryDropsTheOldIntervalsLateAnswer()
{
    DebugLines journal(QStringLiteral("MarketApi"));
    QVERIFY(_double->setFault(
        klineRoute, QStringLiteral("stall"),
        Json{{"delay_ms", 1500}, {"count", 1}, {"body", minuteBarsAndAZeroBar()}}));
    tick_history_dialog::showTickHistoryDialog(_window.get(), QStringLiteral("EURUSD"));
    auto *dialog = waitForDialog<TickHistoryDialog>();
    QVERIFY(dialog);
    QTRY_COMPARE_WITH_TIMEOUT(int(klineRequests().size()), 1, kWait); // held before 1h is asked
    // The test needs two different intervals. If the dialog opened with 1h, the click would ask
    // for the same interval again and the late answer would not belong to an old one.
    QVERIFY(queryValue(klineRequests()[0], "interval") != QLatin1String("1h"));
    QTest::mouseClick(child<QPushButton>(dialog, QStringLiteral("chip_1h")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->loading(), kWait);
    QCOMPARE(spacing(dialog->candles()), qint64(3600));
    QTRY_COMPARE_WITH_TIMEOUT(journal.count(zeroBarDropped), 1, kWait); // the first answer
    QCOMPARE(int(klineRequests().size()), 2);
    QCOMPARE(dialog->interval(), QStringLiteral("1h"));
    // Had the held answer replaced the list, the spacing would now be 60.
    QCOMPARE(spacing(dialog->candles()), qint64(3600));
}

void TestMarketDialogs::tickHistoryEmptyAnswerClearsRows()
{
    tick_history_dialog::showTickHistoryDialog(_window.get(), QStringLiteral("EURUSD"));
    auto *dialog = waitForDialog<TickHistoryDialog>();
    QVERIFY(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->loading(), kWait);
    QCOMPARE(dialog->findChildren<QWidget *>(QStringLiteral("candleRow")).size(), 50);
    // The chip's request is refused with status 400, which ends in the no_data view. The 50 rows
    // of the first answer must be gone and not stay under the new interval's name.
    QVERIFY(_double->setFault(klineRoute, QStringLiteral("status"),
                              Json{{"status", 400}, {"count", 1}}));
    QTest::mouseClick(child<QPushButton>(dialog, QStringLiteral("chip_5m")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->loading(), kWait);
    QCOMPARE(labelText(dialog, QStringLiteral("noData")), tt("no_data"));
    QVERIFY(dialog->findChildren<QWidget *>(QStringLiteral("candleRow")).isEmpty());
}

// The symbol is passed in lower case and must still find its quote, while the title shows it
// unchanged. Level 4 lies four points from the quote: 1.08415 - 0.00004 = 1.08411 for the bid and
// 1.08417 + 0.00004 = 1.08421 for the ask.
void TestMarketDialogs::depthLevelsFromTheQuote()
{
    // EURUSD quotes 2 points wide around the mid: bid 1.08415, ask 1.08417.
    QVERIFY(_eurusdStaysAt(1.08416));
    depth_dialog::showDepthDialog(_window.get(), QStringLiteral("eurusd"));
    auto *dialog = waitForDialog<DepthDialog>();
    QVERIFY(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->loading(), kWait);
    QVERIFY(!dialog->errorText());
    const auto price = [dialog](const QString &cell) {
        QWidget *level = child<QWidget>(dialog, cell);
        return level ? labelText(level, QStringLiteral("price")) + QLatin1Char(' ') +
                           labelText(level, QStringLiteral("volume"))
                     : QStringLiteral("<none>");
    };
    QCOMPARE(price(QStringLiteral("bid0")), QStringLiteral("1.08415 20.00"));
    QCOMPARE(price(QStringLiteral("bid4")), QStringLiteral("1.08411 7.20"));
    QCOMPARE(price(QStringLiteral("ask0")), QStringLiteral("1.08417 18.00"));
    QCOMPARE(price(QStringLiteral("ask4")), QStringLiteral("1.08421 7.60"));
    // The spread in points: (1.08417 - 1.08415) / 0.00001.
    QCOMPARE(labelText(dialog, QStringLiteral("spreadText")), QStringLiteral("2.0"));
    // The time of the update cannot be known beforehand, so only its form is checked: the text
    // ends in a colon, a blank and hh:mm:ss.
    QVERIFY(labelText(dialog, QStringLiteral("updatedAt"))
                .contains(QRegularExpression(QStringLiteral(": \\d\\d:\\d\\d:\\d\\d$"))));
    QCOMPARE(labelText(dialog, QStringLiteral("title")),
             tt("depth_market") + QStringLiteral(" - eurusd"));
    saveShot(dialog, QStringLiteral("depth"));
}

// A refresh has to update the texts in the existing widgets. Building them anew would take the
// keyboard focus away every few seconds, and Enter would no longer reach the button that the user
// had chosen.
void TestMarketDialogs::depthRefreshKeepsItsWidgetsAndFocus()
{
    QVERIFY(_eurusdStaysAt(1.08416));
    // The interval is a static member shared by all depth dialogs, so it is shortened before this
    // one is opened.
    DepthDialog::refreshInterval = std::chrono::milliseconds(200);
    // A failing check returns early from the test, so the guard is what makes sure that the usual
    // 5 s come back for the tests that follow.
    const auto restore =
        qScopeGuard([] { DepthDialog::refreshInterval = std::chrono::seconds(5); });
    depth_dialog::showDepthDialog(_window.get(), QStringLiteral("EURUSD"));
    auto *dialog = waitForDialog<DepthDialog>();
    QVERIFY(dialog);
    const QPointer<DepthDialog> alive(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->loading(), kWait);
    // The QPointer would turn null if a refresh deleted the label, which is how a rebuilt level
    // would show.
    const QPointer<QLabel> bid0(child<QWidget>(dialog, "bid0")->findChild<QLabel *>("price"));
    QCOMPARE(bid0->text(), QStringLiteral("1.08415"));
    auto *close = child<QPushButton>(dialog, "closeButton");
    close->setFocus(Qt::TabFocusReason);
    QCOMPARE(dialog->focusWidget(), close);

    QVERIFY(_eurusdStaysAt(1.08516));
    // Counted after the new price is set, so the refreshes that follow ask for prices after the
    // change. Waiting for two of them also shows that the timer goes on after the first.
    const int asked = int(requestsOf(pricesRoute).size());
    QTRY_VERIFY_WITH_TIMEOUT(int(requestsOf(pricesRoute).size()) >= asked + 2, kWait);
    // The new prices are in the labels that were there.
    QTRY_COMPARE_WITH_TIMEOUT(bid0 ? bid0->text() : QString(), QStringLiteral("1.08515"), kWait);
    // The label found now must be the very object from before the refresh, and the next check
    // rules out a second set of levels beside the first.
    QCOMPARE(child<QWidget>(dialog, "bid0")->findChild<QLabel *>("price"), bid0.data());
    QCOMPARE(dialog->findChildren<QWidget *>("bid0").size(), 1);
    // The focused button is still the one that Enter presses.
    QCOMPARE(dialog->focusWidget(), close);
    // The key goes to the dialog and not to the button, so it is the dialog that has to pass it on
    // to the focused close button. The dialog then closes and is deleted.
    QTest::keyClick(dialog, Qt::Key_Return);
    QTRY_VERIFY(!alive);
}

// A quote that cannot be had at all, whether through a failed request or an unknown symbol, gives
// depth_data_error; a quote with one side missing gives depth_incomplete.
void TestMarketDialogs::depthErrors_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QByteArray>("prices"); // the price map's body; empty: the double's own
    QTest::addColumn<QString>("error");
    QTest::newRow("symbol not in the map") << "NOPE" << QByteArray() << "depth_data_error";
    // Here "500" is not a body but a mark, which depthErrors turns into a failing status.
    QTest::newRow("request fails") << "EURUSD" << QByteArray("500") << "depth_data_error";
    QTest::newRow("bid without ask")
        << "EURUSD" << QByteArray(R"({"success":true,"data":{"EURUSD":{"bid":1.1}}})")
        << "depth_incomplete";
}

void TestMarketDialogs::depthErrors()
{
    QFETCH(QString, symbol);
    QFETCH(QByteArray, prices);
    QFETCH(QString, error);
    // The faults carry no count, so a refresh during the test meets the same answer, and the error
    // view cannot be replaced by good data before it is checked.
    if (prices == "500")
        QVERIFY(_double->setFault(pricesRoute, QStringLiteral("status"), Json{{"status", 500}}));
    else if (!prices.isEmpty())
        QVERIFY(_double->setFault(pricesRoute, QStringLiteral("status"),
                                  Json{{"status", 200}, {"body", prices.toStdString()}}));
    depth_dialog::showDepthDialog(_window.get(), symbol);
    auto *dialog = waitForDialog<DepthDialog>();
    QVERIFY(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->loading(), kWait);
    QCOMPARE(labelText(dialog, QStringLiteral("errorText")), tt(error));
    // An error must not leave levels on screen.
    QVERIFY(!child<QWidget>(dialog, QStringLiteral("depthLevels")));
    QVERIFY(!dialog->updateTime().isEmpty()); // refreshed on failures too
}

// Opens the dialog twice for one product, first with a tiered account and then with an account
// that has no type, to show that the account decides before the product does.
void TestMarketDialogs::symbolPropsWithTiers()
{
    _marginType = QStringLiteral("TIER");
    symbol_props_dialog::showSymbolPropsDialog(_window.get(), QStringLiteral("EURUSD"));
    auto *dialog = waitForDialog<SymbolPropsDialog>();
    QVERIFY(dialog);
    QVERIFY(child<QWidget>(dialog, QStringLiteral("loadingView")));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->loading(), kWait);
    QWidget *mode = child<QWidget>(dialog, QStringLiteral("row_margin_mode"));
    QVERIFY(mode);
    QCOMPARE(labelText(mode, QStringLiteral("value")), tt("tier_margin"));
    QCOMPARE(labelText(mode, QStringLiteral("suffix")),
             QLatin1Char('(') + tt("leverage") + QStringLiteral(" 1:100)"));
    // Tier mode shows the leverage in the suffix above, so a row of its own would repeat it.
    QVERIFY(!child<QWidget>(dialog, QStringLiteral("row_leverage")));
    QCOMPARE(dialog->findChildren<QWidget *>(QStringLiteral("tierRow")).size(), 2);
    // The widths are those that SymbolProps::Sheet gives: 460 with the tier table and 380 without
    // it.
    QCOMPARE(child<QWidget>(dialog, QStringLiteral("propertyScroll"))->width(), 460);
    QVERIFY(!child<QWidget>(dialog, QStringLiteral("unavailableNote")));
    // The double quotes EURUSD 2 points wide and open for trading.
    QCOMPARE(labelText(child<QWidget>(dialog, QStringLiteral("row_spread_points")),
                       QStringLiteral("value")),
             QStringLiteral("2.0"));
    QCOMPARE(labelText(child<QWidget>(dialog, QStringLiteral("row_trade_status")),
                       QStringLiteral("value")),
             tt("open_tradeable"));
    saveShot(dialog, QStringLiteral("symbol_props_tiers"));

    // The double's products say "percentage": without an account mode the leverage row shows.
    _marginType.reset();
    // A closed dialog can stay among the window's children for a while. The wait below therefore
    // asks for exactly one dialog, loaded, and fetches the pointer again; waitForDialog could hand
    // back the closed one.
    dialog->close();
    symbol_props_dialog::showSymbolPropsDialog(_window.get(), QStringLiteral("EURUSD"));
    QTRY_VERIFY_WITH_TIMEOUT(_window->findChildren<SymbolPropsDialog *>().size() == 1 &&
                                 !_window->findChild<SymbolPropsDialog *>()->loading(),
                             kWait);
    dialog = _window->findChild<SymbolPropsDialog *>();
    QCOMPARE(
        labelText(child<QWidget>(dialog, QStringLiteral("row_leverage")), QStringLiteral("value")),
        QStringLiteral("1:100"));
    // The product still has its two tiers, but they must not be shown in percentage mode.
    QVERIFY(!child<QWidget>(dialog, QStringLiteral("marginTiers")));
    QCOMPARE(child<QWidget>(dialog, QStringLiteral("propertyScroll"))->width(), 380);
}

// The price request fails while the product request succeeds. The sheet must then still open, with
// a note, dashes in the rows that need a quote and an unknown trade status.
void TestMarketDialogs::symbolPropsWithoutQuote()
{
    QVERIFY(_double->setFault(pricesRoute, QStringLiteral("status"), Json{{"status", 500}}));
    symbol_props_dialog::showSymbolPropsDialog(_window.get(), QStringLiteral("EURUSD"));
    auto *dialog = waitForDialog<SymbolPropsDialog>();
    QVERIFY(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->loading(), kWait);
    QVERIFY(child<QWidget>(dialog, QStringLiteral("unavailableNote")));
    for (const char *row : {"row_spread_points", "row_open_label", "row_high", "row_low",
                            "row_close_label", "row_update_time"})
        QCOMPARE(
            labelText(child<QWidget>(dialog, QString::fromLatin1(row)), QStringLiteral("value")),
            QStringLiteral("-"));
    QCOMPARE(labelText(child<QWidget>(dialog, QStringLiteral("row_trade_status")),
                       QStringLiteral("value")),
             tt("unknown_status"));
    // The product still came: its contract size and lots.
    QCOMPARE(
        labelText(child<QWidget>(dialog, QStringLiteral("row_max_lots")), QStringLiteral("value")),
        QStringLiteral("100.0"));
    saveShot(dialog, QStringLiteral("symbol_props_no_quote"));
}

// Opens all six dialogs while their answers are held back, closes them and lets the answers come
// in. Nothing may touch a deleted dialog or ask for more data on its behalf.
void TestMarketDialogs::answerAfterCloseIsDropped()
{
    DebugLines journal(QStringLiteral("MarketApi"));
    // Without a count the fault holds each candle request for 800 ms, and each answer carries the
    // zero bar. One journal line per answer lets the test count them.
    QVERIFY(_double->setFault(klineRoute, QStringLiteral("stall"),
                              Json{{"delay_ms", 800}, {"body", minuteBarsAndAZeroBar()}}));
    QVERIFY(_double->setFault(pricesRoute, QStringLiteral("stall"), Json{{"delay_ms", 800}}));
    data_window_dialog::showDataWindowDialog(_window.get(), QStringLiteral("EURUSD"),
                                             QStringLiteral("H1"));
    tick_chart_dialog::showTickChartDialog(_window.get(), QStringLiteral("EURUSD"));
    tick_history_dialog::showTickHistoryDialog(_window.get(), QStringLiteral("EURUSD"));
    // No card is tapped in this test, so a call of this callback is a failure.
    multi_timeframe_dialog::showMultiTimeframeDialog(_window.get(), QStringLiteral("EURUSD"),
                                                     [](const QString &) { QFAIL("tapped"); });
    depth_dialog::showDepthDialog(_window.get(), QStringLiteral("EURUSD"));
    symbol_props_dialog::showSymbolPropsDialog(_window.get(), QStringLiteral("EURUSD"));
    // The list is taken before anything is closed, and it counts all six through their shared base
    // class.
    const QList<MarketDataDialog *> dialogs = _window->findChildren<MarketDataDialog *>();
    QCOMPARE(dialogs.size(), 6);
    for (MarketDataDialog *dialog : dialogs)
        dialog->close();
    // Wait for the dialogs to be deleted, not just closed; the held answers are meant to find them
    // gone.
    QTRY_VERIFY_WITH_TIMEOUT(_window->findChildren<MarketDataDialog *>().isEmpty(), kWait);
    // The stalled answers arrive now, to dialogs that are gone (ASan catches a use after free).
    // Four candle lists were asked (the time frames one at a time), and two price maps.
    QTRY_COMPARE_WITH_TIMEOUT(int(klineRequests().size()), 4, kWait);
    // The four lines stand for the data window, the tick chart, the tick history and the first
    // time frame. A multi-timeframe dialog that went on loading after its close would ask for more
    // and break the count at the end.
    QTRY_COMPARE_WITH_TIMEOUT(journal.count(zeroBarDropped), 4, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(int(requestsOf(pricesRoute).size()), 2, kWait);
    // A price map of the test's own, asked after those two and held as long, comes back last.
    QVERIFY(waitWithin(MarketApiService::instance().fetchMarketPrices()));
    QVERIFY(_window->findChildren<MarketDataDialog *>().isEmpty());
    QCOMPARE(int(klineRequests().size()), 4); // nothing more asked for the closed dialogs
}

// The dialogs need the QApplication that QTEST_MAIN creates before the test object runs.
QTEST_MAIN(TestMarketDialogs)
#include "tst_market_dialogs.moc"
