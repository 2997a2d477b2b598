// The order engines see the prices of their symbols whatever the main window shows, against the
// service double: a grid with a stop line stops as soon as the price passes it, with the terminal
// hidden (the quote list's poll serves) and in the full-screen chart layout (the hub polls the
// grid's symbol itself); the price alerts hear the quotes only while a terminal panel exists.
#include "screens/app_shell.h"
#include "services/account/alert_checker.h"
#include "services/automation/grid_engine.h"
#include "services/desktop/language_service.h"
#include "services/desktop/theme_service.h"
#include "services/session/quote_hub.h"
#include "services/session/trading_services.h"
#include "widgets/market/market_watch.h"
#include "widgets/terminal/terminal_panel.h"

#include "double_session.h"
#include "fake_shell.h"
#include "grid_bands.h"
#include "shell_on_double.h"
#include "test_env.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

namespace {

constexpr qint64 trader = 1001;

// Four buy layers 1.1200 … 1.1500 under a bid near 1.168, the stop line at 1.1100.
GridSession buyBandWithStopLine()
{
    return fourBuyLayers(1.1200, 1.1500, 0.0100, 1.1100);
}

} // namespace

class TstEngineQuotes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void gridStopsWhateverIsShown_data();
    void gridStopsWhateverIsShown();
    void alertsHearQuotesOnlyWithAPanel();

private:
    bool _startShell();
    void _press(int key, Qt::KeyboardModifiers modifiers = {});
    bool _moveMid(double mid);

    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<ServiceDouble> _double;
    std::unique_ptr<LanguageService> _language;
    std::unique_ptr<ThemeService> _theme;
    FakeSession _session;
    QString _token;
    AppShell *_shell = nullptr;
};

void TstEngineQuotes::initTestCase()
{
    QVERIFY(startDoubleBench(_appData, _double, _language, _token));
    _theme = std::make_unique<ThemeService>();
    TradingServices::useApplicationServices(_session); // the quotes come from the double
}

void TstEngineQuotes::init()
{
    QVERIFY(_double->clearFaults());
    QVERIFY(_double->control("POST", "/_double/trading/reset").is_object());
    QVERIFY(_double->control("POST", "/_double/market/freeze", Json{{"frozen", true}})
                .value("success", false));
    QVERIFY(_moveMid(1.168));
    _session.setSignedIn(trader, QStringLiteral("D-1001"), true, _token);
}

void TstEngineQuotes::cleanup()
{
    delete _shell;
    _shell = nullptr;
    QVERIFY(!QuoteHub::instance().watchPollRuns());
}

bool TstEngineQuotes::_moveMid(double mid)
{
    return _double
        ->control("POST", "/_double/market/price", Json{{"symbol", "EURUSD"}, {"mid", mid}})
        .value("success", false);
}

bool TstEngineQuotes::_startShell()
{
    _shell = startShellOnDouble(_session, *_language, *_theme);
    return _shell != nullptr;
}

void TstEngineQuotes::_press(int key, Qt::KeyboardModifiers modifiers)
{
    QWidget *target = QApplication::focusWidget();
    QTest::keyClick(target ? target : _shell, Qt::Key(key), modifiers);
}

void TstEngineQuotes::gridStopsWhateverIsShown_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("quoteListShown");
    QTest::newRow("terminal hidden") << int(Qt::Key_T) << int(Qt::ControlModifier) << true;
    QTest::newRow("full-screen chart") << int(Qt::Key_F11) << int(Qt::NoModifier) << false;
}

void TstEngineQuotes::gridStopsWhateverIsShown()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, quoteListShown);
    QVERIFY(_startShell());
    GridEngine &engine = GridEngine::instance();
    QCOMPARE(engine.accountNumber(), QStringLiteral("D-1001"));
    // The quote list's first batch: every layer lies below the bid.
    QTRY_VERIFY_WITH_TIMEOUT(engine.lastBid("EURUSD").value_or(0) > 1.16, 20000);
    const auto started = waitWithin(engine.start(buyBandWithStopLine()), 30000);
    QVERIFY(started);
    const QString id = started->id;
    QCOMPARE(engine.byId(id)->pendingOrderCount(), qint64(4));

    _press(key, Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(!_shell->findChild<TerminalPanel *>());
    QCOMPARE(bool(_shell->findChild<MarketWatch *>()), quoteListShown);
    QCOMPARE(QuoteHub::instance().listPolling(), quoteListShown);

    QVERIFY(_moveMid(1.105));
    QTRY_VERIFY_WITH_TIMEOUT(engine.byId(id)->status == GridSessionStatus::stopped, 20000);
    QCOMPARE(engine.byId(id)->stopReason.value_or(QString()), QStringLiteral("circuit"));
    QVERIFY(engine.byId(id)->stopPrice.value_or(2.0) <= 1.1100);
}

void TstEngineQuotes::alertsHearQuotesOnlyWithAPanel()
{
    const Json created = _double->control(
        "POST", QStringLiteral("/api/v1/users/%1/price-alerts").arg(trader),
        Json{{"symbol", "EURUSD"}, {"target_price", 1.11}, {"direction", "below"}}, _token);
    QVERIFY(created.value("success", false));
    QVERIFY(_startShell());
    int fired = 0;
    AlertChecker &alerts = AlertChecker::instance();
    alerts.onTriggered = [&fired](const Json &, double) { ++fired; };
    alerts.soundEnabled = [] { return false; };
    QTRY_COMPARE_WITH_TIMEOUT(alerts.alerts().size(), size_t(1), 20000); // the panel's fetch

    _press(Qt::Key_T, Qt::ControlModifier);
    QTRY_VERIFY(!_shell->findChild<TerminalPanel *>());
    QTRY_VERIFY(!QuoteHub::instance().names().contains("alerts")); // the panel is gone
    double heard = 0;
    QuoteHub::instance().join("probe", [&heard](const PriceMap &bids, const PriceMap &) {
        heard = bids.value("EURUSD");
    });
    QVERIFY(_moveMid(1.105));
    // The batch below the alert's target went out: the alerts had their chance and kept still.
    QTRY_VERIFY_WITH_TIMEOUT(heard > 0 && heard < 1.11, 20000);
    QCOMPARE(fired, 0);

    _press(Qt::Key_T, Qt::ControlModifier);
    QTRY_VERIFY(_shell->findChild<TerminalPanel *>());
    QVERIFY(QuoteHub::instance().names().contains("alerts"));
    QVERIFY(_moveMid(1.104)); // the frozen market publishes only what moved
    QTRY_COMPARE_WITH_TIMEOUT(fired, 1, 20000);
    QuoteHub::instance().leave("probe");
    alerts.onTriggered = {};
}

QTEST_MAIN(TstEngineQuotes)
#include "tst_engine_quotes.moc"
