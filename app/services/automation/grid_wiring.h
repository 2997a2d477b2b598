// Connects the grid engine to the login, the trade client and the journal: the hooks that place,
// cancel, close and read orders and reach the service's grid engine, the journal line of every
// grid event, and the start and stop of the engine's background work on login changes.
#pragma once

#include "services/account/login_snapshot.h"
#include "services/automation/grid_engine.h"

#include <QString>

#include <functional>
#include <optional>

class TradeApiService;

namespace grid_wiring {

// Loads the stored sessions into the process-wide engine, hands it the current account, installs
// the hooks on the one trade client, writes every grid event to the journal and starts the order
// polling; a login already signed in also gets the hosted sessions' sync and event watching.
void wireGridEngine(LoginSource login);
// The same on any engine and client (both must outlive the hooks).
void wireGridEngine(GridEngine &engine, LoginSource login, const TradeApiService &api);
void installHooks(GridEngine &engine, LoginSource login, const TradeApiService &api);

// Every change of the login: none stops the engine's work, an account restarts its polling,
// syncs its hosted sessions and watches their events.
void gridOnAuthChanged(std::optional<QString> accountNumber);
void gridOnAuthChanged(GridEngine &engine, std::optional<QString> accountNumber);

// The chunks the hooks are made of.
QString journalLine(const GridEvent &event);
Json orderBody(const LoginSnapshot &login, const GridSession &session, const GridLayer &layer);
// What a create-order envelope tells: the order of a successful one, else the outcome and why.
GridPlacementAnswer placementAnswer(const Json &envelope);
// The order maps of an orders envelope: "data" as a list, or "data.orders".
Json ordersOf(const Json &envelope);

} // namespace grid_wiring
