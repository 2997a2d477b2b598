// The signal stream and its control routes: push an event to every open connection, drop them,
// refuse the next handshakes, read the hub's state.
#include "double_server.h"
#include "routes.h"
#include "stream_hub.h"

void addStreamRoutes(RouteContext &context)
{
    auto *hub = new StreamHub(context.state.auth, &context.server);
    context.server.setUpgradeHandler([hub](QTcpSocket *socket, const DoubleRequest &request) {
        return hub->take(socket, request);
    });

    // {"type", "data"} sends that event; {"text"} sends the text as it is; {"frames": [...]} sends
    // each of its events (or texts) in order, all in one go, as a burst. A "signal_fired" event
    // that names a published signal carries that signal's symbol, side and current prices unless
    // it gives its own.
    const SignalDesk &desk = context.state.trading.signalDesk;
    context.routes.add(
        "POST", QStringLiteral("/_double/stream/push"),
        [hub, &desk](const DoubleRequest &request, const RouteParams &) {
            const Json body = request.json();
            if (!body.is_object())
                return DoubleResponse::error(400, QStringLiteral("object required"));
            const Json frames = body.contains("frames") ? body["frames"] : Json::array({body});
            if (!frames.is_array())
                return DoubleResponse::error(400, QStringLiteral("frames: a list"));
            int sent = 0;
            for (Json frame : frames) {
                if (frame.is_object() && frame.value("type", Json()) == "signal_fired" &&
                    frame.contains("data") && frame.at("data").is_object())
                    frame["data"] = desk.firedData(frame.at("data"));
                const QString text = frame.contains("text")
                                         ? JsonText::textOf(frame["text"])
                                         : QString::fromUtf8(JsonText::dump(frame));
                sent = hub->send(text);
            }
            return DoubleResponse::json(Json{{"success", true}, {"data", {{"sent", sent}}}});
        });
    context.routes.add("POST", QStringLiteral("/_double/stream/drop"),
                       [hub](const DoubleRequest &, const RouteParams &) {
                           return DoubleResponse::json(
                               Json{{"success", true}, {"data", {{"dropped", hub->dropAll()}}}});
                       });
    // {"count": n}: the next n handshakes are refused (-1: all of them, 0: none).
    context.routes.add("POST", QStringLiteral("/_double/stream/refuse"),
                       [hub](const DoubleRequest &request, const RouteParams &) {
                           const Json body = request.json();
                           hub->refuseNext(body.is_object() ? body.value("count", 0) : 0);
                           return DoubleResponse::json(Json{{"success", true}});
                       });
    context.routes.add(
        "GET", QStringLiteral("/_double/stream/state"),
        [hub](const DoubleRequest &, const RouteParams &) {
            return DoubleResponse::json(Json{{"success", true}, {"data", hub->stateJson()}});
        });
}
