// The quote list: its poll (failures, overlaps, the quote batch) and the panel's clicks.
#include "widgets/market/category_bar.h"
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
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>
#include <qcoro/qcorotimer.h>

using namespace std::chrono_literals;

namespace {

// A market whose answers the test sets; each price request can be held back for a while.
struct Market {
    // The poller lists some instruments before any answer, and an empty array leaves them in
    // place: the panel tests below still see 12 rows after a poll. A test that wants its own rows
    // must fill this.
    Json products = Json::array();
    // An empty object is a successful answer without quotes; nullopt stands for a failed request,
    // which sets priceFetchFailed.
    std::optional<Json> prices = Json::object();
    // At zero the price request never suspends.
    std::chrono::milliseconds delay{0};
    // Counted when a request starts, before the delay, so a request still held back is already
    // included.
    int priceRequests = 0;

    // The closures keep a pointer to this Market, so it must outlive every poller or panel given
    // them and must not move meanwhile. What a test writes into the fields later is seen by the
    // next request.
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
            // Read after the delay, so a held-back request answers with what the market holds when
            // it ends, not when it was asked.
            co_return std::optional<Json>(market->prices);
        };
        return r;
    }
};

// Runs one poll to its end. waitFor turns the event loop while the task is suspended, so timers
// and queued calls can run in here too.
void runPoll(QuotePoller &poller)
{
    QCoro::waitFor(poller.poll());
}

} // namespace

// QtTest calls the private slots in the order of their declaration; a slot ending in _data only
// fills the table for its partner. The tests share process-wide state (isDarkUi, priceFetchFailed,
// lastPriceUpdate, the QuoteHub), so each one sets what it depends on and takes its own receivers
// out again.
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
    void categoryTabsWrapAndOnlyATapChooses();
    void everyCategoryTabShowsWholeAtTheDefaultWidth_data();
    void everyCategoryTabShowsWholeAtTheDefaultWidth();
    void titlesStandOverTheirColumnsBesideTheScrollBar();
    void everyFigureKeepsItsSignAndLeadingDigits_data();
    void everyFigureKeepsItsSignAndLeadingDigits();
    void everyPriceShowsWholeInOneSize_data();
    void everyPriceShowsWholeInOneSize();
};

void TstMarketWatch::failedPriceMapFailsThePollAndKeepsPrices()
{
    Market market;
    market.products = Json::array({Json{{"symbol", "EURUSD"}, {"prev_close", 1.0}}});
    market.prices = std::nullopt;
    QuotePoller poller(market.requests());
    // A global that an earlier test may have set: without this reset the check that a failed poll
    // leaves it invalid would depend on the test order.
    lastPriceUpdate = {};
    runPoll(poller);
    QVERIFY(priceFetchFailed);
    QVERIFY(!lastPriceUpdate.isValid());
    // 1.0852 is the bid the poller had before its first poll. The product answer did arrive with
    // prev_close 1.0, but without a price map it must not replace a known price.
    QCOMPARE(poller.rows().first().bid, 1.0852); // not the previous close

    market.prices = Json{{"EURUSD", {{"bid", 1.2}, {"ask", 1.3}}}};
    runPoll(poller);
    QVERIFY(!priceFetchFailed);
    QVERIFY(lastPriceUpdate.isValid());
    // The product answer now counts: its single symbol takes the place of the rows the poller
    // started with.
    QCOMPARE(poller.rows().size(), 1);
    QCOMPARE(poller.rows().first().bid, 1.2);
}

void TstMarketWatch::pollsDoNotOverlap()
{
    Market market;
    market.delay = 100ms;
    QuotePoller poller(market.requests());
    // A QCoro task starts running at the call, so poll() has already sent its price request and
    // waits in the 100 ms delay when it returns.
    auto first = poller.poll();
    QVERIFY(poller.isPolling());
    runPoll(poller); // skipped at once: the first one still waits
    QCOMPARE(market.priceRequests, 1);
    // The first poll has to finish before the counter is checked again and before the poller and
    // the market leave the scope, because its frame still uses both.
    QCoro::waitFor(first);
    QVERIFY(!poller.isPolling());
    runPoll(poller);
    QCOMPARE(market.priceRequests, 2);
}

