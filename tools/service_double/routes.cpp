/*
 * Lists the functions that register each area's routes; between equally scored routes, the area
 * listed earlier wins.
 */
#include "routes.h"

const std::vector<RouteArea> &routeAreas()
{
    static const std::vector<RouteArea> areas{
        addControlRoutes,
        addMarketRoutes,
        addTradeRoutes,
        addDownloadRoutes,
        addOrderRoutes,
        addListRoutes,
        addHostedRoutes,
        addVersionRoutes,
        addAuthRoutes,
        addStreamRoutes,
    };
    return areas;
}
