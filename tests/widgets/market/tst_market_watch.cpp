// The quote list: its poll (failures, overlaps, the quote batch) and the panel's clicks.
#include "widgets/market/market_watch.h"

#include "base/app_globals.h"
#include "painted_texts.h"
#include "queued_calls.h"
#include "services/account/timezone_utils.h"
#include "services/desktop/language_service.h"
#include "services/session/quote_hub.h"
#include "test_env.h"
#include "view_shot.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QWheelEvent>
#include <qcoro/qcorotimer.h>

using namespace std::chrono_literals;

namespace {

// A market whose answers the test sets; each price request can be held back for a while.
struct Market {
    Json products = Json::array();
    std::optional<Json> prices = Json::object();
    std::chrono::milliseconds delay{0};
    int priceRequests = 0;

    QuotePoller::Requests requests()
    {
        QuotePoller::Requests r;
        r.products = [this]() -> QCoro::Task<Json> {
            co_return Json(products);
        }; // a copy: GCC 12 moves from a member here
        r.prices = [this]() -> QCoro::Task<std::optional<Json>> {
            Market *market = this; // into the frame: the lambda may be gone after the delay
            ++market->priceRequests;
            if (market->delay.count() > 0)
                co_await QCoro::sleepFor(market->delay);
            co_return std::optional<Json>(market->prices);
        };
        return r;
    }
};

void runPoll(QuotePoller &poller)
{
    QCoro::waitFor(poller.poll());
}

} // namespace

class TstMarketWatch : public QObject {
    Q_OBJECT
private slots:
    void failedPriceMapFailsThePollAndKeepsPrices();
    void pollsDoNotOverlap();
    void batchIsPublishedOnlyAfterAChange();
    void flashesEndAfterTheirTime();
    void clicksSelectAndOpen();
    void headerSortsAndStores();
    void menuHidesAndSwitchesColumns();
    void favoritesTabFollowsTheSet();
    void favoritesAndTimeZoneFollowTheLogin();
    void pollGoesOnWhileTheWindowIsAway_data();
    void pollGoesOnWhileTheWindowIsAway();
    void failedPollRepaintsTheRowsDimmed();
    void titleFollowsTheLanguage();
    void wheelScrollsTheCategoryBarWithoutChoosing();
    void titlesStandOverTheirColumnsBesideTheScrollBar();
    void everyFigureKeepsItsSignAndLeadingDigits_data();
    void everyFigureKeepsItsSignAndLeadingDigits();
};

void TstMarketWatch::failedPriceMapFailsThePollAndKeepsPrices()
{
    Market market;
    market.products = Json::array({Json{{"symbol", "EURUSD"}, {"prev_close", 1.0}}});
    market.prices = std::nullopt;
    QuotePoller poller(market.requests());
    lastPriceUpdate = {};
    runPoll(poller);
    QVERIFY(priceFetchFailed);
    QVERIFY(!lastPriceUpdate.isValid());
    QCOMPARE(poller.rows().first().bid, 1.0852); // not the previous close

    market.prices = Json{{"EURUSD", {{"bid", 1.2}, {"ask", 1.3}}}};
    runPoll(poller);
    QVERIFY(!priceFetchFailed);
    QVERIFY(lastPriceUpdate.isValid());
    QCOMPARE(poller.rows().size(), 1);
    QCOMPARE(poller.rows().first().bid, 1.2);
}

void TstMarketWatch::pollsDoNotOverlap()
{
    Market market;
    market.delay = 100ms;
    QuotePoller poller(market.requests());
    auto first = poller.poll();
    QVERIFY(poller.isPolling());
    runPoll(poller); // skipped at once: the first one still waits
    QCOMPARE(market.priceRequests, 1);
    QCoro::waitFor(first);
    QVERIFY(!poller.isPolling());
    runPoll(poller);
    QCOMPARE(market.priceRequests, 2);
}