void TstMarketWatch::batchIsPublishedOnlyAfterAChange()
{
    Market market;
    // The lower-case symbol must find the price under "EURUSD", and the batch must carry the
    // upper-case key.
    market.products = Json::array({Json{{"symbol", "eurusd"}}, Json{{"symbol", "XXX"}}});
    market.prices = Json{{"EURUSD", {{"bid", 1.2}, {"ask", 1.3}}}};
    QuotePoller poller(market.requests());
    QList<std::pair<PriceMap, PriceMap>> batches;
    // The receiver holds `batches` by reference, so it leaves the hub at the end of the test. It
    // throws after recording: the poll must still complete, and the later polls must run as usual.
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
    // With 50 ms the flash ends well inside the 1000 ms wait below.
    poller.setIntervalsForTests(5000, 50);
    runPoll(poller);
    // The products are empty, so EURUSD keeps its start row: the bid falls from 1.0852 to 1.0 and
    // gives -1, while the ask rises to 1.2 and gives 1.
    QCOMPARE(poller.bidFlash().value("EURUSD"), -1);
    QCOMPARE(poller.askFlash().value("EURUSD"), 1);
    // Attached after the poll, so that the signal waited for is the one that ends the flash and
    // not one from the new prices.
    QSignalSpy changed(&poller, &QuotePoller::changed);
    QVERIFY(changed.wait(1000));
    QVERIFY(poller.bidFlash().isEmpty());
    QCOMPARE(poller.bidDirection("EURUSD"), -1); // the direction stays
}

namespace {

// The pixels of `area` that differ from its first one: what was drawn on its background.
int inkIn(const QImage &image, const QRect &area)
{
    // The top left pixel must be bare background. If a glyph touched it, the background would be
    // counted as ink instead. `area` is in pixels of the image and must lie inside it.
    const QRgb background = image.pixel(area.topLeft());
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ink += image.pixel(x, y) != background;
    return ink;
}

// The order of the members matters: they are destroyed from the bottom up, so the view goes first,
// while the market and the lists its callbacks write to still exist. A Panel must stay where it
// was built, since the callbacks hold its address.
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
        // Runs after the defaults are set and before the view is made, so a test can add or
        // replace any service the view will start with.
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
    // Rows are 24 px high and 12 is the middle: position 2 gives y = 60. x = 120 is well clear of
    // the star, which the tests click at x = 8.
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
    // The search ignores case: "usd" keeps 8 of the 12 rows.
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
    // A second click on the same title keeps the key and turns the order round, so the row with
    // the highest bid comes first.
    QTest::mouseClick(panel.header(), Qt::LeftButton, {}, bidTitle);
    QVERIFY(!panel.view->settings().sortAsc);
    QCOMPARE(panel.view->shownRows().first().symbol, QStringLiteral("BTCUSD"));
    // Read without waiting: a change of the sorting must be in the file when the click returns.
    // The column widths further down may be written later, hence the QTRY there.
    const Json stored = JsonText::parse(readFile(panel.appData.zolnFile("mw_state.json")));
    QCOMPARE(JsonText::textOf(stored["sortKey"]), QStringLiteral("bid"));
    QVERIFY(stored["sortAsc"] == Json(false));

    // A drag on the handle between name and bid: 17 px changes nothing, 18 px one unit.
    const int handle = 16 + 304 / 3;
    QTest::mousePress(panel.header(), Qt::LeftButton, {}, QPoint(handle, 10));
    QTest::mouseMove(panel.header(), QPoint(handle + 17, 10));
    QCOMPARE(panel.view->settings().flexOf("name"), 2);
    // Only 1 px beyond the last move, yet it completes the unit: the distance counts from the
    // press, not anew from each move.
    QTest::mouseMove(panel.header(), QPoint(handle + 18, 10));
    QTest::mouseRelease(panel.header(), Qt::LeftButton, {}, QPoint(handle + 18, 10));
    QCOMPARE(panel.view->settings().flexOf("name"), 3);
    // The unit comes from the neighbour: name goes from 2 to 3 and bid from 2 to 1, so the sum
    // stays 4 and the other columns keep their place.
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
    // Triggering an action from code does not close its menu, so that is done separately.
    action->trigger();
    menu->close();
    delete menu;
}

} // namespace

