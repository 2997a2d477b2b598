// The main window's terminal panel against the service double: an order placed from the order
// dialog shows in the trade tab at once, not at the next poll, and so do the account's figures
// after it and after a close, with the notice clear of them; and the panel follows the symbol
// chosen in the quote list, its tab and open content kept, so that the conditional editor and the
// new-grid dialog open on that symbol.
#include "screens/app_shell.h"
#include "services/desktop/language_service.h"
#include "services/desktop/theme_service.h"
#include "services/session/trading_services.h"
#include "ui/notice.h"
#include "widgets/automation/conditional_order_editor.h"
#include "widgets/automation/conditional_orders_tab.h"
#include "widgets/automation/grid_order_dialog.h"
#include "widgets/automation/grid_orders_tab.h"
#include "widgets/market/market_watch.h"
#include "widgets/market/order_dialog.h"
#include "widgets/terminal/close_dialog.h"
#include "widgets/terminal/terminal_panel.h"
#include "widgets/terminal/terminal_parts.h"
#include "widgets/terminal/trade_tab.h"

#include "double_session.h"
#include "fake_shell.h"
#include "panel_first_poll.h"
#include "shell_on_double.h"
#include "test_env.h"
#include "top_level.h"
#include "trade_tab_bench.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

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

// The value text of a cell of the account bar (its label is "<key>: " in a span of its own).
QString summaryValue(AccountSummaryBar *bar, const char *key)
{
    static const QRegularExpression last(QStringLiteral(">([^<]*)</span>$"));
    return last.match(bar->cell(QString::fromLatin1(key))->text()).captured(1);
}

} // namespace

class TstShellTerminal : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void placedOrderShowsBeforeTheNextPoll();
    void accountFiguresFollowAFillAndAClose();
    void panelFollowsTheQuoteListsSymbol();

private:
    TerminalPanel *_startShell();
    // The demo account's used margin on the double, as the bar writes it.
    QString _usedMargin();
    void _press(int key);
    void _clickTab(TerminalPanel &panel, const char *key);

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

