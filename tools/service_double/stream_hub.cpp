/*
 * Decides on each upgrade request for the signal stream and keeps the clients it let in. take()
 * records the handshake, then rejects it over plain HTTP or passes the socket to the WebSocket
 * server, whose newConnection signal leads to _adopt(). From then on a client stays listed until
 * it disconnects.
 */
#include "stream_hub.h"

#include <QTcpSocket>
#include <QWebSocket>

StreamHub::StreamHub(AuthBook &auth, QObject *parent)
    : QObject(parent), _auth(auth),
      _server(QStringLiteral("service double"), QWebSocketServer::NonSecureMode)
{
    connect(&_server, &QWebSocketServer::newConnection, this, [this] {
        // Drains the queue, as one signal may find several connections waiting.
        while (QWebSocket *client = _server.nextPendingConnection())
            _adopt(client);
    });
}

bool StreamHub::take(QTcpSocket *socket, const DoubleRequest &request)
{
    if (request.path() != QLatin1String("/ws/signals")) return false;
    const bool authorized = _auth.authorize(request.header("authorization")).has_value();
    _handshakes.push_back(
        Json{{"target", request.target.toStdString()}, {"authorized", authorized}});
    // A positive count runs down: after refuseNext(2) two handshakes get 503 and the third is
    // judged by its token. A negative count never changes, so it refuses until it is set anew.
    if (_refuse != 0) {
        if (_refuse > 0) --_refuse;
        ++_refused;
        _reject(socket, 503);
        return true;
    }
    if (!authorized) {
        ++_refused;
        _reject(socket, 401);
        return true;
    }
    _server.handleConnection(socket);
    return true;
}

void StreamHub::_reject(QTcpSocket *socket, int status)
{
    DoubleResponse response = DoubleResponse::error(status, QStringLiteral("stream refused"));
    socket->write(response.head() + response.body);
    // Closes only after the written bytes have been sent, so the client still gets the status.
    socket->disconnectFromHost();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

void StreamHub::_adopt(QWebSocket *client)
{
    client->setParent(this);
    _clients.push_back(client);
    connect(client, &QWebSocket::textMessageReceived, this, [this, client](const QString &text) {
        const Json message = JsonText::parse(text.toUtf8());
        if (message.is_object() && message.value("action", "") == "ping") {
            ++_pings;
            client->sendTextMessage(QStringLiteral(R"({"type":"pong"})"));
        }
    });
    connect(client, &QWebSocket::disconnected, this, [this, client] {
        std::erase(_clients, client);
        client->deleteLater();
    });
}

int StreamHub::send(const QString &text)
{
    for (QWebSocket *client : _clients)
        client->sendTextMessage(text);
    return int(_clients.size());
}

int StreamHub::dropAll()
{
    // Iterates over a copy, because abort() can emit disconnected at once, and its handler erases
    // the client from _clients.
    const std::vector<QWebSocket *> clients = _clients;
    for (QWebSocket *client : clients)
        client->abort();
    return int(clients.size());
}

Json StreamHub::stateJson() const
{
    return Json{{"clients", _clients.size()},
                {"pings", _pings},
                {"refused", _refused},
                {"handshakes", _handshakes}};
}
