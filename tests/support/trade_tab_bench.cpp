/*
 * Drives the trade tab against the service double: one helper shows a panel and waits for its
 * first poll, one places an order through the API service, and one clicks an action in a row.
 */
#include "trade_tab_bench.h"

#include "services/trade/trade_api_service.h"
#include "widgets/terminal/trade_tab.h"

#include "panel_first_poll.h"
#include "trade_api_fixture.h"

#include <QListView>
#include <QTest>

std::unique_ptr<TerminalPanel> shownTerminalPanel(ServiceDouble &service, ShellSession &session,
                                                  LanguageService &language)
{
    // Clearing first keeps requests logged earlier from passing for this panel's first poll.
    if (!service.clearRequests())
        return nullptr;
    auto panel = std::make_unique<TerminalPanel>(QStringLiteral("EURUSD"), session, language);
    panel->resize(1280, 300);
    panel->show();
    if (!QTest::qWaitForWindowExposed(panel.get()) || !firstPollReached(service))
        return nullptr;
    return panel;
}

QString placeOnDouble(const QString &token, const char *symbol, double lots, const char *type,
                      double price, const char *timeInForce)
{
    Json body = marketOrderBody(1001, "simulated");
    body["symbol"] = symbol;
    body["lots"] = lots;
    body["order_type"] = type;
    // With the default price of 0 the body carries no price at all.
    if (price > 0)
        body["price"] = price;
    if (timeInForce)
        body["time_in_force"] = timeInForce;
    const Json answer = awaited(TradeApiService::instance().createOrder(body, token));
    // An answer without a "success" field counts as a refusal.
    return answer.value("success", false) ? JsonText::textOf(answer["data"]["id"]) : QString();
}

void clickTradeAction(TerminalPanel &panel, int row, const QString &action)
{
    TradeTab *tab = panel.tradeTab();
    const QRect rect = tab->actionRect(row, action);
    // QVERIFY2 returns from this helper alone; the calling test records the failure but runs on.
    QVERIFY2(rect.isValid(), qPrintable(action));
    QTest::mouseClick(tab->list()->viewport(), Qt::LeftButton, {}, rect.center());
}
