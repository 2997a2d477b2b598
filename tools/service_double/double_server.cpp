/*
 * Turns each accepted socket into one parsed request, one answer and a close. A DoubleConnection
 * collects the head and body over as many reads as they take, gets the response and the matched
 * route pattern from DoubleServer::answer, and then asks the shared fault table whether the bytes
 * go out changed, late, cut short or not at all. LargeBodyWriter takes over the sending for the
 * large-body fault. Both helpers are children of the socket and are deleted with it, while an
 * upgrade request leaves this path before anything is consumed.
 */
#include "double_server.h"

#include <QPointer>
#include <QSslServer>
#include <QTcpSocket>
#include <QTimer>

namespace {
// The peek takes 4 bytes beyond this, room for the blank line that ends a head of exactly 65536
// bytes.
constexpr qsizetype maxHeadBytes = 64 * 1024;
constexpr qsizetype maxBodyBytes = 4 * 1024 * 1024;
} // namespace

// Writes a JSON object of a given size, {"success":true,"data":{"pad":"xxx…"}}, a chunk at a time
// as the client takes it, so that neither side holds the whole body; it stops when the client
// goes away.
class LargeBodyWriter : public QObject {
public:
    // The fixed wrapper takes 31 bytes in front and 3 behind, so 100 bytes give a pad of 66; a
    // size below 34 gives an empty pad and a 34-byte object.
    LargeBodyWriter(QTcpSocket *socket, qint64 bytes) : QObject(socket), _socket(socket)
    {
        const QByteArray head = R"({"success":true,"data":{"pad":")";
        const QByteArray tail = R"("}})";
        _tail = tail;
        _pad = qMax<qint64>(0, bytes - head.size() - tail.size());
        _socket->write(head);
        connect(socket, &QTcpSocket::bytesWritten, this, &LargeBodyWriter::_more);
        _more();
    }
    // The length really written for a requested size, for use in Content-Length: 10 becomes 34,
    // the bare wrapper. It must stay in step with the head and tail literals in the constructor;
    // the -1 drops the literal's terminating null.
    static qint64 sizeFor(qint64 bytes)
    {
        return qMax<qint64>(bytes, qint64(sizeof(R"({"success":true,"data":{"pad":""}})") - 1));
    }

private:
    // Tops up the socket's buffer and returns; bytesWritten calls it again as the data drains. A
    // new chunk is added only while less than 256 KiB is waiting, which bounds the memory used for
    // a slow client.
    void _more()
    {
        constexpr qint64 chunk = 64 * 1024;
        while (_socket->bytesToWrite() < 4 * chunk && _pad > 0) {
            const qint64 count = qMin(chunk, _pad);
            _socket->write(QByteArray(count, 'x'));
            _pad -= count;
        }
        // An empty tail marks the object as complete, so the bytesWritten signals that follow the
        // last write do not close the socket a second time.
        if (_pad > 0 || _tail.isEmpty())
            return;
        _socket->write(_tail);
        _tail.clear();
        _socket->disconnectFromHost();
    }

    QTcpSocket *_socket;
    qint64 _pad = 0;
    QByteArray _tail;
};

// One connection: reads one request, answers it, closes.
class DoubleConnection : public QObject {
public:
    DoubleConnection(QTcpSocket *socket, DoubleServer &server)
        : QObject(socket), _socket(socket), _server(server)
    {
        connect(socket, &QTcpSocket::readyRead, this, &DoubleConnection::_read);
        // Deleting the socket also deletes this object, its child.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes that arrived before readyRead was connected raise no new signal, so they are
        // looked at here.
        _read();
    }

private:
    // Runs for each arrival of data and picks up where the last run stopped: an incomplete head
    // stays in the socket, an incomplete body gathers in _request.
    void _read()
    {
        if (_answered) return;
        if (!_haveHead) {
            // Peek until the head is complete, so that an upgrade gets the socket unread.
            const QByteArray peeked = _socket->peek(maxHeadBytes + 4);
            const qsizetype end = peeked.indexOf("\r\n\r\n");
            if (end < 0) {
                if (peeked.size() > maxHeadBytes)
                    _finish(DoubleResponse::text(413, "request head too large"));
                return;
            }
            if (!parseRequestHead(peeked.left(end), _request)) {
                _finish(DoubleResponse::text(400, "bad request"));
                return;
            }
            if (_request.header("upgrade").toLower() == "websocket" && _server._upgrade) {
                // Removes only the socket's connections to this object; its own deleteLater on
                // disconnection stays in force.
                disconnect(_socket, nullptr, this, nullptr);
                QTcpSocket *socket = _socket;
                // The socket now belongs to the handler's side, so this object leaves it and
                // deletes itself once control is back in the event loop, as its own method is
                // still running.
                setParent(nullptr);
                deleteLater();
                if (!_server._upgrade(socket, _request)) socket->abort();
                return;
            }
            _socket->read(end + 4);
            _haveHead = true;
            // A missing or non-numeric length reads as 0, and the request is then answered without
            // waiting for a body.
            _bodyLength = _request.header("content-length").toLongLong();
            if (_bodyLength < 0 || _bodyLength > maxBodyBytes) {
                _finish(DoubleResponse::text(413, "request body too large"));
                return;
            }
        }
        // Asks only for the bytes still missing, so anything sent beyond the announced length
        // stays out of the body.
        _request.body += _socket->read(_bodyLength - _request.body.size());
        if (_request.body.size() < _bodyLength) return;
        // Set before answering, because a delayed or held answer leaves the socket open and later
        // data must not run the route again.
        _answered = true;
        QString route;
        const DoubleResponse response = _server.answer(_request, &route);
        // The fault is taken after the handler has run and the request is logged, so even a
        // dropped answer leaves the route's changes in place.
        const auto fault = _server._state.faults.take(route, _request.path(), _request.method);
        _send(response, fault);
    }

