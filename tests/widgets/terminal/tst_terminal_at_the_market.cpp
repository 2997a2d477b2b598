// The terminal panel against the service double as a new user meets it: an order from a published
// signal opens at the market's price with its levels on the right sides and goes through, and a
// pending order that filled later shows the time of its fill in the trade tab.
#include "services/desktop/language_service.h"
#include "services/session/trading_services.h"
#include "services/trade/trade_api_service.h"
#include "widgets/market/order_dialog.h"
#include "widgets/terminal/lists/list_parts.h"
#include "widgets/terminal/lists/signal_records.h"
#include "widgets/terminal/lists/signal_tab.h"
#include "widgets/terminal/records/history_format.h"
#include "widgets/terminal/terminal_panel.h"
#include "widgets/terminal/terminal_parts.h"
#include "widgets/terminal/trade_tab.h"

#include "double_session.h"
#include "fake_shell.h"
#include "json_compare.h"
#include "panel_first_poll.h"
#include "test_env.h"
#include "trade_api_fixture.h"
#include "view_shot.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

constexpr qint64 trader = 1001;

// A null parent gives null back, so a lookup can be chained onto a dialog that has not opened yet
// and retried by the QTRY macros.
template <typename T> T *child(QWidget *parent, const QString &name)
{
    return parent ? parent->findChild<T *>(name) : nullptr;
}

// An absent field and text that is not a number both read as 0. The level checks in the signal
// test therefore demand values above zero or above the ask, which a 0 fails.
double fieldValue(QWidget *dialog, const char *name)
{
    const auto *field = child<QLineEdit>(dialog, QString::fromLatin1(name));
    return field ? field->text().toDouble() : 0;
}

} // namespace

// One service double serves the whole run, so whatever a test changes there outlives it. init()
// resets the trading state, and cleanup() lifts the price freeze that the signal test sets.
class TstTerminalAtTheMarket : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void signalOrderOpensAtTheMarket();
    void filledPendingOrderShowsItsFillTime();

private:
    std::unique_ptr<TerminalPanel> _panel(int tab);
    // An answer without a "success" key counts as a refusal, so a mistyped control path fails the
    // QVERIFY around it.
    bool _control(const QString &path, const Json &body)
    {
        return _double->control("POST", path, body).value("success", false);
    }
    Json _demoOrders(const char *status);

    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<ServiceDouble> _double;
    std::unique_ptr<LanguageService> _language;
    FakeSession _session;
    QString _token;
};

void TstTerminalAtTheMarket::initTestCase()
{
    QVERIFY(startDoubleBench(_appData, _double, _language, _token));
    TradingServices::useApplicationServices(_session);
}

void TstTerminalAtTheMarket::init()
{
    QVERIFY(_double->clearFaults());
    QVERIFY(_control("/_double/trading/reset", Json::object()));
    QVERIFY(_double->clearRequests());
    _session.setSignedIn(trader, QStringLiteral("D-1001"), true, _token);
}

// Qt Test runs this after a failed test too, so a dialog left open or a frozen market does not
// carry over into the next one.
void TstTerminalAtTheMarket::cleanup()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog *>(top))
            top->close();
    QVERIFY(_control("/_double/market/freeze", {{"frozen", false}}));
}

// The tab is chosen by a real click on its button, so the panel has to be shown first. The tests
// use index 5 for the signals and 0 for the trades.
std::unique_ptr<TerminalPanel> TstTerminalAtTheMarket::_panel(int tab)
{
    auto panel = std::make_unique<TerminalPanel>(QStringLiteral("XAUUSD"), _session, *_language);
    panel->resize(1100, 320);
    panel->show();
    QTest::mouseClick(panel->tabBar()->tabButton(tab), Qt::LeftButton);
    return panel;
}

// Asks the service itself, past the panel, so the checks do not lean on what the panel believes.
// An answer that is no object gives an empty array, which then fails the size checks.
Json TstTerminalAtTheMarket::_demoOrders(const char *status)
{
    const Json answer = _double->control(
        "GET", QStringLiteral("/api/v1/demo/users/%1/orders?status=%2").arg(trader).arg(status),
        nullptr, _token);
    return answer.is_object() ? answer.at("data").at("orders") : Json::array();
}

