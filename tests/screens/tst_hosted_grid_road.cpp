// A grid hosted from the main window, as a new user would try it against the service double: the
// service's engine orders the handed-over layers on the account, the trade tab shows the position
// of a layer the price came down to, the grid tab's sync shows the layers as the service holds
// them, and the service's stop at the stop line reaches the journal and the session. A login
// already signed in when the window wires its engines has its hosted grids synced and watched.
#include "screens/app_shell.h"
#include "services/automation/grid_engine.h"
#include "services/automation/grid_wiring.h"
#include "services/desktop/language_service.h"
#include "services/desktop/theme_service.h"
#include "services/session/trading_services.h"
#include "services/trade/trade_api_service.h"
#include "widgets/automation/grid_orders_tab.h"
#include "widgets/automation/grid_session_card.h"
#include "widgets/terminal/terminal_panel.h"
#include "widgets/terminal/terminal_parts.h"

#include "double_session.h"
#include "fake_shell.h"
#include "grid_bands.h"
#include "journal_lines.h"
#include "shell_on_double.h"
#include "test_env.h"
#include "trade_api_fixture.h"
#include "view_shot.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

constexpr qint64 trader = 1001;

// Four buy layers 1.1300 … 1.1600 under a bid near 1.168, the stop line at 1.1200.
GridSession buyBand()
{
    return fourBuyLayers(1.13, 1.16, 0.01, 1.12);
}

} // namespace

class TstHostedGridRoad : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void hostedGridTradesOnTheService();
    void signedInBeforeTheWiringWatchesHostedGrids();

private:
    bool _moveMid(double mid);
    // The ids of the account's pending orders on the double.
    QStringList _pendingIds();
    GridOrdersTab *_gridTab(TerminalPanel &panel);

    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<ServiceDouble> _double;
    std::unique_ptr<LanguageService> _language;
    std::unique_ptr<ThemeService> _theme;
    FakeSession _session;
    QString _token;
    AppShell *_shell = nullptr;
};

void TstHostedGridRoad::initTestCase()
{
    QVERIFY(startDoubleBench(_appData, _double, _language, _token));
    _theme = std::make_unique<ThemeService>();
    TradingServices::useApplicationServices(_session);
}

void TstHostedGridRoad::init()
{
    QVERIFY(_double->clearFaults());
    QVERIFY(_double->control("POST", "/_double/trading/reset").is_object());
    QVERIFY(_double->control("POST", "/_double/market/freeze", Json{{"frozen", true}})
                .value("success", false));
    QVERIFY(_moveMid(1.168));
    _session.setSignedOut();
}

void TstHostedGridRoad::cleanup()
{
    delete _shell;
    _shell = nullptr;
}

bool TstHostedGridRoad::_moveMid(double mid)
{
    return _double
        ->control("POST", "/_double/market/price", Json{{"symbol", "EURUSD"}, {"mid", mid}})
        .value("success", false);
}

QStringList TstHostedGridRoad::_pendingIds()
{
    const Json answer = _double->control(
        "GET", QStringLiteral("/api/v1/demo/users/%1/orders?status=pending").arg(trader), nullptr,
        _token);
    QStringList ids;
    for (const Json &order : answer.at("data").at("orders"))
        ids << JsonText::textOf(order.at("id"));
    return ids;
}

GridOrdersTab *TstHostedGridRoad::_gridTab(TerminalPanel &panel)
{
    QTest::mouseClick(panel.tabBar()->tabButton(4), Qt::LeftButton);
    GridOrdersTab *tab = nullptr;
    if (!QTest::qWaitFor([&] { return (tab = panel.findChild<GridOrdersTab *>()) != nullptr; }))
        return nullptr; // the caller checks for the tab
    return tab;
}