void TstMarketWatch::menuHidesAndSwitchesColumns()
{
    Panel panel;
    // The global qualifier is needed: inside its own initializer the plain name would mean this
    // lambda.
    const auto choose = [&](int position, const char *entry) { ::choose(panel, position, entry); };
    choose(0, "hide");
    // With EURUSD hidden the next row moves up, so position 0 means GBPUSD in the calls that
    // follow.
    QCOMPARE(panel.view->shownRows().first().symbol, QStringLiteral("GBPUSD"));
    QVERIFY(panel.view->hidden().contains("EURUSD"));
    choose(0, "copy_quote");
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("GBPUSD 1.27150 1.27160 "));
    choose(0, "show_spread");
    QVERIFY(panel.view->settings().showSpread);
    QVERIFY(JsonText::parse(readFile(panel.appData.zolnFile("mw_state.json")))["showSpread"] ==
            Json(true));
    // One menu entry switches two columns, change and change_pct, which makes six with the spread.
    choose(0, "show_change");
    // Against the copied quote above, the bid rises from 1.27150 to 1.2716 and the ask falls from
    // 1.27160 to 1.2714.
    panel.market.prices = Json{{"GBPUSD", {{"bid", 1.2716}, {"ask", 1.2714}, {"change", -0.002}}}};
    QCoro::waitFor(panel.view->poller().poll());
    QCOMPARE(panel.view->settings().shownColumns(),
             QStringList({"name", "bid", "ask", "spread", "change", "change_pct"}));
    // The last of six equal columns holds the second row's change in per cent (the first one
    // flashes).
    const QImage rows = panel.rows()->grab().toImage();
    // In an image 320 px wide a share is 304 / 6 = 50 px and the last column starts at x = 266.
    // The rectangle stays 2 px inside the cell, so that its first pixel is background, as inkIn
    // needs.
    const int share = (rows.width() - 16) / 6;
    QVERIFY(inkIn(rows, QRect(16 + 5 * share + 2, 24 + 2, share - 4, 20)) > 0);
    saveShot(panel.view.get(), QStringLiteral("market_watch_columns"));
    choose(0, "show_all");
    QCOMPARE(panel.view->shownRows().size(), 12);
}

void TstMarketWatch::favoritesTabFollowsTheSet()
{
    Panel panel;
    auto *tabs = panel.view->findChild<CategoryBar *>("mwTabs");
    // Six tabs while there is no favourite. The favourites tab is then missing in front, so index
    // 3 of the bar is tab 4 of the panel.
    QCOMPARE(tabs->count(), 6);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(3).center()); // commodities
    QCOMPARE(panel.view->tab(), 4);
    QCOMPARE(panel.view->shownRows().first().symbol, QStringLiteral("XAUUSD"));
    // The star of a signed-out user flips at once.
    QTest::mouseClick(panel.rows(), Qt::LeftButton, {}, QPoint(8, 12));
    QVERIFY(panel.view->favorites().contains("XAUUSD"));
    // The new favourites tab shifts every other tab by one place in the bar. tab() counts as if it
    // were always there, which is why it still says 4.
    QCOMPARE(tabs->count(), 7);
    QCOMPARE(panel.view->tab(), 4); // the chosen tab keeps its meaning
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    QCOMPARE(panel.view->tab(), 0);
    QCOMPARE(panel.view->shownRows().size(), 1);
    QTest::mouseClick(panel.rows(), Qt::LeftButton, {}, QPoint(8, 12));
    // Tab 0 has just vanished, so the panel cannot stay on it.
    QCOMPARE(panel.view->tab(), 1); // the last favourite went: back to all
    QCOMPARE(tabs->count(), 6);
}