// Gold stands far from where the service's signals were first written; the signal follows it.
void TstTerminalAtTheMarket::signalOrderOpensAtTheMarket()
{
    // Both market controls go out before the panel is built, so the signals and the quote it loads
    // already belong to the price 4612.4.
    QVERIFY(_control("/_double/market/freeze", {{"frozen", true}}));
    QVERIFY(_control("/_double/market/price", {{"symbol", "XAUUSD"}, {"mid", 4612.4}}));
    auto panel = _panel(5);
    SignalTab *tab = panel->signalTab();
    QTRY_COMPARE(tab->signalList().size(), size_t(3));
    // The index found here also picks the card to click: the cards are expected to stand in the
    // order of signalList().
    int gold = -1;
    for (size_t i = 0; i < tab->signalList().size(); ++i)
        if (tab->signalList().at(i).value("symbol", "") == "XAUUSD")
            gold = int(i);
    QVERIFY(gold >= 0);
    QTest::mouseClick(child<QPushButton>(tab->cards()->row(gold), "signalOrder"), Qt::LeftButton);
    OrderDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = child<OrderDialog>(panel.get(), "orderDialog")) && dialog->isVisible());
    QCOMPARE(dialog->side(), QStringLiteral("buy"));
    // The dialog shows "--" until a quote arrives. Read earlier, that text would turn into 0 and
    // spoil every comparison below.
    QTRY_VERIFY(dialog->bidText() != QStringLiteral("--"));
    saveShot(dialog, QStringLiteral("signal_order_dialog"));

    const double bid = dialog->bidText().toDouble();
    const double ask = dialog->askText().toDouble();
    const double entry = fieldValue(dialog, "orderPrice");
    const double stopLoss = fieldValue(dialog, "orderStopLoss");
    const double takeProfit = fieldValue(dialog, "orderTakeProfit");
    // With a bid of 4612.20 and an ask of 4612.60 the middle is 4612.40, so an entry of 4612.37
    // passes and one of 4612.30 does not.
    QVERIFY2(std::abs(entry - (bid + ask) / 2) <= 0.05, // within 5 points of the market
             qPrintable(QStringLiteral("entry %1, market %2/%3").arg(entry).arg(bid).arg(ask)));
    QVERIFY(stopLoss > 0 && stopLoss < bid);
    QVERIFY(takeProfit > ask);

    // The buy with the signal's levels goes through.
    QPointer<OrderDialog> alive(dialog);
    QTest::mouseClick(child<QPushButton>(dialog, "orderConfirm"), Qt::LeftButton);
    // QPointer turns null when the dialog is destroyed, so this waits for the dialog to be gone
    // and not merely hidden. The levels were read beforehand for the same reason.
    QTRY_VERIFY_WITH_TIMEOUT(!alive, 15000);
    const Json open = _demoOrders("open");
    QCOMPARE(open.size(), size_t(1));
    QCOMPARE(open.at(0).at("symbol"), Json("XAUUSD"));
    QCOMPARE(open.at(0).at("stop_loss").get<double>(), stopLoss);
    QCOMPARE(open.at(0).at("take_profit").get<double>(), takeProfit);
}

void TstTerminalAtTheMarket::filledPendingOrderShowsItsFillTime()
{
    // The ask of 1.1002 stands above the limit of 1.095, so the order rests instead of filling at
    // once.
    QVERIFY(
        _control("/_double/trading/price", {{"symbol", "EURUSD"}, {"bid", 1.1}, {"ask", 1.1002}}));
    Json body = marketOrderBody(trader, "simulated");
    body["order_type"] = "limit";
    body["price"] = 1.095;
    QVERIFY(awaited(TradeApiService::instance().createOrder(body, _token)).value("success", false));
    auto panel = _panel(0);
    // The panel polls by itself once shown. Its first poll is awaited before the test asks for one
    // of its own.
    QVERIFY(firstPollReached(*_double));
    QVERIFY(finishes(panel->_fetchOrders()));
    QCOMPARE(panel->pendingOrders().size(), 1);

    // Ten minutes later the price comes down to the order.
    QVERIFY(_control("/_double/trading/clock", {{"ahead_s", 600}}));
    // The ask comes down to exactly the limit price, and the order is expected to fill at
    // equality.
    QVERIFY(_control("/_double/trading/price",
                     {{"symbol", "EURUSD"}, {"bid", 1.0948}, {"ask", 1.095}}));
    QVERIFY(finishes(panel->_fetchOrders()));
    QCOMPARE(panel->positions().size(), 1);
    QCOMPARE(panel->pendingOrders().size(), 0);

    const Json order = _demoOrders("open").at(0);
    const int zone = panel->tzOffsetHours();
    const Translate t = [this](const QString &key) { return _language->t(key); };
    // With no pending order left, row 0 is the filled position, and its cell 1 holds the time.
    const QString shown =
        tradeRowCells(panel->tradeTab()->model().item(0), TradeRowContext{t, zone}).at(1).text;
    QCOMPARE(shown, _formatHistoryTimeTz(order.at("open_time"), zone));
    // The service clock was moved on by 600 s, so the two times differ even when shown to the
    // minute. Without that gap a row showing the placing time would pass as well.
    QVERIFY(shown != _formatHistoryTimeTz(order.at("placed_at"), zone));
    saveShot(panel.get(), QStringLiteral("trade_tab_filled_limit"));
}

QTEST_MAIN(TstTerminalAtTheMarket)
#include "tst_terminal_at_the_market.moc"
