// The signal stream at /ws/signals: a handshake is accepted only with a valid Bearer token; pings
// are answered; tests push typed events, drop the open connections or refuse the next handshakes
// through control routes.
#pragma once

#include "auth_book.h"
#include "http_wire.h"

#include <QObject>
#include <QWebSocketServer>

#include <vector>

class QTcpSocket;
class QWebSocket;

class StreamHub : public QObject {
public:
    StreamHub(AuthBook &auth, QObject *parent);

    // Takes the socket of an upgrade request; false when the path is not the stream's.
    bool take(QTcpSocket *socket, const DoubleRequest &request);

    int send(const QString &text);
    int dropAll();
    void refuseNext(int count) { _refuse = count; }
    // {"clients", "pings", "refused", "handshakes": [{"target", "authorized"}]}
    Json stateJson() const;

private:
    void _adopt(QWebSocket *client);
    static void _reject(QTcpSocket *socket, int status);

    AuthBook &_auth;
    QWebSocketServer _server;
    std::vector<QWebSocket *> _clients;
    int _refuse = 0; // handshakes still to refuse; -1 without end
    int _refused = 0;
    int _pings = 0;
    Json _handshakes = Json::array();
};
