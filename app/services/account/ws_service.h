// The signal-stream client: a web socket to the service's signal events, pinged every 30 s,
// reconnected after failures, with each typed event handed to the handlers registered for its
// type. Prices never come this way; they are polled.
#pragma once

#include "base/json.h"

#include <QAbstractSocket>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QWebSocket;

class WsService : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const Json &data)>;

    explicit WsService(QObject *parent = nullptr);
    ~WsService() override;

    // Opens the stream unless it is open or opening. The user id goes into the query; the token
    // authenticates the handshake. Another token is another login: what the stream learnt of
    // the previous one's refusals is forgotten.
    void connect(std::optional<qint64> userId, const QString &token = {});
    // Closes everything and cancels a pending reconnect.
    void disconnect();
    // disconnect(), then no further change notifications.
    void dispose();

    // Registers a handler for an event type; the answer removes it again (once).
    std::function<void()> on(const QString &type, Handler handler);

    // True once the server has accepted the connection, until an error or its end.
    bool connected() const { return _connected; }
    int reconnectAttempts() const { return _reconnectAttempts; }
    // The pause before the pending reconnect; none when none is pending.
    std::optional<std::chrono::milliseconds> pendingReconnect() const;
    QUrl address() const;

    // Shorter periods for tests; the defaults are 30 s and 3 s.
    void setPingIntervalForTests(std::chrono::milliseconds interval) { _pingInterval = interval; }
    void setReconnectStepForTests(std::chrono::milliseconds step) { _reconnectStep = step; }

signals:
    void changed();

private:
    void _send(const Json &message);
    void _startHeartbeat();
    void _scheduleReconnect();
    void _scheduleAfterRefusal();
    void _onConnected();
    void _onMessage(const QString &message);
    void _dispatchEvent(const QString &type, const Json &data);
    void _onDone();
    void _onError(QAbstractSocket::SocketError code, const QString &error);
    void _notify();
    void _dropChannel();

    struct Entry {
        quint64 id;
        Handler handler;
    };

    QPointer<QWebSocket> _channel;
    bool _connected = false;
    bool _disposed = false;
    int _reconnectAttempts = 0;
    // Handshakes refused with 401 in a row for this login: logged once, retried after a pause
    // that doubles from one reconnect step up to twenty (60 s).
    int _refusals = 0;
    bool _refusalLogged = false;
    bool _channelRefused = false; // its end that follows is no further failure
    std::optional<qint64> _userId;
    QString _token;
    QTimer _reconnectTimer;
    QTimer _pingTimer;
    std::chrono::milliseconds _pingInterval{30000};
    std::chrono::milliseconds _reconnectStep{3000};
    QHash<QString, std::vector<Entry>> _handlers;
    quint64 _nextHandlerId = 1;
};
