// The double's listener on 127.0.0.1: plain HTTP, or HTTPS with a given certificate. Each
// connection carries one request (the answer closes it); the route table answers it and a fault
// set for the route decides how the bytes go out. A request that asks to upgrade (the web-socket
// handshake) is handed, unread, to the upgrade handler.
#pragma once

#include "double_state.h"
#include "route_table.h"

#include <QObject>
#include <QSslConfiguration>
#include <QTcpServer>

#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;

class DoubleServer : public QObject {
public:
    // Takes the socket (its handshake not yet read) for the request at `path`; answers false
    // when it does not serve that path.
    using UpgradeHandler = std::function<bool(QTcpSocket *socket, const DoubleRequest &request)>;

    DoubleServer(RouteTable &routes, DoubleState &state, QObject *parent = nullptr);

    void setTls(const QSslConfiguration &tls) { _tls = tls; }
    void setUpgradeHandler(UpgradeHandler handler) { _upgrade = std::move(handler); }

    // The port listened on, or 0 when listening failed.
    quint16 listen(quint16 port);

    // The answer of the route table, with the request logged (control routes are not).
    DoubleResponse answer(const DoubleRequest &request, QString *route);

private:
    void _accept(QTcpSocket *socket);

    RouteTable &_routes;
    DoubleState &_state;
    std::optional<QSslConfiguration> _tls;
    UpgradeHandler _upgrade;
    std::unique_ptr<QTcpServer> _server;

    friend class DoubleConnection;
};