void TstMarketWatch::batchIsPublishedOnlyAfterAChange()
{
    Market market;
    market.products = Json::array({Json{{"symbol", "eurusd"}}, Json{{"symbol", "XXX"}}});
    market.prices = Json{{"EURUSD", {{"bid", 1.2}, {"ask", 1.3}}}};
    QuotePoller poller(market.requests());
    QList<std::pair<PriceMap, PriceMap>> batches;
    QuoteHub::instance().join("probe", [&](const PriceMap &bids, const PriceMap &asks) {
        batches.append({bids, asks});
        throw std::runtime_error("a receiver's failure stays its own");
    });
    runPoll(poller);
    QCOMPARE(batches.size(), 1);
    QCOMPARE(batches[0].first.keys(), QStringList{"EURUSD"}); // XXX has no price yet
    QCOMPARE(batches[0].second.value("EURUSD"), 1.3);
    runPoll(poller); // nothing moved
    QCOMPARE(batches.size(), 1);

    // A batch without a single bid above 0 is never published.
    Market empty;
    empty.products = Json::array({Json{{"symbol", "ZZZ"}}});
    QuotePoller zero(empty.requests());
    runPoll(zero);
    QCOMPARE(zero.rows().size(), 1);
    QCOMPARE(batches.size(), 1);
    QuoteHub::instance().leave("probe");
}

void TstMarketWatch::flashesEndAfterTheirTime()
{
    Market market;
    market.prices = Json{{"EURUSD", {{"bid", 1.0}, {"ask", 1.2}}}};
    QuotePoller poller(market.requests());
    poller.setIntervalsForTests(5000, 50);
    runPoll(poller);
    QCOMPARE(poller.bidFlash().value("EURUSD"), -1);
    QCOMPARE(poller.askFlash().value("EURUSD"), 1);
    QSignalSpy changed(&poller, &QuotePoller::changed);
    QVERIFY(changed.wait(1000));
    QVERIFY(poller.bidFlash().isEmpty());
    QCOMPARE(poller.bidDirection("EURUSD"), -1); // the direction stays
}

namespace {

// The pixels of `area` that differ from its first one: what was drawn on its background.
int inkIn(const QImage &image, const QRect &area)
{
    const QRgb background = image.pixel(area.topLeft());
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ink += image.pixel(x, y) != background;
    return ink;
}

struct Panel {
    TempAppData appData;
    Market market;
    QStringList selected, opened;
    std::unique_ptr<MarketWatch> view;

    explicit Panel(const std::function<void(TradingServices &)> &adjust = {})
    {
        isDarkUi = false; // the test window has the light default palette
        TradingServices services;
        services.products = market.requests().products;
        services.marketPrices = market.requests().prices;
        if (adjust)
            adjust(services);
        view = std::make_unique<MarketWatch>([this](const QString &s) { selected << s; },
                                             [this](const QString &s) { opened << s; }, nullptr,
                                             services);
        view->resize(320, 500);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }

    QWidget *rows() const { return view->findChild<QWidget *>("mwRows"); }
    QWidget *header() const { return view->findChild<QWidget *>("mwHeader"); }
    QPoint rowPoint(int position) const { return QPoint(120, position * 24 + 12); }
};

} // namespace

void TstMarketWatch::clicksSelectAndOpen()
{
    Panel panel;
    QCOMPARE(panel.view->shownRows().size(), 12);
    QTest::mouseClick(panel.rows(), Qt::LeftButton, {}, panel.rowPoint(2));
    QCOMPARE(panel.selected, QStringList{"USDJPY"});
    QCOMPARE(panel.view->selectedPosition(), 2);
    QTest::mouseDClick(panel.rows(), Qt::LeftButton, {}, panel.rowPoint(4));
    QCOMPARE(panel.opened, QStringList{"XAUUSD"});
    QCOMPARE(panel.view->selectedPosition(), 2); // a double tap changes no selection

    QTest::keyClicks(panel.view->findChild<QWidget *>("mwSearch"), "usd");
    QCOMPARE(panel.view->shownRows().size(), 8);
    saveShot(panel.view.get(), QStringLiteral("market_watch_search"));
    QVERIFY(panel.view->shownRows().first().symbol.contains("USD"));
}