void TstMarketWatch::favoritesAndTimeZoneFollowTheLogin()
{
    LoginSnapshot login;
    login.isLoggedIn = true;
    login.userId = 1;
    login.token = "t1";
    // The accounts share no favourite, so a list left over from the previous login would show in
    // the comparisons.
    const QHash<qint64, QStringList> cloud = {{1, {"XAUUSD"}}, {2, {"BTCUSD", "EURUSD"}}};
    QStringList asked, synced;
    Panel panel([&](TradingServices &services) {
        // The service reads `login` anew at each call. The test therefore changes the variable
        // first and emits the notifier afterwards; the other way round the panel would see the old
        // account.
        services.login = [&login] { return login; };
        // These coroutines never suspend, so the references they capture are used only during the
        // call itself.
        services.favorites = [&](qint64 userId, QString) -> QCoro::Task<QStringList> {
            asked << QString::number(userId);
            co_return cloud.value(userId);
        };
        services.syncTimezone = [&](qint64 userId, QString token) -> QCoro::Task<> {
            synced << QString::number(userId) + "/" + token;
            co_return;
        };
    });
    // The lists are loaded asynchronously, so the result may come only after the constructor has
    // returned.
    QTRY_COMPARE(panel.view->favorites(), QSet<QString>{"XAUUSD"});
    QTRY_COMPARE(synced, QStringList{"1/t1"});

    login.userId = 2; // another account became current
    emit TradingServices::loginNotifier().changed();
    // The new account's list replaces the old one: XAUUSD must be gone, not merged in.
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
    // Silence cannot be waited for. The count is compared only after the open panel has asked for
    // user 1, which proves that the notification went round.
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
    // Declared after the market, so the window, and with it a panel it still owns, is destroyed
    // first.
    QWidget window;
    auto *row = new QHBoxLayout(&window);
    auto *panel = new MarketWatch({}, {}, &window, services);
    row->addWidget(panel);
    // Polls follow each other after 20 ms, which lets the wait below see several of them quickly.
    panel->poller().setIntervalsForTests(20, 50);
    window.resize(400, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(panel->poller().isRunning());

    if (minimise)
        window.showMinimized();
    else
        window.hide();
    // Qt sends the panel a hide event when its window is hidden, just as it does for panel->hide()
    // further down. The panel must tell the two apart: only being hidden itself may stop the poll.
    QVERIFY(panel->poller().isRunning());
    QVERIFY(QuoteHub::instance().listPolling()); // its batches serve the engines
    const int before = market.priceRequests;
    // Two more requests, because a single one could be a poll that was already due when the window
    // went away.
    QTRY_VERIFY(market.priceRequests >= before + 2); // the prices keep coming

    window.showNormal();
    QVERIFY(panel->poller().isRunning());
    panel->hide(); // the main window takes it out of the layout
    QVERIFY(!panel->poller().isRunning());
    QVERIFY(!QuoteHub::instance().listPolling()); // the hub polls the engines' symbols itself
    panel->show();
    QVERIFY(QuoteHub::instance().listPolling());
    // The hub is a singleton that outlives the panel, so a panel deleted while visible must sign
    // off by itself, or the hub would go on believing that the list polls.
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
        // False passes the event on; true would swallow it and the widget would no longer paint.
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
    // The time is a plain variable, so setting it draws nothing. The repaint counted below must
    // come from the failed poll, although that poll changes no price.
    lastPriceUpdate = QDateTime::currentDateTime().addSecs(-20);
    counter.paints = 0;
    QCoro::waitFor(panel.view->poller().poll());
    QVERIFY(priceFetchFailed);
    // An update is painted only when the event loop runs, hence the waiting form.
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
    // Kept so that a real change of the text can be checked. Comparing with tt() alone would also
    // pass if both languages gave the same words.
    const QString english = title->text();
    language.setLocale(QStringLiteral("zh_CN"));
    QVERIFY(title->text() != english);
    QCOMPARE(title->text(), LanguageService::tt("market_watch"));
}

void TstMarketWatch::categoryTabsWrapAndOnlyATapChooses()
{
    Panel panel;
    panel.view->resize(160, 500); // too narrow for one row of tabs
    auto *tabs = panel.view->findChild<CategoryBar *>("mwTabs");
    // The tabs are laid out again after the resize, not during it. The last tab standing lower
    // than the first shows that they wrapped.
    QTRY_VERIFY(tabs->tabRect(tabs->count() - 1).top() > tabs->tabRect(0).top());
    for (int i = 0; i < tabs->count(); ++i)
        QVERIFY2(tabs->rect().contains(tabs->tabRect(i)), qPrintable(tabs->tabText(i)));
    const QRect last = tabs->tabRect(tabs->count() - 1);
    const auto rows = [&] { return panel.view->findChild<QScrollArea *>()->geometry(); };
    QTRY_VERIFY(tabs->mapTo(panel.view.get(), last.bottomLeft()).y() <
                rows().top()); // above the rows
    // 120 is one notch of the wheel in Qt's units. sendEvent delivers before it returns, so the
    // checks need no waiting.
    const auto wheel = [tabs](int steps) {
        const QPointF at = tabs->tabRect(0).center();
        QWheelEvent event(at, tabs->mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(tabs, &event);
    };
    wheel(-2);
    wheel(2);
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(panel.view->tab(), 1);
    saveShot(panel.view.get(), QStringLiteral("market_watch_narrow"));

    QTest::mouseClick(tabs, Qt::LeftButton, {}, last.center()); // a tap chooses
    // Without favourites the bar has six tabs: index 5 is tab 6.
    QCOMPARE(panel.view->tab(), 6);
    QCOMPARE(tabs->currentIndex(), 5);
}

void TstMarketWatch::titlesStandOverTheirColumnsBesideTheScrollBar()
{
    Panel panel;
    panel.view->resize(320, 200); // 12 rows do not fit: the scroll bar shows
    // 12 rows of 24 px need 288 px. The scroll bar takes its width from the rows but not from the
    // header, which must still follow the narrower columns.
    QTRY_VERIFY(panel.view->columnsWidth() < panel.header()->width());
    saveShot(panel.view.get(), QStringLiteral("market_watch_scrolling"));
    // Just right of the rows' boundary between Bid and Ask (clear of the resize handle).
    const double share = (panel.view->columnsWidth() - 16) / 3.0;
    const QPoint askTitle(int(16 + 2 * share + 6), 10);
    QTest::mouseClick(panel.header(), Qt::LeftButton, {}, askTitle);
    QCOMPARE(panel.view->settings().sortKey.value_or(""), QStringLiteral("ask"));
}

namespace {

// A language and a light or dark look for the panels made while it lives; undone at its end.
struct Look {
    // Must be made before the Panel, which takes up the language and the layout direction as it is
    // built, and must outlive it. The old isDarkUi is saved here because the Panel overwrites it.
    Look(const QString &language, bool dark)
    {
        languages.setLocale(language);
        qApp->setLayoutDirection(languages.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
        wasDark = isDarkUi;
        isDark = dark;
    }
    ~Look()
    {
        qApp->setLayoutDirection(Qt::LeftToRight);
        isDarkUi = wasDark;
    }
    // Call it after the Panel is built. Three entries add four columns, since show_change brings
    // two; with name, bid and ask that makes seven.
    void showEveryColumn(Panel &panel) const
    {
        for (const char *entry : {"show_spread", "show_change", "show_time"})
            choose(panel, 0, entry);
        isDarkUi = isDark; // the fixture starts light
    }

    // Declared before the language service, so that it exists first and is removed last.
    TempAppData appData;
    LanguageService languages;
    bool isDark = false;
    bool wasDark = false;
};

Json quoteOf(double bid, double ask, double change, double pct)
{
    return Json{{"bid", bid},
                {"ask", ask},
                {"change", change},
                {"change_pct", pct},
                {"updated_at", "2024-03-05T14:07:09Z"}};
}

// Two polls: the first adds the rows, the second moves every price by `step`, which brings the
// update time and flashes the rows in bold.
void pollTwice(Panel &panel, double step)
{
    QCoro::waitFor(panel.view->poller().poll());
    for (auto &[symbol, quote] : panel.market.prices.value().items())
        for (const char *side : {"bid", "ask"})
            quote[side] = quote[side].get<double>() + step;
    QCoro::waitFor(panel.view->poller().poll());
}

// Waits until the rows have the width of their columns and the list scrolls over all of it.
bool laidOut(Panel &panel)
{
    auto *scroll = panel.view->findChild<QScrollArea *>();
    return QTest::qWaitFor([&] {
        const int width = scroll->widget()->width();
        return width >= panel.rows()->minimumWidth() &&
               scroll->horizontalScrollBar()->maximum() ==
                   std::max(0, width - scroll->viewport()->width());
    });
}

// The full title of a column, from the language file.
QString titleOf(const QString &key)
{
    // Only the keys whose word has another name in the language file are listed; the others look
    // themselves up. The map holds keys, not translations, so it may stay static while the
    // language changes.
    static const QMap<QString, QString> words{{"name", "symbol"}, {"change", "change_amount"}};
    return LanguageService::tt(words.value(key, key));
}

// What is wrong with the painted list: a cell that does not show its text whole, runs out of its
// column or is drawn in another size than the rest, a title that does not stand over its
// figures.
QStringList paintedFaults(Panel &panel)
{
    MarketWatch &view = *panel.view;
    QWidget *rowsView = panel.rows();
    const QStringList keys = view.settings().shownColumns();
    // Holds one entry more than there are columns: column `i` lies between edges `i` and `i + 1`,
    // counted from the side where the text starts.
    const QList<double> &edges = view.columnEdges();
    const qreal width = rowsView->width();
    const bool rtl = view.isRightToLeft();
    // Where column `i` shows on the rows.
    const auto cell = [&](int i) {
        const qreal left = edges[i], right = edges[i + 1];
        // Mirrored for right-to-left: in rows 320 px wide a column from 16 to 117 shows from 203
        // to 304.
        return rtl ? std::pair(width - right, width - left) : std::pair(left, right);
    };
    QStringList faults;
    // `dx` brings a run from its own widget into the rows' coordinates. The cell is cut to the
    // widget, so text beyond the rows' edge is a fault too; half a pixel is allowed for rounding.
    const auto within = [&](const PaintedText &run, int i, qreal dx) {
        if (run.box.left() + dx < std::max(cell(i).first, 0.0) - 0.5 ||
            run.box.right() + dx > std::min(cell(i).second, width) + 0.5)
            faults << QStringLiteral("\"%1\" runs out of its cell").arg(run.text);
    };
    // The box height stands for the font size, so more than one value means that a cell was drawn
    // smaller or larger than the rest.
    QSet<qreal> heights;
    // Where each column's figures end, on the panel: the titles end there too.
    QMap<int, qreal> figureEnds;
    const qreal rowsX = rowsView->mapTo(&view, QPoint()).x();
    const QList<PaintedText> rows = paintedTexts(rowsView);
    for (int position = 0; position < view.shownRows().size(); ++position) {
        const SymbolItem &item = view.shownRows()[position];
        const QString time = TimezoneUtils::formatTimeWithSeconds(item.updatedAt);
        // In the order of MarketWatchSettings::columnKeys(), which is used as the index below. A
        // new or moved column must be changed here too.
        const QStringList exact{
            item.symbol,      item.bidStr(),       item.askStr(), item.spreadStr(),
            item.changeStr(), item.changePctStr(), time};
        const QStringList columns = view.settings().shownColumns();
        QList<PaintedText> runs = runsInBand(rows, position * 24, position * 24 + 23);
        // The star is painted as text as well but is no column, and would shift every index by
        // one.
        runs.removeIf([](const PaintedText &run) {
            return run.text == QStringLiteral("☆") || run.text == QStringLiteral("★");
        });
        if (runs.size() != keys.size())
            faults << QStringLiteral("%1 shows %2 of its %3 cells")
                          .arg(item.symbol)
                          .arg(runs.size())
                          .arg(keys.size());
        // After this run `i` belongs to column `i` in both directions, with the symbol first.
        if (rtl)
            std::reverse(runs.begin(), runs.end());
        // Bounded by the shorter list: a missing cell has been noted above and must not lead to
        // reading past the end.
        for (int i = 0; i < std::min(runs.size(), keys.size()); ++i) {
            const PaintedText &run = runs[i];
            const QString expected = exact[int(MarketWatchSettings::columnKeys().indexOf(keys[i]))];
            within(run, i, 0);
            heights.insert(run.box.height());
            if (run.text != expected)
                faults << QStringLiteral("%1 of %2 reads \"%3\" for %4")
                              .arg(keys[i], item.symbol, run.text, expected);
            // Figures line up at the end of their column, which is the left edge in right-to-left.
            // Each row overwrites the entry, so the last one is compared with the titles.
            if (i > 0)
                figureEnds[i] = rowsX + (rtl ? run.box.left() : run.box.right());
        }
    }
    if (heights.size() > 1)
        faults << QStringLiteral("the cells are drawn in %1 sizes").arg(heights.size());

    QWidget *header = panel.header();
    const qreal headerX = header->mapTo(&view, QPoint()).x();
    QList<PaintedText> titles = runsInBand(paintedTexts(header), 0, 20);
    if (rtl)
        std::reverse(titles.begin(), titles.end());
    if (titles.size() != keys.size())
        faults << QStringLiteral("%1 titles for %2 columns").arg(titles.size()).arg(keys.size());
    for (int i = 0; i < std::min(titles.size(), keys.size()); ++i) {
        const PaintedText &title = titles[i];
        // If the rows are scrolled by 30 px, rowsX is 30 less than headerX, and the title is moved
        // by +30 to compare it with its cell.
        within(title, i, headerX - rowsX);
        if (i == 0)
            continue; // the symbol's title may give way, with its ellipsis
        if (title.text != titleOf(keys[i]))
            faults << QStringLiteral("the title of %1 reads \"%2\"").arg(keys[i], title.text);
        const qreal end = headerX + (rtl ? title.box.left() : title.box.right());
        // One pixel of difference is allowed. A column for which no row had a cell has no entry
        // and is left out here.
        if (figureEnds.contains(i) && std::abs(end - figureEnds[i]) > 1)
            faults << QStringLiteral("the title of %1 ends at %2, its figures at %3")
                          .arg(keys[i])
                          .arg(end)
                          .arg(figureEnds[i]);
    }
    return faults;
}

} // namespace

void TstMarketWatch::everyFigureKeepsItsSignAndLeadingDigits_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("dark");
    QTest::newRow("Chinese, light") << "zh_CN" << false;
    QTest::newRow("English, dark") << "en" << true;
    // Arabic is laid out from right to left, which takes the checks through their mirrored
    // branches.
    QTest::newRow("Arabic, light") << "ar" << false;
    QTest::newRow("Arabic, dark") << "ar" << true;
}

void TstMarketWatch::everyFigureKeepsItsSignAndLeadingDigits()
{
    QFETCH(QString, language);
    QFETCH(bool, dark);
    Look look(language, dark);
    Panel panel;
    look.showEveryColumn(panel);
    // Set after the menu was used on the start rows; the first poll below swaps them for these
    // four.
    panel.market.products = Json::array({
        Json{{"symbol", "SOLUSD"}, {"category", "crypto"}, {"digits", 2}},
        Json{{"symbol", "BTCUSD"}, {"category", "crypto"}, {"digits", 2}},
        Json{{"symbol", "NAS100"}, {"category", "indices"}, {"digits", 3}},
        Json{{"symbol", "EURUSD"}, {"category", "forex"}, {"digits", 5}},
    });
    // All four changes are negative, so each row has a minus sign that could be cut off, and the
    // sizes run from 1.16929 to 77154.07.
    panel.market.prices = Json{{"SOLUSD", quoteOf(91.0, 91.05, -1.25, -1.36)},
                               {"BTCUSD", quoteOf(77154.07, 77160.52, -189.84, -0.25)},
                               {"NAS100", quoteOf(29420.125, 29421.375, -1071.4, -3.51)},
                               {"EURUSD", quoteOf(1.16929, 1.16934, -0.00123, -0.11)}};
    pollTwice(panel, 0.01);
    QCOMPARE(panel.view->settings().shownColumns().size(), 7);
    // The panel must not grow for the extra columns. Seven equal shares of 304 px would be 43 px
    // each, too little for these figures, so the list has to scroll sideways instead.
    QCOMPARE(panel.view->width(), 320);
    QCOMPARE(panel.view->shownRows().size(), 4);
    saveShot(
        panel.view.get(),
        QStringLiteral("market_watch_every_column_%1_%2").arg(language, dark ? "dark" : "light"));
    QVERIFY(laidOut(panel));
    const QStringList faults = paintedFaults(panel);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

void TstMarketWatch::everyPriceShowsWholeInOneSize_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<double>("price");
    QTest::addColumn<int>("digits");
    QTest::addColumn<bool>("everyColumn");
    // The digits set how long a price becomes: 1e11 with 5 digits has 12 figures before the point
    // and 5 behind it, 0.00001234 needs 8 to show at all.
    const struct {
        const char *name;
        double price;
        int digits;
        bool everyColumn;
    } prices[] = {{"1e11", 1e11, 5, false},
                  {"1e11, every column", 1e11, 2, true},
                  {"1.16000", 1.16, 5, true},
                  {"4572.94", 4572.94, 2, true},
                  {"small", 0.00001234, 8, true}};
    const struct {
        const char *name;
        const char *language;
        bool dark;
    } looks[] = {{"Chinese dark", "zh_CN", true},
                 {"English light", "en", false},
                 {"Arabic dark", "ar", true}};
    // Each price is tried in each look: 5 times 3 makes 15 rows.
    for (const auto &price : prices)
        for (const auto &look : looks)
            QTest::addRow("%s, %s", price.name, look.name)
                << look.language << look.dark << price.price << price.digits << price.everyColumn;
}

void TstMarketWatch::everyPriceShowsWholeInOneSize()
{
    QFETCH(QString, language);
    QFETCH(bool, dark);
    QFETCH(double, price);
    QFETCH(int, digits);
    QFETCH(bool, everyColumn);
    Look look(language, dark);
    Panel panel;
    // The Panel has just set the light look. showEveryColumn switches to the wanted one itself;
    // without it that must be done here.
    if (everyColumn)
        look.showEveryColumn(panel);
    else
        isDarkUi = dark;
    panel.market.products = Json::array({
        Json{{"symbol", "XTEST"}, {"category", "stocks"}, {"digits", digits}},
        Json{{"symbol", "EURUSD"}, {"category", "forex"}, {"digits", 5}},
    });
    // One unit of the last shown digit: 5 digits give 0.00001. At 1e11 neighbouring doubles are
    // about 0.000015 apart, so the sum is rounded to the next one, but the price still moves.
    const double step = std::pow(10.0, -digits);
    panel.market.prices = Json{
        {"XTEST", quoteOf(price, price + 3 * step, -price / 100, -1.0)},
        {"EURUSD", quoteOf(1.16, 1.16012, 0.00231, 0.2)},
    };
    pollTwice(panel, step);
    QCOMPARE(panel.view->shownRows().size(), 2);
    QCOMPARE(panel.view->width(), 320);
    QVERIFY(laidOut(panel));
    // Each run of other characters becomes one underscore, which keeps the tag usable as a file
    // name: "1.16000, English light" gives "1_16000_English_light".
    saveShot(panel.view.get(), QStringLiteral("market_watch_price_") +
                                   QString::fromLatin1(QTest::currentDataTag())
                                       .replace(QRegularExpression("[^A-Za-z0-9]+"), "_"));
    const QStringList faults = paintedFaults(panel);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));

    // Every title tells its full name when the pointer rests on it.
    const QList<PaintedText> titles = runsInBand(paintedTexts(panel.header()), 0, 20);
    const QStringList keys = panel.view->settings().shownColumns();
    QCOMPARE(titles.size(), keys.size());
    for (int i = 0; i < keys.size(); ++i) {
        // The titles come from left to right and the keys in reading order. With seven columns in
        // Arabic, key 0 belongs to title 6.
        const PaintedText &title = titles[panel.view->isRightToLeft() ? keys.size() - 1 - i : i];
        const QPoint at = title.box.center().toPoint();
        // The event is sent directly, so the test needs neither a real pointer nor the delay
        // before a tip.
        QHelpEvent help(QEvent::ToolTip, at, panel.header()->mapToGlobal(at));
        QApplication::sendEvent(panel.header(), &help);
        QTRY_COMPARE(QToolTip::text(), titleOf(keys[i]));
    }
    // Otherwise the tips of the two change columns would match each other and the loop above could
    // not tell them apart.
    if (everyColumn)
        QVERIFY(titleOf("change") != titleOf("change_pct"));
    QToolTip::hideText();

    // Columns wider than the panel scroll sideways, starting where the symbols are; the last
    // figure can be brought into view.
    auto *scroll = panel.view->findChild<QScrollArea *>();
    QWidget *viewport = scroll->viewport();
    // The range covers exactly the part that does not fit, so the far end can be reached without
    // empty space behind it, and it is 0 when all columns fit.
    QCOMPARE(scroll->horizontalScrollBar()->maximum(),
             std::max(0, panel.rows()->width() - viewport->width()));
    for (const PaintedText &run : paintedTexts(panel.rows()))
        if (run.text == QStringLiteral("XTEST")) {
            // Mapped into the viewport, the box includes the present scroll position. In Arabic
            // the symbols stand at the right end of the rows, so the list must start scrolled to
            // that side.
            const QRectF seen(panel.rows()->mapTo(viewport, run.box.topLeft().toPoint()),
                              run.box.size());
            QVERIFY2(QRectF(viewport->rect()).contains(seen), "the symbol is scrolled away");
        }
}