    void _send(DoubleResponse response, const std::optional<Fault> &fault)
    {
        if (!fault) {
            _finish(response);
            return;
        }
        // Overrides come first and apply to the modes below as well: a stall with status 503 and
        // no body sends the route's own body under 503 after the delay.
        if (fault->status) response.status = *fault->status;
        if (fault->body) response.body = *fault->body;
        const QByteArray head = response.head();
        // An odd size puts the extra byte in the second half: 15 bytes split into 7 and 8. The
        // head is built from the whole body, not from the half.
        const QByteArray firstHalf = response.body.left(response.body.size() / 2);
        const QByteArray secondHalf = response.body.mid(firstHalf.size());
        // Becomes null when the socket is deleted, which the callbacks below check. The held one
        // needs it most, as no timer context cancels it when the client leaves.
        QPointer<QTcpSocket> socket(_socket);
        switch (fault->mode) {
        case Fault::Mode::Reply:
            _finish(response);
            break;
        case Fault::Mode::Drop:
            _socket->abort();
            break;
        case Fault::Mode::DropMidBody:
            _socket->write(head + firstHalf);
            _socket->flush();
            // A clean close after a pause: the client reads the head and half the body first.
            QTimer::singleShot(50, _socket, [socket] {
                if (socket) socket->disconnectFromHost();
            });
            break;
        case Fault::Mode::SlowBody:
            _socket->write(head + firstHalf);
            _socket->flush();
            QTimer::singleShot(fault->delayMs, _socket, [socket, secondHalf] {
                if (!socket) return;
                socket->write(secondHalf);
                socket->disconnectFromHost();
            });
            break;
        case Fault::Mode::LargeBody: {
            DoubleResponse large = response;
            large.announceLength = false; // the length is the writer's, not the route body's
            QByteArray largeHead = large.head();
            // The head ends with an empty line, so inserting before its last two bytes adds the
            // field as the last header.
            if (fault->announceLength)
                largeHead.insert(largeHead.size() - 2,
                                 "Content-Length: " +
                                     QByteArray::number(LargeBodyWriter::sizeFor(fault->bytes)) +
                                     "\r\n");
            _socket->write(largeHead);
            new LargeBodyWriter(_socket, fault->bytes);
            break;
        }
        case Fault::Mode::Stall:
            QTimer::singleShot(fault->delayMs, _socket, [socket, head, response] {
                if (!socket) return;
                socket->write(head + response.body);
                socket->disconnectFromHost();
            });
            break;
        case Fault::Mode::Hold:
            // The connection stays open with nothing sent until the fault table runs this
            // callback.
            _server._state.faults.hold([socket, head, response] {
                if (!socket) return;
                socket->write(head + response.body);
                socket->disconnectFromHost();
            });
            break;
        }
    }

    // Also serves refusals made before the body was read; marking the request as answered makes
    // later body bytes be ignored. A 204 goes out without a body.
    void _finish(const DoubleResponse &response)
    {
        _answered = true;
        _socket->write(response.head() + (response.status == 204 ? QByteArray() : response.body));
        _socket->disconnectFromHost();
    }

    QTcpSocket *_socket;
    DoubleServer &_server;
    DoubleRequest _request;
    bool _haveHead = false;
    bool _answered = false;
    // Meaningful only once _haveHead is set.
    qint64 _bodyLength = 0;
};

DoubleServer::DoubleServer(RouteTable &routes, DoubleState &state, QObject *parent)
    : QObject(parent), _routes(routes), _state(state)
{
}

// The choice between TLS and plain is made here, so setTls has to come first. Port 0 lets the
// system pick a free port, and the port returned is the one really bound.
quint16 DoubleServer::listen(quint16 port)
{
    if (_tls) {
        auto server = std::make_unique<QSslServer>();
        server->setSslConfiguration(*_tls);
        _server = std::move(server);
    } else {
        _server = std::make_unique<QTcpServer>();
    }
    connect(_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        // One signal can stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket *socket = _server->nextPendingConnection())
            _accept(socket);
    });
    if (!_server->listen(QHostAddress::LocalHost, port)) return 0;
    return _server->serverPort();
}

void DoubleServer::_accept(QTcpSocket *socket)
{
    // Moves ownership from the listener to this object, so an open connection does not depend on
    // the life of _server.
    socket->setParent(this);
    new DoubleConnection(socket, *this);
}

// Leaves `route` empty when nothing matches; the fault lookup then goes by the path alone.
// Unmatched requests are logged too, before the 404 is made.
DoubleResponse DoubleServer::answer(const DoubleRequest &request, QString *route)
{
    const auto match = _routes.match(request.method, request.segments);
    *route = match ? match->pattern : QString();
    const bool control = request.segments.value(0) == QLatin1String("_double");
    if (!control) _state.requests.record(request, *route, match ? match->params : RouteParams());
    if (!match)
        return DoubleResponse::error(404,
                                     QStringLiteral("no route for %1 %2")
                                         .arg(QString::fromLatin1(request.method), request.path()));
    return (*match->handler)(request, match->params);
}
