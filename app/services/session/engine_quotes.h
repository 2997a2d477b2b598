// The order engines on the quote hub: both receive every quote batch, and each names the symbols
// it needs prices of whatever is shown, so that the hub polls them while the quote list does not:
// the symbols of the account's local grid sessions that run (their stop lines), and of its armed
// price-triggered conditional orders.
#pragma once

#include <QStringList>

class GridEngine;
class QuoteHub;
class TriggerEngine;

namespace engine_quotes {

QStringList gridSymbols(GridEngine &engine);
QStringList priceTriggerSymbols(const TriggerEngine &engine);

// The conditional-order engine reads the bids, the grid engine both sides.
void join(QuoteHub &hub, GridEngine &grid, TriggerEngine &trigger);

} // namespace engine_quotes
