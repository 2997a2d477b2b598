// The main road against the service double: the quote list fills from its products and prices
// (and shows an outage as a failed poll), and F9 in the main window opens the order dialog, whose
// one confirmation sends one market order at the live mid, which the double then holds as an
// open position; S opens it for a sell limit with stop loss and take profit, which the double keeps
// pending with both levels.
#include "screens/app_shell.h"
#include "services/desktop/language_service.h"
#include "services/desktop/theme_service.h"
#include "services/session/trading_services.h"
#include "services/trade/trade_api_service.h"
#include "ui/notice.h"
#include "widgets/market/category_bar.h"
#include "widgets/market/market_watch.h"
#include "widgets/market/order_dialog.h"

#include "base/app_globals.h"
#include "double_session.h"
#include "fake_shell.h"
#include "painted_texts.h"
#include "service_double.h"
#include "test_env.h"
#include "view_shot.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

class TstMarketRoad : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void quoteListFromTheDouble();
    void stocksTabListsTheServicesStocks();
    void f9PlacesOneMarketOrder();
    void sellLimitWithStopLossAndTakeProfit();
    void enterInAFieldConfirmsWithEveryGuard();

private:
    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<ServiceDouble> _double;
    std::unique_ptr<LanguageService> _language;
    std::unique_ptr<ThemeService> _theme;
    FakeSession _session;
};

void TstMarketRoad::initTestCase()
{
    _appData = std::make_unique<TempAppData>();
    _double = std::make_unique<ServiceDouble>();
    QVERIFY(_double->start());
    _language = std::make_unique<LanguageService>();
    _language->setLocale(QStringLiteral("en"));
    _theme = std::make_unique<ThemeService>();
    // Signed in at the double: it takes orders only under a token it issued.
    const QString token = doubleToken(*_double);
    QVERIFY(!token.isEmpty());
    _session.setSignedIn(1001, QStringLiteral("D-1001"), true);
    _session.state.token = token;
    TradingServices::useApplicationServices(_session);
}

void TstMarketRoad::quoteListFromTheDouble()
{
    QStringList selected;
    MarketWatch watch([&](const QString &s) { selected << s; }, {});
    QCoro::waitFor(watch.poller().poll());
    QVERIFY(!priceFetchFailed);
    QVERIFY(watch.poller().rows().size() > 12); // the double's products, not the fallback rows
    QVERIFY(watch.poller().rows().first().bid > 0);

    const auto before = watch.poller().rows();
    QVERIFY(_double->setFault(QStringLiteral("/api/v1/market/prices"), QStringLiteral("status"),
                              Json{{"status", 500}}));
    QCoro::waitFor(watch.poller().poll());
    QVERIFY(priceFetchFailed); // an outage is not shown as connected
    QCOMPARE(watch.poller().rows(), before);
    QVERIFY(_double->clearFaults());
}

void TstMarketRoad::stocksTabListsTheServicesStocks()
{
    MarketWatch watch({}, {});
    watch.resize(640, 500); // every tab in view
    watch.show();
    QVERIFY(QTest::qWaitForWindowExposed(&watch));
    QTRY_VERIFY(watch.poller().rows().size() > 12); // the first poll brought the products
    auto *tabs = watch.findChild<CategoryBar *>(QStringLiteral("mwTabs"));
    QVERIFY(tabs);
    const int stocks = watch.tabKeys().indexOf(QStringLiteral("market_stocks"));
    QVERIFY(stocks >= 0);
    QVERIFY(tabs->rect().contains(tabs->tabRect(stocks)));
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(stocks).center());
    // The service calls its stock products "stock".
    QStringList shown;
    for (const PaintedText &run :
         paintedTexts(watch.findChild<QWidget *>(QStringLiteral("mwRows"))))
        shown << run.text;
    for (const char *symbol : {"AAPL", "TSLA", "MSFT"})
        QVERIFY2(shown.join(' ').contains(QLatin1String(symbol)), qPrintable(shown.join('|')));
    QVERIFY2(!shown.join(" ").contains(QLatin1String("EURUSD")), qPrintable(shown.join("|")));
}

