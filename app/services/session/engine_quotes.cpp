/*
 * Connects the two order engines to the quote hub, each through a pair of callbacks: one hands a
 * price batch to the engine, the other names the symbols it needs. The names are worked out afresh
 * from the engine's present sessions or orders whenever the hub asks, so arming an order or
 * stopping a session needs no call to the hub.
 */
#include "services/session/engine_quotes.h"

#include "services/automation/grid_engine.h"
#include "services/automation/trigger_engine.h"
#include "services/session/quote_hub.h"

#include <QPointer>

namespace engine_quotes {

QStringList gridSymbols(GridEngine &engine)
{
    // Two sessions on one symbol name it twice; QuoteHub::watchedSymbols() drops the repeats.
    QStringList symbols;
    // Hosted sessions are watched by the service's own engine.
    for (const GridSession &session : engine.sessions())
        if (session.status == GridSessionStatus::running && !session.hosted)
            symbols << session.symbol.toUpper();
    return symbols;
}

QStringList priceTriggerSymbols(const TriggerEngine &engine)
{
    QStringList symbols;
    if (!engine.hasAccount())
        return symbols;
    for (const ConditionalOrder &order : engine.allOrders())
        if (order.kind == TriggerKind::priceCross && order.status == TriggerStatus::armed &&
            order.ownerAccount == engine.accountNumber)
            symbols << order.symbol.toUpper();
    return symbols;
}

void join(QuoteHub &hub, GridEngine &grid, TriggerEngine &trigger)
{
    // The hub keeps the callbacks after this function returns, so they hold guarded pointers: once
    // an engine is gone, its batches are dropped and its symbol list is empty.
    QPointer<TriggerEngine> conditional(&trigger);
    hub.join(
        QStringLiteral("conditional"),
        [conditional](const PriceMap &bids, const PriceMap &) {
            if (conditional)
                conditional->onQuotes(bids);
        },
        [conditional] { return conditional ? priceTriggerSymbols(*conditional) : QStringList(); });
    QPointer<GridEngine> engine(&grid);
    hub.join(
        QStringLiteral("grid"),
        [engine](const PriceMap &bids, const PriceMap &asks) {
            if (engine)
                engine->onQuotes(bids, asks);
        },
        [engine] { return engine ? gridSymbols(*engine) : QStringList(); });
}

} // namespace engine_quotes
