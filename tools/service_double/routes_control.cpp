// Control routes for tests: set and clear fault modes, read and clear the request log.
#include "routes.h"

void addControlRoutes(RouteContext &context)
{
    // The handlers keep this reference after the function returns, so the state must live as long
    // as the route table.
    DoubleState &state = context.state;
    context.routes.add("POST", QStringLiteral("/_double/fault"),
                       [&state](const DoubleRequest &request, const RouteParams &) {
                           // The fault table judges the body itself; when it refuses, its own
                           // message goes back with a 400, so a test sees why its fault was not
                           // set.
                           QString error;
                           if (!state.faults.set(request.json(), &error))
                               return DoubleResponse::error(400, error);
                           return DoubleResponse::json(Json{{"success", true}});
                       });
    context.routes.add(
        "POST", QStringLiteral("/_double/fault/release"),
        [&state](const DoubleRequest &, const RouteParams &) {
            // Release is separate from clearing, and its result is returned to the test as
            // "released".
            return DoubleResponse::json(
                Json{{"success", true}, {"data", {{"released", state.faults.release()}}}});
        });
    context.routes.add("DELETE", QStringLiteral("/_double/fault"),
                       [&state](const DoubleRequest &, const RouteParams &) {
                           // Clears the fault table only; the request log and its counts stay as
                           // they are.
                           state.faults.clear();
                           return DoubleResponse::json(Json{{"success", true}});
                       });
    context.routes.add(
        "GET", QStringLiteral("/_double/requests"),
        [&state](const DoubleRequest &, const RouteParams &) {
            // The answer is a copy made at this moment and holds at most the newest 500 requests.
            return DoubleResponse::json(Json{{"success", true}, {"data", state.requests.toJson()}});
        });
    context.routes.add("GET", QStringLiteral("/_double/requests/counts"),
                       [&state](const DoubleRequest &, const RouteParams &) {
                           // For totals beyond those 500 entries a test reads this route, since
                           // dropping old entries leaves the counts alone.
                           return DoubleResponse::json(
                               Json{{"success", true}, {"data", state.requests.countsJson()}});
                       });
    context.routes.add("DELETE", QStringLiteral("/_double/requests"),
                       [&state](const DoubleRequest &, const RouteParams &) {
                           // This empties the entries and the counts together, so a test that
                           // clears first can compare counts with absolute numbers instead of
                           // differences.
                           state.requests.clear();
                           return DoubleResponse::json(Json{{"success", true}});
                       });
}
