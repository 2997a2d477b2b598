// The route areas of the double, one source file each. A new area is one function here, its
// file, and one line in `routeAreas` (routes.cpp).
#pragma once

#include "double_state.h"
#include "route_table.h"

#include <vector>

class DoubleServer;

struct RouteContext {
    RouteTable &routes;
    DoubleState &state;
    DoubleServer &server;
};

using RouteArea = void (*)(RouteContext &context);

void addControlRoutes(RouteContext &context);  // /_double/...: faults and the request log
void addMarketRoutes(RouteContext &context);   // products, price map, one price, candles
void addTradeRoutes(RouteContext &context);    // the trade API's envelope
void addDownloadRoutes(RouteContext &context); // installers for the update download
void addOrderRoutes(RouteContext &context);    // orders, accounts, margin, funding, time zone
void addListRoutes(RouteContext &context);     // favourites, alerts, signals, announcements, news
void addHostedRoutes(RouteContext &context);   // hosted grids and conditional orders
void addVersionRoutes(RouteContext &context);  // the desktop version the service announces
void addAuthRoutes(RouteContext &context);     // login, user record, time zone
void addStreamRoutes(RouteContext &context);   // the signal stream /ws/signals

const std::vector<RouteArea> &routeAreas();