void TstMarketWatch::headerSortsAndStores()
{
    Panel panel;
    // The columns share (320 - 16) equally; "Bid" is the second column.
    const QPoint bidTitle(16 + 304 / 3 + 50, 10);
    QTest::mouseClick(panel.header(), Qt::LeftButton, {}, bidTitle);
    QCOMPARE(panel.view->settings().sortKey.value_or(""), QStringLiteral("bid"));
    QVERIFY(panel.view->settings().sortAsc);
    QCOMPARE(panel.view->shownRows().first().symbol, QStringLiteral("AUDUSD"));
    QTest::mouseClick(panel.header(), Qt::LeftButton, {}, bidTitle);
    QVERIFY(!panel.view->settings().sortAsc);
    QCOMPARE(panel.view->shownRows().first().symbol, QStringLiteral("BTCUSD"));
    const Json stored = JsonText::parse(readFile(panel.appData.zolnFile("mw_state.json")));
    QCOMPARE(JsonText::textOf(stored["sortKey"]), QStringLiteral("bid"));
    QVERIFY(stored["sortAsc"] == Json(false));

    // A drag on the handle between name and bid: 17 px changes nothing, 18 px one unit.
    const int handle = 16 + 304 / 3;
    QTest::mousePress(panel.header(), Qt::LeftButton, {}, QPoint(handle, 10));
    QTest::mouseMove(panel.header(), QPoint(handle + 17, 10));
    QCOMPARE(panel.view->settings().flexOf("name"), 2);
    QTest::mouseMove(panel.header(), QPoint(handle + 18, 10));
    QTest::mouseRelease(panel.header(), Qt::LeftButton, {}, QPoint(handle + 18, 10));
    QCOMPARE(panel.view->settings().flexOf("name"), 3);
    QCOMPARE(panel.view->settings().flexOf("bid"), 1);
    QTRY_VERIFY(JsonText::parse(readFile(
                    panel.appData.zolnFile("mw_state.json")))["colFlex"]["name"] == Json(3));
}

namespace {

// Right-clicks the row at `position` and chooses `entry` of its menu.
void choose(Panel &panel, int position, const char *entry)
{
    QTest::mouseClick(panel.rows(), Qt::RightButton, {}, panel.rowPoint(position));
    auto *menu = panel.view->findChild<QMenu *>("mwMenu");
    QVERIFY(menu);
    QAction *action = menu->findChild<QAction *>(entry);
    QVERIFY(action);
    action->trigger();
    menu->close();
    delete menu;
}

} // namespace

void TstMarketWatch::menuHidesAndSwitchesColumns()
{
    Panel panel;
    const auto choose = [&](int position, const char *entry) { ::choose(panel, position, entry); };
    choose(0, "hide");
    QCOMPARE(panel.view->shownRows().first().symbol, QStringLiteral("GBPUSD"));
    QVERIFY(panel.view->hidden().contains("EURUSD"));
    choose(0, "copy_quote");
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("GBPUSD 1.27150 1.27160 "));
    choose(0, "show_spread");
    QVERIFY(panel.view->settings().showSpread);
    QVERIFY(JsonText::parse(readFile(panel.appData.zolnFile("mw_state.json")))["showSpread"] ==
            Json(true));
    choose(0, "show_change");
    panel.market.prices = Json{{"GBPUSD", {{"bid", 1.2716}, {"ask", 1.2714}, {"change", -0.002}}}};
    QCoro::waitFor(panel.view->poller().poll());
    QCOMPARE(panel.view->settings().shownColumns(),
             QStringList({"name", "bid", "ask", "spread", "change", "change_pct"}));
    // The last of six equal columns holds the second row's change in per cent (the first one
    // flashes).
    const QImage rows = panel.rows()->grab().toImage();
    const int share = (rows.width() - 16) / 6;
    QVERIFY(inkIn(rows, QRect(16 + 5 * share + 2, 24 + 2, share - 4, 20)) > 0);
    saveShot(panel.view.get(), QStringLiteral("market_watch_columns"));
    choose(0, "show_all");
    QCOMPARE(panel.view->shownRows().size(), 12);
}

void TstMarketWatch::favoritesTabFollowsTheSet()
{
    Panel panel;
    auto *tabs = panel.view->findChild<QTabBar *>("mwTabs");
    QCOMPARE(tabs->count(), 6);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(3).center()); // commodities
    QCOMPARE(panel.view->tab(), 4);
    QCOMPARE(panel.view->shownRows().first().symbol, QStringLiteral("XAUUSD"));
    // The star of a signed-out user flips at once.
    QTest::mouseClick(panel.rows(), Qt::LeftButton, {}, QPoint(8, 12));
    QVERIFY(panel.view->favorites().contains("XAUUSD"));
    QCOMPARE(tabs->count(), 7);
    QCOMPARE(panel.view->tab(), 4); // the chosen tab keeps its meaning
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    QCOMPARE(panel.view->tab(), 0);
    QCOMPARE(panel.view->shownRows().size(), 1);
    QTest::mouseClick(panel.rows(), Qt::LeftButton, {}, QPoint(8, 12));
    QCOMPARE(panel.view->tab(), 1); // the last favourite went: back to all
    QCOMPARE(tabs->count(), 6);
}