void TstMarketRoad::f9PlacesOneMarketOrder()
{
    AppShell shell(_session, *_language, *_theme);
    shell.resize(1280, 720);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    QVERIFY(shell.findChild<MarketWatch *>());
    QVERIFY(_double->clearRequests());
    QTest::keyClick(&shell, Qt::Key_F9);
    OrderDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shell.findChild<OrderDialog *>()));
    QCOMPARE(dialog->symbol(), QStringLiteral("EURUSD"));
    QTRY_VERIFY(dialog->bidText() != QLatin1String("--")); // the double's quote arrived
    saveShot(&shell, QStringLiteral("road_shell"));
    auto *confirm = dialog->findChild<QPushButton *>(QStringLiteral("orderConfirm"));
    // Two presses of confirm in a row (the real double click is in the dialog's own test).
    confirm->click();
    confirm->click();
    QTRY_VERIFY(!shell.findChild<OrderDialog *>()); // the double accepted the order
    int orders = 0;
    Json body;
    for (const Json &request : _double->requests())
        if (request.value("method", Json("")) == Json("POST") &&
            JsonText::textOf(request.value("path", Json(""))).endsWith("/demo/orders")) {
            ++orders;
            body = JsonText::parse(JsonText::textOf(request["body"]).toUtf8());
        }
    QCOMPARE(orders, 1);
    QVERIFY(body["user_id"] == Json(1001));
    QVERIFY(body["order_type"] == Json("market"));
    QVERIFY(body["price"].is_number() && body["price"].get<double>() > 0);

    // The double now holds the position: it is listed among the user's open orders.
    const Json open = QCoro::waitFor(TradeApiService::instance().getOrders(
        1001, QStringLiteral("demo"), _session.login().token, QStringLiteral("open")));
    const Json positions = TradeApiService::extractOrders(open);
    QCOMPARE(positions.size(), size_t(1));
    QVERIFY(positions[0]["symbol"] == Json("EURUSD"));
    QVERIFY(positions[0]["side"] == body["side"]);
}

void TstMarketRoad::sellLimitWithStopLossAndTakeProfit()
{
    AppShell shell(_session, *_language, *_theme);
    shell.resize(1280, 720);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    QTest::keyClick(&shell, Qt::Key_S);
    OrderDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shell.findChild<OrderDialog *>()));
    QTRY_VERIFY(dialog->bidText() != QLatin1String("--"));
    const double bid = dialog->bidText().toDouble();
    QVERIFY(bid > 0);
    // Well above the market, so the double keeps it waiting.
    const QString price = QString::number(bid * 1.1, 'f', 5);
    const QString stopLoss = QString::number(bid * 1.2, 'f', 5);
    const QString takeProfit = QString::number(bid * 1.05, 'f', 5);
    QTest::mouseClick(dialog->findChild<QPushButton *>("order_type_limit"), Qt::LeftButton);
    QTest::keyClicks(dialog->findChild<QLineEdit *>("orderPrice"), price);
    QTest::keyClicks(dialog->findChild<QLineEdit *>("orderStopLoss"), stopLoss);
    QTest::keyClicks(dialog->findChild<QLineEdit *>("orderTakeProfit"), takeProfit);
    QTest::mouseClick(dialog->findChild<QPushButton *>("orderConfirm"), Qt::LeftButton);
    // A limit this far from the market asks about the slippage first.
    QDialog *question = nullptr;
    QTRY_VERIFY((question = shell.findChild<QDialog *>("confirmDialog")));
    QTest::mouseClick(question->findChild<QPushButton *>("confirmYes"), Qt::LeftButton);
    QTRY_VERIFY(!shell.findChild<OrderDialog *>());

    const Json pending =
        TradeApiService::extractOrders(QCoro::waitFor(TradeApiService::instance().getOrders(
            1001, QStringLiteral("demo"), _session.login().token, QStringLiteral("pending"))));
    QCOMPARE(pending.size(), size_t(1));
    const Json &order = pending[0];
    QVERIFY(order["side"] == Json("sell"));
    QVERIFY(order["order_type"] == Json("limit"));
    QCOMPARE(order["price"].get<double>(), price.toDouble());
    QCOMPARE(order["stop_loss"].get<double>(), stopLoss.toDouble());
    QCOMPARE(order["take_profit"].get<double>(), takeProfit.toDouble());
}