void TstMarketWatch::everyCategoryTabShowsWholeAtTheDefaultWidth_data()
{
    QTest::addColumn<QString>("language");
    for (const char *language :
         {"zh_CN", "zh_TW", "en", "ar", "es", "pt", "ja", "ko", "th", "vi", "id", "ms"})
        QTest::newRow(language) << QString::fromLatin1(language);
}

void TstMarketWatch::everyCategoryTabShowsWholeAtTheDefaultWidth()
{
    QFETCH(QString, language);
    Look look(language, false);
    Panel panel;
    // The star stands where the row begins, so its place is mirrored in Arabic.
    QTest::mouseClick(panel.rows(), Qt::LeftButton, {},
                      panel.view->isRightToLeft() ? QPoint(panel.rows()->width() - 8, 12)
                                                  : QPoint(8, 12)); // a favourite: seven tabs
    auto *tabs = panel.view->findChild<CategoryBar *>("mwTabs");
    QCOMPARE(tabs->count(), 7);
    QCOMPARE(panel.view->width(), 320);
    saveShot(panel.view.get(), QStringLiteral("market_watch_tabs_") + language);
    const QList<PaintedText> painted = paintedTexts(tabs);
    QStringList faults;
    // In the order of the tabs, favourites included, so one index serves both the keys and the
    // bar.
    const QStringList keys = panel.view->tabKeys();
    for (int i = 0; i < keys.size(); ++i) {
        const QString text = LanguageService::tt(keys[i]);
        const QRect tab = tabs->tabRect(i);
        QString shown;
        // A label may be painted in several pieces, which are joined here. The band picks the line
        // of wrapped tabs, and the centre of a piece decides which tab on that line it belongs to.
        for (const PaintedText &run : runsInBand(painted, tab.top(), tab.bottom()))
            if (tab.contains(run.box.center().toPoint()))
                shown += run.text;
        if (shown != text)
            faults << QStringLiteral("\"%1\" is not shown whole").arg(text);
        if (!tabs->rect().contains(tabs->tabRect(i)))
            faults << QStringLiteral("\"%1\" is out of view").arg(text);
        // Compares each tab with the one before it, the neighbour on its line or the end of the
        // line above.
        if (i > 0 && tabs->tabRect(i).intersects(tabs->tabRect(i - 1)))
            faults << QStringLiteral("\"%1\" covers its neighbour").arg(text);
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(6).center());
    // With the favourites tab present, the index in the bar and the tab number are the same;
    // without it, tab 6 would be index 5.
    QCOMPARE(panel.view->tab(), 6); // stocks
}

// The class with Q_OBJECT is declared in this source file, so the generated .moc has to be
// included after it; without it the test would not link.
QTEST_MAIN(TstMarketWatch)
#include "tst_market_watch.moc"