void TstMarketWatch::favoritesAndTimeZoneFollowTheLogin()
{
    LoginSnapshot login;
    login.isLoggedIn = true;
    login.userId = 1;
    login.token = "t1";
    const QHash<qint64, QStringList> cloud = {{1, {"XAUUSD"}}, {2, {"BTCUSD", "EURUSD"}}};
    QStringList asked, synced;
    Panel panel([&](TradingServices &services) {
        services.login = [&login] { return login; };
        services.favorites = [&](qint64 userId, QString) -> QCoro::Task<QStringList> {
            asked << QString::number(userId);
            co_return cloud.value(userId);
        };
        services.syncTimezone = [&](qint64 userId, QString token) -> QCoro::Task<> {
            synced << QString::number(userId) + "/" + token;
            co_return;
        };
    });
    QTRY_COMPARE(panel.view->favorites(), QSet<QString>{"XAUUSD"});
    QTRY_COMPARE(synced, QStringList{"1/t1"});

    login.userId = 2; // another account became current
    emit TradingServices::loginNotifier().changed();
    QTRY_COMPARE(panel.view->favorites(), (QSet<QString>{"BTCUSD", "EURUSD"}));
    login = LoginSnapshot(); // signed out
    emit TradingServices::loginNotifier().changed();
    QTRY_VERIFY(panel.view->favorites().isEmpty());

    panel.view->hide(); // a closed panel no longer follows the login
    const qsizetype loads = asked.size();
    // An open panel beside it shows that the sign-in below was followed.
    QStringList openAsked;
    TradingServices services;
    services.products = panel.market.requests().products;
    services.marketPrices = panel.market.requests().prices;
    services.login = [&login] { return login; };
    services.favorites = [&openAsked](qint64 userId, QString) -> QCoro::Task<QStringList> {
        openAsked << QString::number(userId);
        co_return QStringList();
    };
    services.syncTimezone = [](qint64, QString) -> QCoro::Task<> { co_return; };
    MarketWatch open({}, {}, nullptr, services);
    open.show();
    QVERIFY(QTest::qWaitForWindowExposed(&open));
    QVERIFY(waitQueuedCallsRan()); // it listens from here on

    login.isLoggedIn = true;
    login.userId = 1;
    login.token = "t1";
    emit TradingServices::loginNotifier().changed();
    QTRY_VERIFY(openAsked.contains("1"));
    QCOMPARE(asked.size(), loads);
}

void TstMarketWatch::pollGoesOnWhileTheWindowIsAway_data()
{
    QTest::addColumn<bool>("minimise"); // else hidden in the tray
    QTest::newRow("minimised") << true;
    QTest::newRow("hidden in the tray") << false;
}

