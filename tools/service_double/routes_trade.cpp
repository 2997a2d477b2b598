// The trade API's envelope: an echo route that answers what it received (for the client's own
// tests), and an envelope for every route of the API that no area serves yet.
#include "routes.h"

void addTradeRoutes(RouteContext &context)
{
    context.routes.add(
        "*", QStringLiteral("/api/v1/echo"), [](const DoubleRequest &request, const RouteParams &) {
            Json query = Json::object();
            for (const auto &[name, value] : request.query)
                query[JsonText::toStd(name)] = JsonText::toStd(value);
            Json body = request.json();
            if (body.is_discarded()) body = nullptr;
            Json data{
                {"method", request.method.toStdString()},
                {"path", JsonText::toStd(request.path())},
                {"query", query},
                {"body", body},
                {"user_agent", request.header("user-agent").toStdString()},
                {"accept", request.header("accept").toStdString()},
                {"content_type", request.header("content-type").toStdString()},
            };
            if (request.headers.contains("authorization"))
                data["authorization"] = request.header("authorization").toStdString();
            return DoubleResponse::json(Json{{"success", true}, {"data", data}});
        });
    context.routes.add("*", QStringLiteral("/api/v1/{*rest}"),
                       [](const DoubleRequest &request, const RouteParams &) {
                           return DoubleResponse::error(
                               404, QStringLiteral("no such route: %1 %2")
                                        .arg(QString::fromLatin1(request.method), request.path()));
                       });
}