namespace {
// The orders the double was asked to place since its request log was last cleared.
QList<Json> placedOrders(ServiceDouble &serviceDouble)
{
    QList<Json> bodies;
    for (const Json &request : serviceDouble.requests())
        if (request.value("method", Json("")) == Json("POST") &&
            JsonText::textOf(request.value("path", Json(""))).endsWith("/orders"))
            bodies << JsonText::parse(JsonText::textOf(request["body"]).toUtf8());
    return bodies;
}
} // namespace

void TstMarketRoad::enterInAFieldConfirmsWithEveryGuard()
{
    AppShell shell(_session, *_language, *_theme);
    shell.resize(1280, 720);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    QTest::keyClick(&shell, Qt::Key_F9);
    OrderDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shell.findChild<OrderDialog *>()));
    QPointer<OrderDialog> alive(dialog);
    QTRY_VERIFY(dialog->bidText() != QLatin1String("--"));
    QVERIFY(_double->clearRequests());
    const auto field = [&](const char *name) {
        return dialog->findChild<QLineEdit *>(QString::fromLatin1(name));
    };

    // A limit far from the market: Enter asks about the slippage first, as confirm does.
    QTest::mouseClick(dialog->findChild<QPushButton *>("order_type_limit"), Qt::LeftButton);
    const QString far = QString::number(dialog->bidText().toDouble() * 1.1, 'f', 5);
    QTest::keyClicks(field("orderPrice"), far);
    QTest::keyClick(field("orderPrice"), Qt::Key_Return);
    QDialog *question = nullptr;
    QTRY_VERIFY((question = shell.findChild<QDialog *>("confirmDialog")));
    QTest::mouseClick(question->findChild<QPushButton *>("confirmNo"), Qt::LeftButton);
    QTRY_VERIFY(!dialog->isSubmitting());
    QVERIFY(alive);
    QCOMPARE(field("orderPrice")->text(), far);

    // A bad stop loss: Enter shows the refusal and keeps what was typed.
    QTest::mouseClick(dialog->findChild<QPushButton *>("order_type_market"), Qt::LeftButton);
    QTest::keyClicks(field("orderStopLoss"), "1.");
    QTest::keyClick(field("orderStopLoss"), Qt::Key_Enter, Qt::KeypadModifier);
    QTRY_COMPARE(currentNotice(dialog) ? currentNotice(dialog)->text() : QString(),
                 LanguageService::tt("invalid_price"));
    QVERIFY(alive);
    QCOMPARE(field("orderStopLoss")->text(), QStringLiteral("1."));
    QVERIFY(placedOrders(*_double).isEmpty());

    // Enter twice in the lots field: one order, then the dialog closes.
    field("orderStopLoss")->clear();
    QLineEdit *lots = field("orderLots");
    lots->selectAll();
    QTest::keyClicks(lots, "0.2");
    QTest::keyClick(lots, Qt::Key_Return);
    QTest::keyClick(lots, Qt::Key_Return);
    QTRY_VERIFY(!alive);
    const QList<Json> orders = placedOrders(*_double);
    QCOMPARE(orders.size(), 1);
    QVERIFY(orders[0]["lots"] == Json(0.2));
    QVERIFY(orders[0]["order_type"] == Json("market"));
}

QTEST_MAIN(TstMarketRoad)
#include "tst_market_road.moc"