void TstMarketWatch::pollGoesOnWhileTheWindowIsAway()
{
    QFETCH(bool, minimise);
    TempAppData appData;
    Market market;
    TradingServices services;
    services.products = market.requests().products;
    services.marketPrices = market.requests().prices;
    QWidget window;
    auto *row = new QHBoxLayout(&window);
    auto *panel = new MarketWatch({}, {}, &window, services);
    row->addWidget(panel);
    panel->poller().setIntervalsForTests(20, 50);
    window.resize(400, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(panel->poller().isRunning());

    if (minimise)
        window.showMinimized();
    else
        window.hide();
    QVERIFY(panel->poller().isRunning());
    QVERIFY(QuoteHub::instance().listPolling()); // its batches serve the engines
    const int before = market.priceRequests;
    QTRY_VERIFY(market.priceRequests >= before + 2); // the prices keep coming

    window.showNormal();
    QVERIFY(panel->poller().isRunning());
    panel->hide(); // the main window takes it out of the layout
    QVERIFY(!panel->poller().isRunning());
    QVERIFY(!QuoteHub::instance().listPolling()); // the hub polls the engines' symbols itself
    panel->show();
    QVERIFY(QuoteHub::instance().listPolling());
    delete panel;
    QVERIFY(!QuoteHub::instance().listPolling());
}

namespace {
// Counts the paint events of one widget.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};
} // namespace

void TstMarketWatch::failedPollRepaintsTheRowsDimmed()
{
    Panel panel;
    panel.market.prices = std::nullopt; // every price request fails from now on
    PaintCounter counter;
    panel.rows()->installEventFilter(&counter);
    QVERIFY(waitQueuedCallsRan()); // the start's deferred step ran
    panel.rows()->repaint();       // and what the start left to draw is drawn
    QVERIFY(!panel.view->isDimmed());
    lastPriceUpdate = QDateTime::currentDateTime().addSecs(-20);
    counter.paints = 0;
    QCoro::waitFor(panel.view->poller().poll());
    QVERIFY(priceFetchFailed);
    QTRY_VERIFY(counter.paints > 0);
    QVERIFY(panel.view->isDimmed());
    saveShot(panel.view.get(), QStringLiteral("market_watch_dimmed"));
}

void TstMarketWatch::titleFollowsTheLanguage()
{
    TempAppData appData;
    LanguageService language;
    language.setLocale(QStringLiteral("en"));
    Panel panel;
    auto *title = panel.view->findChild<QLabel *>("mwTitle");
    QCOMPARE(title->text(), LanguageService::tt("market_watch"));
    const QString english = title->text();
    language.setLocale(QStringLiteral("zh_CN"));
    QVERIFY(title->text() != english);
    QCOMPARE(title->text(), LanguageService::tt("market_watch"));
}

void TstMarketWatch::wheelScrollsTheCategoryBarWithoutChoosing()
{
    Panel panel;
    panel.view->resize(160, 500); // too narrow for every tab: the bar scrolls
    auto *tabs = panel.view->findChild<QTabBar *>("mwTabs");
    QTRY_VERIFY(tabs->tabRect(tabs->count() - 1).right() > tabs->width());
    const int firstLeft = tabs->tabRect(0).left();
    const auto wheel = [tabs](int steps) {
        const QPointF at = tabs->tabRect(0).center();
        QWheelEvent event(at, tabs->mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(tabs, &event);
    };
    wheel(-2); // towards the last tabs
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(panel.view->tab(), 1);
    QVERIFY(tabs->tabRect(0).left() < firstLeft);
    wheel(2);
    QCOMPARE(tabs->tabRect(0).left(), firstLeft);
    QCOMPARE(tabs->currentIndex(), 0);
    saveShot(panel.view.get(), QStringLiteral("market_watch_narrow"));

    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center()); // a tap chooses
    QCOMPARE(panel.view->tab(), 2);
    QCOMPARE(tabs->currentIndex(), 1);
}

void TstMarketWatch::titlesStandOverTheirColumnsBesideTheScrollBar()
{
    Panel panel;
    panel.view->resize(320, 200); // 12 rows do not fit: the scroll bar shows
    QTRY_VERIFY(panel.view->columnsWidth() < panel.header()->width());
    saveShot(panel.view.get(), QStringLiteral("market_watch_scrolling"));
    // Just right of the rows' boundary between Bid and Ask (clear of the resize handle).
    const double share = (panel.view->columnsWidth() - 16) / 3.0;
    const QPoint askTitle(int(16 + 2 * share + 6), 10);
    QTest::mouseClick(panel.header(), Qt::LeftButton, {}, askTitle);
    QCOMPARE(panel.view->settings().sortKey.value_or(""), QStringLiteral("ask"));
}

namespace {

// The whole part of a figure with its sign: "-1071" of "-1071.400".
QString wholePart(QString figure)
{
    figure.remove(QLatin1Char('%'));
    return figure.section(QLatin1Char('.'), 0, 0);
}

} // namespace

void TstMarketWatch::everyFigureKeepsItsSignAndLeadingDigits_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("dark");
    QTest::newRow("Chinese, light") << "zh_CN" << false;
    QTest::newRow("English, dark") << "en" << true;
    QTest::newRow("Arabic, light") << "ar" << false;
    QTest::newRow("Arabic, dark") << "ar" << true;
}

