/*
 * Keeps one changeable set of procedures for the whole process, built on first use. Only the
 * login, digits and base price get defaults; the others start empty, so test them before calling,
 * as marketPrice() does.
 */
#include "services/session/trading_services.h"

namespace {

TradingServices makeDefaults()
{
    TradingServices services;
    services.login = [] { return LoginSnapshot(); };
    services.digits = [](const QString &) { return 5; };
    services.basePrice = [](const QString &) { return 1.085; };
    return services;
}

} // namespace

TradingServices &TradingServices::current()
{
    static TradingServices services = makeDefaults();
    return services;
}

TradingLoginNotifier &TradingServices::loginNotifier()
{
    static TradingLoginNotifier notifier;
    return notifier;
}

QCoro::Task<std::optional<Json>> TradingServices::marketPrice(QString symbol) const
{
    if (!marketPrices)
        co_return std::nullopt;
    const std::optional<Json> map = co_await marketPrices();
    if (!map || !map->is_object())
        co_return std::nullopt;
    // Keys are matched in upper case: "eurusd" finds the entry "EURUSD".
    const auto it = map->find(JsonText::toStd(symbol.toUpper()));
    if (it == map->end() || !it->is_object())
        co_return std::nullopt;
    co_return *it;
}
