// The main window's terminal panel against the service double: an order placed from the order
// dialog shows in the trade tab at once, not at the next poll.
#include "screens/app_shell.h"
#include "services/desktop/language_service.h"
#include "services/desktop/theme_service.h"
#include "services/session/trading_services.h"
#include "widgets/market/order_dialog.h"
#include "widgets/terminal/terminal_panel.h"
#include "widgets/terminal/trade_tab.h"

#include "double_session.h"
#include "fake_shell.h"
#include "panel_first_poll.h"
#include "shell_on_double.h"
#include "test_env.h"
#include "top_level.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

using namespace std::chrono_literals;

namespace {

constexpr qint64 trader = 1001;

// The symbols of the trade tab's position rows, a group's once.
QStringList positionSymbols(TradeTab &tab)
{
    QStringList symbols;
    for (const TradeItem &item : tab.model().items()) {
        if (const auto *group = std::get_if<PositionGroup>(&item))
            symbols << group->symbol;
        else if (const auto *position = std::get_if<Position>(&item))
            symbols << position->symbol;
    }
    return symbols;
}

} // namespace

class TstShellTerminal : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void placedOrderShowsBeforeTheNextPoll();

private:
    TerminalPanel *_startShell();
    void _press(int key);

    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<ServiceDouble> _double;
    std::unique_ptr<LanguageService> _language;
    std::unique_ptr<ThemeService> _theme;
    FakeSession _session;
    QString _token;
    AppShell *_shell = nullptr;
};

void TstShellTerminal::initTestCase()
{
    QVERIFY(startDoubleBench(_appData, _double, _language, _token));
    _theme = std::make_unique<ThemeService>();
    TradingServices::useApplicationServices(_session);
    // No poll of the panel comes within a test: what it shows after its first look came at once.
    TerminalPanel::pollInterval = 1h;
}

void TstShellTerminal::init()
{
    QVERIFY(_double->clearFaults());
    QVERIFY(_double->control("POST", "/_double/trading/reset").is_object());
    _session.setSignedIn(trader, QStringLiteral("D-1001"), true, _token);
    QVERIFY(_double->clearRequests());
}

void TstShellTerminal::cleanup()
{
    delete _shell;
    _shell = nullptr;
}

TerminalPanel *TstShellTerminal::_startShell()
{
    _shell = startShellOnDouble(_session, *_language, *_theme);
    if (!_shell || !firstPollReached(*_double))
        return nullptr;
    return _shell->findChild<TerminalPanel *>();
}

void TstShellTerminal::_press(int key)
{
    QWidget *target = QApplication::focusWidget();
    QTest::keyClick(target ? target : _shell, Qt::Key(key));
}

void TstShellTerminal::placedOrderShowsBeforeTheNextPoll()
{
    TerminalPanel *panel = _startShell();
    QVERIFY(panel);
    // The panel's first look found nothing.
    QTRY_VERIFY(!panel->ordersError() && panel->positions().isEmpty());
    _press(Qt::Key_F9);
    OrderDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog<OrderDialog>(_shell)));
    QTest::mouseClick(dialog->findChild<QPushButton *>("chip_0.10"), Qt::LeftButton);
    QTest::mouseClick(dialog->findChild<QPushButton *>("orderConfirm"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(positionSymbols(*panel->tradeTab()) == QStringList{"EURUSD"}, 10000);
    QCOMPARE(panel->positions().size(), 1);
    QCOMPARE(panel->positions().front().lots, 0.1);
}

QTEST_MAIN(TstShellTerminal)
#include "tst_shell_terminal.moc"