void TstMarketWatch::everyFigureKeepsItsSignAndLeadingDigits()
{
    QFETCH(QString, language);
    QFETCH(bool, dark);
    TempAppData appData;
    LanguageService languages;
    languages.setLocale(language);
    qApp->setLayoutDirection(languages.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    const auto direction = qScopeGuard([] { qApp->setLayoutDirection(Qt::LeftToRight); });
    Panel panel;
    for (const char *entry : {"show_spread", "show_change", "show_time"})
        choose(panel, 0, entry);
    isDarkUi = dark;
    const auto quote = [](double bid, double ask, double change, double pct) {
        return Json{{"bid", bid},
                    {"ask", ask},
                    {"change", change},
                    {"change_pct", pct},
                    {"updated_at", "2024-03-05T14:07:09Z"}};
    };
    panel.market.products = Json::array({
        Json{{"symbol", "SOLUSD"}, {"category", "crypto"}, {"digits", 2}},
        Json{{"symbol", "BTCUSD"}, {"category", "crypto"}, {"digits", 2}},
        Json{{"symbol", "NAS100"}, {"category", "indices"}, {"digits", 3}},
        Json{{"symbol", "EURUSD"}, {"category", "forex"}, {"digits", 5}},
    });
    panel.market.prices = Json{{"SOLUSD", quote(91.0, 91.05, -1.25, -1.36)},
                               {"BTCUSD", quote(77154.07, 77160.52, -189.84, -0.25)},
                               {"NAS100", quote(29420.125, 29421.375, -1071.4, -3.51)},
                               {"EURUSD", quote(1.16929, 1.16934, -0.00123, -0.11)}};
    QCoro::waitFor(panel.view->poller().poll());
    // A new row takes no update time: the next move brings it, and flashes the row in bold.
    for (auto &[symbol, quote] : panel.market.prices.value().items())
        for (const char *side : {"bid", "ask"})
            quote[side] = quote[side].get<double>() + 0.01;
    QCoro::waitFor(panel.view->poller().poll());
    QCOMPARE(panel.view->settings().shownColumns().size(), 7);
    QCOMPARE(panel.view->width(), 320);
    QCOMPARE(panel.view->shownRows().size(), 4);
    saveShot(
        panel.view.get(),
        QStringLiteral("market_watch_every_column_%1_%2").arg(language, dark ? "dark" : "light"));

    const QStringList keys = panel.view->settings().shownColumns();
    const qreal width = panel.view->columnsWidth();
    const qreal share = (width - 16) / keys.size();
    const bool rtl = panel.view->isRightToLeft();
    // Where column `i` shows on screen.
    const auto cell = [&](int i) {
        const qreal left = 16 + i * share, right = left + share;
        return rtl ? std::pair(width - right, width - left) : std::pair(left, right);
    };
    const auto columnAt = [&](const PaintedText &run) {
        for (int i = 0; i < keys.size(); ++i)
            if (run.box.center().x() >= cell(i).first && run.box.center().x() < cell(i).second)
                return i;
        return -1;
    };
    QStringList faults;
    const auto within = [&](const PaintedText &run, int i) {
        if (run.box.left() < cell(i).first - 0.5 || run.box.right() > cell(i).second + 0.5)
            faults << QStringLiteral("\"%1\" runs out of its cell").arg(run.text);
    };

    const QList<PaintedText> rows = paintedTexts(panel.rows());
    for (int position = 0; position < panel.view->shownRows().size(); ++position) {
        const SymbolItem &item = panel.view->shownRows()[position];
        const QStringList exact{item.symbol,      item.bidStr(),    item.askStr(),
                                item.spreadStr(), item.changeStr(), item.changePctStr()};
        QSet<int> painted;
        for (const PaintedText &run : runsInBand(rows, position * 24, position * 24 + 23)) {
            const int i = columnAt(run);
            if (i < 0)
                continue; // the star
            painted.insert(i);
            within(run, i);
            const QString &key = keys[i];
            if (key == QLatin1String("name")) {
                QString shown = run.text;
                if (shown != item.symbol &&
                    !(shown.endsWith(QChar(0x2026)) && item.symbol.startsWith(shown.chopped(1))))
                    faults << QStringLiteral("symbol %1 reads \"%2\"").arg(item.symbol, shown);
            } else if (key == QLatin1String("time")) {
                // The whole time, or without its seconds.
                const QString time = TimezoneUtils::formatTimeWithSeconds(item.updatedAt);
                if (time.size() != 8 || (run.text != time && run.text != time.left(5)))
                    faults << QStringLiteral("time of %1 reads \"%2\"").arg(item.symbol, run.text);
            } else if (wholePart(run.text) != wholePart(exact[i])) {
                faults << QStringLiteral("%1 of %2 reads \"%3\" for %4")
                              .arg(key, item.symbol, run.text, exact[i]);
            }
        }
        if (painted.size() != keys.size())
            faults
                << QStringLiteral("%1 shows %2 of its cells").arg(item.symbol).arg(painted.size());
    }
    for (const PaintedText &title : runsInBand(paintedTexts(panel.header()), 0, 20))
        if (const int i = columnAt(title); i >= 0)
            within(title, i);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

QTEST_MAIN(TstMarketWatch)
#include "tst_market_watch.moc"