void TstHostedGridRoad::signedInBeforeTheWiringWatchesHostedGrids()
{
    GridEngine &engine = GridEngine::instance();
    grid_wiring::gridOnAuthChanged(std::nullopt); // whatever an earlier test left running
    QVERIFY(!engine.isWatchingEvents());
    const Json created = awaited(TradeApiService::instance().createGridOrder(
        trader, QStringLiteral("simulated"), GridEngine::toCloudBody(buyBand()), _token));
    QVERIFY(created.value("success", false));
    const QString cloudId = JsonText::textOf(created.at("data").at("id"));
    QStringList read; // the engine's events that came from the service's event log
    QObject listening;
    connect(&engine, &GridEngine::events, &listening, [&read](const GridEvent &event) {
        if (event.type == QLatin1String("grid_cloud_engine_started"))
            read << event.symbol;
    });

    // Restored and confirmed before the first frame: the login listener never hears of it.
    _session.setSignedIn(trader, QStringLiteral("D-1001"), true, _token);
    QVERIFY((_shell = startShellOnDouble(_session, *_language, *_theme)));
    QCOMPARE(engine.accountNumber(), QStringLiteral("D-1001"));
    // The service logged the grid's start when it was made: reading it proves the watching.
    QTRY_COMPARE_WITH_TIMEOUT(read, QStringList{"EURUSD"}, 20000);
    QVERIFY(engine.isWatchingEvents());
    const QList<GridSession> sessions = engine.sessions();
    const auto hosted = std::find_if(sessions.begin(), sessions.end(), [&](const auto &session) {
        return session.cloudId == cloudId;
    });
    QVERIFY(hosted != sessions.end()); // the sync brought it in
    QVERIFY(hosted->hosted);
    // The double numbers its grids anew after a reset: the session goes with this test.
    QVERIFY(waitWithin(engine.remove(hosted->id), 15000).has_value());
    QVERIFY(!engine.byId(hosted->id));
}

void TstHostedGridRoad::hostedGridTradesOnTheService()
{
    QVERIFY((_shell = startShellOnDouble(_session, *_language, *_theme)));
    // A new user signs in once the window is up.
    _session.setSignedIn(trader, QStringLiteral("D-1001"), true, _token);
    GridEngine &engine = GridEngine::instance();
    QTRY_COMPARE(engine.accountNumber(), QStringLiteral("D-1001"));
    QTRY_VERIFY_WITH_TIMEOUT(engine.lastBid("EURUSD").value_or(0) > 1.16, 20000);
    const auto started = waitWithin(engine.start(buyBand()), 30000);
    QVERIFY(started);
    const QString id = started->id;
    const QStringList terminalOrders = _pendingIds();
    QCOMPARE(terminalOrders.size(), 4);
    auto *panel = _shell->findChild<TerminalPanel *>();
    QVERIFY(panel);
    GridOrdersTab *tab = _gridTab(*panel);
    QVERIFY(tab);
    QTRY_VERIFY(tab->card(id));

    QTest::mouseClick(tab->card(id)->button(GridCard::Action::host), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(tab->card(id) && tab->card(id)->findChild<QLabel *>("gridHostedBadge"),
                             15000);
    // The service's engine ordered the four layers the terminal cancelled.
    const QStringList serviceOrders = _pendingIds();
    QCOMPARE(serviceOrders.size(), 4);
    for (const QString &order : serviceOrders)
        QVERIFY(!terminalOrders.contains(order));

    // The price comes down to the top layer: its position is the service's, in the trade tab.
    const JournalSince journal(panel->logs());
    QVERIFY(_moveMid(1.1595));
    QTest::mouseClick(panel->tabBar()->tabButton(0), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(panel->positions().size(), 1, 20000);
    QVERIFY(serviceOrders.contains(panel->positions().first().apiOrderId));
    QCOMPARE(panel->pendingOrders().size(), 3);
    saveShot(_shell, QStringLiteral("hosted_grid_position"));

    // The sync takes the layers as the service holds them; the tab shows them when it is made.
    tab = _gridTab(*panel);
    QVERIFY(tab);
    QTest::mouseClick(tab->findChild<QToolButton *>("gridSync"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(
        engine.byId(id)->openCount() == 1 && engine.byId(id)->pendingOrderCount() == 3, 15000);
    QTest::mouseClick(panel->tabBar()->tabButton(0), Qt::LeftButton);
    tab = _gridTab(*panel);
    QVERIFY(tab);
    QTRY_VERIFY(tab->card(id));
    QCOMPARE(tab->card(id)->findChild<QLabel *>("gridCounts")->text(),
             QStringLiteral("Open: 1  Pending: 3"));
    saveShot(_shell, QStringLiteral("hosted_grid_synced"));

    // Under the stop line the service stops the session, and its event reaches the terminal.
    QVERIFY(_moveMid(1.115));
    const QString stopLine = _language->t("grid_stop_fired") + QStringLiteral(" EURUSD ");
    QTRY_VERIFY_WITH_TIMEOUT(!journal.lines().filter(stopLine).isEmpty(), 20000);
    QCOMPARE(engine.byId(id)->status, GridSessionStatus::stopped);
    QCOMPARE(engine.byId(id)->stopReason, QStringLiteral("circuit"));
    QCOMPARE(_pendingIds().size(), 0);
}

QTEST_MAIN(TstHostedGridRoad)
#include "tst_hosted_grid_road.moc"