void TstShellTerminal::_clickTab(TerminalPanel &panel, const char *key)
{
    auto *tab = panel.findChild<QToolButton *>(QStringLiteral("tab_") + QLatin1String(key));
    QVERIFY(tab);
    QTest::mouseClick(tab, Qt::LeftButton);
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

QString TstShellTerminal::_usedMargin()
{
    const Json accounts = _double->control(
        "GET", QStringLiteral("/api/v1/users/%1/accounts").arg(trader), nullptr, _token);
    for (const Json &entry : accounts.value("data", Json::array()))
        if (entry.value("account_type", "") == "simulated")
            return QString::number(entry.value("used_margin", -1.0), 'f', 2);
    return QString();
}

void TstShellTerminal::accountFiguresFollowAFillAndAClose()
{
    TerminalPanel *panel = _startShell();
    QVERIFY(panel);
    AccountSummaryBar *bar = panel->summaryBar();
    QTRY_VERIFY(!panel->ordersError() && panel->positions().isEmpty());
    QTRY_COMPARE(summaryValue(bar, "margin"), QStringLiteral("0.00"));
    // Whenever the panel shows a position, the bar gives no "no margin in use" beside it.
    QStringList levelsBesideAPosition;
    connect(panel, &TerminalPanel::stateChanged, this, [&] {
        if (!panel->positions().isEmpty())
            levelsBesideAPosition << summaryValue(bar, "margin_level");
    });

    _press(Qt::Key_F9);
    OrderDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog<OrderDialog>(_shell)));
    QTest::mouseClick(dialog->findChild<QPushButton *>("chip_0.10"), Qt::LeftButton);
    QTest::mouseClick(dialog->findChild<QPushButton *>("orderConfirm"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(panel->positions().size() == 1, 10000);
    const QString margin = _usedMargin();
    QVERIFY(margin.toDouble() > 0);
    // No poll comes within the test: the figures are read for the fill.
    QTRY_COMPARE(summaryValue(bar, "margin"), margin);
    QVERIFY(summaryValue(bar, "margin_level").endsWith(QLatin1Char('%')));
    QVERIFY2(!levelsBesideAPosition.contains(QStringLiteral("---")),
             qPrintable(levelsBesideAPosition.join(QLatin1Char(' '))));
    // The placement's notice leaves the figures readable.
    QLabel *notice = nullptr;
    QTRY_VERIFY((notice = currentNotice(_shell)));
    const QRect barArea(bar->mapTo(_shell, QPoint(0, 0)), bar->size());
    QVERIFY2(!notice->geometry().intersects(barArea),
             qPrintable(QStringLiteral("notice %1,%2 %3x%4 over the bar at %5")
                            .arg(notice->x())
                            .arg(notice->y())
                            .arg(notice->width())
                            .arg(notice->height())
                            .arg(barArea.top())));

    clickTradeAction(*panel, 0, QStringLiteral("close"));
    CloseDialog *close = nullptr;
    QTRY_VERIFY((close = shownDialog<CloseDialog>(_shell)));
    QTest::keyClick(close->lotsField(), Qt::Key_Return);
    QTRY_VERIFY(panel->positions().isEmpty());
    QTRY_COMPARE(summaryValue(bar, "margin"), QStringLiteral("0.00"));
    QCOMPARE(summaryValue(bar, "margin_level"), QStringLiteral("---"));
}

void TstShellTerminal::panelFollowsTheQuoteListsSymbol()
{
    TerminalPanel *started = _startShell();
    QVERIFY(started);
    const QPointer<TerminalPanel> panel(started);
    auto *watch = _shell->findChild<MarketWatch *>();
    QVERIFY(watch);
    // A shown row of another symbol than the window's first one.
    int position = -1;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QList<SymbolItem> &rows = watch->shownRows();
            for (int i = 0; i < rows.size() && i < 4; ++i)
                if (rows[i].symbol != _shell->activeSymbol())
                    return (position = i) >= 0;
            return false;
        }(),
        20000);
    const QString chosen = watch->shownRows()[position].symbol;

    _clickTab(*panel, "grid");
    const QPointer<GridOrdersTab> gridTab(panel->findChild<GridOrdersTab *>());
    QVERIFY(gridTab);
    QTest::mouseClick(watch->findChild<QWidget *>("mwRows"), Qt::LeftButton, {},
                      QPoint(120, position * 24 + 12));
    QCOMPARE(_shell->activeSymbol(), chosen);

    // The same panel on the same tab, its content not made again.
    QVERIFY(panel);
    QCOMPARE(_shell->findChild<TerminalPanel *>(), panel.data());
    QCOMPARE(panel->selectedTab(), 4);
    QVERIFY(gridTab);
    QTest::mouseClick(gridTab->findChild<QPushButton *>("gridNew"), Qt::LeftButton);
    GridOrderDialog *grid = nullptr;
    QTRY_VERIFY((grid = shownDialog<GridOrderDialog>(_shell)));
    QCOMPARE(grid->form().symbol, chosen);
    grid->reject();
    QTRY_VERIFY(!shownDialog<GridOrderDialog>(_shell));

    _clickTab(*panel, "conditional");
    auto *conditional = panel->findChild<ConditionalOrdersTab *>();
    QVERIFY(conditional);
    QTest::mouseClick(conditional->findChild<QPushButton *>("coAdd"), Qt::LeftButton);
    ConditionalOrderEditor *editor = nullptr;
    QTRY_VERIFY((editor = shownDialog<ConditionalOrderEditor>(_shell)));
    QCOMPARE(editor->fields().symbol, chosen);
    editor->reject();
}

QTEST_MAIN(TstShellTerminal)
#include "tst_shell_terminal.moc"
