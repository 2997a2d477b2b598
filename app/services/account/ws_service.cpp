/*
 * Keeps one web socket to the signal stream and passes each typed JSON message to the handlers
 * registered for its type. Connecting builds a socket whose signals lead to the connected,
 * message, error and end steps; a failure starts a single-shot timer that connects again with the
 * stored user id and token. Ordinary failures and 401 refusals have their own counters and pauses
 * but share that timer, so the latest schedule replaces the one before.
 */
#include "services/account/ws_service.h"

#include "base/diagnostics.h"
#include "base/service_addresses.h"

#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QWebSocket>

#include <algorithm>

namespace {

// Counted in reconnect steps, so a shorter step shortens this cap as well.
constexpr int kLongestPauseInSteps = 20;

void debugLine(const QString &text)
{
    Diagnostics::debugLine(QStringLiteral("WsService"), text);
}

// A handshake the service answered with 401. The web-socket client tells the status only in
// its error text.
bool refusedForLogin(QAbstractSocket::SocketError code, const QString &error)
{
    // The word boundaries keep a longer number such as 14010 from passing for the status.
    static const QRegularExpression status(QStringLiteral("\\b401\\b"));
    return code == QAbstractSocket::ConnectionRefusedError && status.match(error).hasMatch();
}

} // namespace

WsService::WsService(QObject *parent) : QObject(parent)
{
    _reconnectTimer.setSingleShot(true);
    // The stored token is passed back in, so connect() sees the same login and keeps its refusal
    // count. A single-shot timer is already inactive when it fires, so the check for a running
    // pause does not stop the retry.
    QObject::connect(&_reconnectTimer, &QTimer::timeout, this,
                     [this] { connect(_userId, _token); });
    QObject::connect(&_pingTimer, &QTimer::timeout, this, [this] {
        _send(Json{{"action", "ping"}});
    });
}

WsService::~WsService()
{
    _disposed = true;
    _dropChannel();
}

QUrl WsService::address() const
{
    QUrl url(ServiceAddresses::streamHost() + QStringLiteral("/ws/signals"));
    if (_userId) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("user_id"), QString::number(*_userId));
        url.setQuery(query);
    }
    return url;
}

void WsService::connect(std::optional<qint64> userId, const QString &token)
{
    // Opening counts like open: two quick calls make one channel. A channel still opening
    // under another login's token is replaced.
    const bool opening = _channel && _channel->state() != QAbstractSocket::UnconnectedState;
    if (_connected || (opening && token == _token))
        return;
    // The same login after a refusal waits out its pause rather than asking again at once.
    if (token == _token && _refusals > 0 && _reconnectTimer.isActive())
        return;
    // Must come before _token is overwritten: the comparison is what tells a new login from a
    // retry.
    if (token != _token) {
        _refusals = 0;
        _refusalLogged = false;
    }
    _userId = userId;
    _token = token;
    const QUrl url = address();
    const bool streamScheme =
        url.scheme() == QLatin1String("ws") || url.scheme() == QLatin1String("wss");
    // No channel is made here, so the attempt count is not reset and the retries run out: with a 3
    // s step they follow after 3, 6, 9, 12 and 15 s, then stop.
    if (!url.isValid() || !streamScheme || url.host().isEmpty()) {
        _connected = false;
        debugLine(QStringLiteral(
            "Connect failed: invalid address — WS不可用不影响行情（REST API轮询兜底）"));
        _notify();
        _scheduleReconnect();
        return;
    }

    _dropChannel();
    _reconnectTimer.stop(); // this channel is the reconnect
    auto *channel = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // Set before the signals are connected, because each lambda below compares its own channel
    // with this pointer.
    _channel = channel;
    _channelRefused = false;
    // The channel exists: the count of reconnects starts again, as it always has.
    _reconnectAttempts = 0;
    QObject::connect(channel, &QWebSocket::connected, this, [this, channel] {
        if (channel == _channel)
            _onConnected();
    });
    QObject::connect(channel, &QWebSocket::textMessageReceived, this,
                     [this, channel](const QString &message) {
                         if (channel == _channel)
                             _onMessage(message);
                     });
    QObject::connect(channel, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                     [this, channel](QAbstractSocket::SocketError code) {
                         if (channel == _channel)
                             _onError(code, channel->errorString());
                     });
    QObject::connect(channel, &QWebSocket::disconnected, this, [this, channel] {
        if (channel == _channel)
            _onDone();
    });

    QNetworkRequest request(url);
    if (!_token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + _token.toUtf8());
    channel->open(request);
}

// A later 401 starts again from the shortest pause, but _refusalLogged stays set, so the same
// login's refusals are logged no second time.
void WsService::_onConnected()
{
    _connected = true;
    _refusals = 0;
    _startHeartbeat();
    _notify();
    debugLine(QStringLiteral("Connected to ") + address().toString());
}

// Dropping the channel cuts its signals, so _onDone() will not run for it; the flag and the
// notification are therefore handled here, and no reconnect gets scheduled.
void WsService::disconnect()
{
    _reconnectTimer.stop();
    _pingTimer.stop();
    _dropChannel();
    _connected = false;
    _notify();
}

void WsService::dispose()
{
    // Runs before the flag is set, so listeners still hear of this last change.
    disconnect();
    _disposed = true;
}

// Deletion is deferred because this can run inside one of the channel's own signals, for example
// when a handler calls disconnect().
void WsService::_dropChannel()
{
    if (!_channel)
        return;
    QWebSocket *channel = _channel;
    _channel.clear(); // its late signals are ignored from here on
    channel->disconnect(this);
    channel->abort();
    channel->deleteLater();
}

std::function<void()> WsService::on(const QString &type, Handler handler)
{
    // Handlers cannot be compared with one another, so removal goes by id. The guarded pointer
    // lets the remover outlive the service.
    const quint64 id = _nextHandlerId++;
    _handlers[type].push_back({id, std::move(handler)});
    QPointer<WsService> self(this);
    return [self, type, id] {
        if (!self)
            return;
        auto it = self->_handlers.find(type);
        if (it == self->_handlers.end())
            return;
        std::erase_if(*it, [id](const Entry &entry) { return entry.id == id; });
    };
}

void WsService::_send(const Json &message)
{
    // Nothing is queued. A failure does not stop the ping timer, so pings that fall due between
    // two channels end here.
    if (!_channel || !_connected)
        return;
    _channel->sendTextMessage(QString::fromUtf8(JsonText::dump(message)));
}

void WsService::_startHeartbeat()
{
    _pingTimer.stop();
    _pingTimer.start(_pingInterval);
}

void WsService::_scheduleReconnect()
{
    _reconnectTimer.stop();
    if (_reconnectAttempts >= 5) {
        debugLine(QStringLiteral("Max reconnect attempts reached — 行情继续走REST API轮询"));
        return;
    }
    // If a channel reports both an error and its end, this runs twice: the 3 s pause is replaced
    // by one of 6 s.
    ++_reconnectAttempts;
    const auto delay = _reconnectStep * _reconnectAttempts;
    debugLine(QStringLiteral("Reconnect in %1s (attempt %2)")
                  .arg(QString::number(delay.count() / 1000.0))
                  .arg(_reconnectAttempts));
    _reconnectTimer.start(delay);
}

void WsService::_onMessage(const QString &message)
{
    QString error;
    const Json decoded = JsonText::parse(message.toUtf8(), &error);
    if (decoded.is_discarded() || !decoded.is_object()) {
        debugLine(QStringLiteral("Parse error: ") +
                  (decoded.is_discarded() ? error : QStringLiteral("not a JSON object")));
        return;
    }
    const auto type = decoded.find("type");
    if (type == decoded.end() || !type->is_string())
        return;
    // Data that is missing or not an object becomes an empty object, so handlers can look up
    // members without checking the type first.
    const auto data = decoded.find("data");
    _dispatchEvent(JsonText::fromStd(type->get<std::string>()),
                   data != decoded.end() && data->is_object() ? *data : Json::object());
}

void WsService::_dispatchEvent(const QString &type, const Json &data)
{
    // A copy: handlers may remove themselves or others while they run.
    const std::vector<Entry> handlers = _handlers.value(type);
    // Each handler has its own try block, so one that throws does not keep the rest from the
    // event. A handler removed during the loop still gets this event from the copy.
    for (const Entry &entry : handlers) {
        try {
            entry.handler(data);
        } catch (const std::exception &error) {
            debugLine(QStringLiteral("event handler error: type=%1 e=%2")
                          .arg(type, QString::fromUtf8(error.what())));
        } catch (...) {
            debugLine(QStringLiteral("event handler error: type=%1 e=unknown").arg(type));
        }
    }
    _notify();
}

void WsService::_onError(QAbstractSocket::SocketError code, const QString &error)
{
    _connected = false;
    if (_channelRefused)
        return; // the socket's own errors after the refusal
    if (refusedForLogin(code, error)) {
        // The same login is refused again and again: asking every few seconds for ever only
        // fills the log.
        _channelRefused = true;
        if (!_refusalLogged) {
            _refusalLogged = true;
            debugLine(QStringLiteral("Error: ") + error);
            debugLine(QStringLiteral("Handshake refused for this login — retrying less often"));
        }
        _scheduleAfterRefusal();
        return;
    }
    debugLine(QStringLiteral("Error: ") + error);
    _scheduleReconnect();
}

void WsService::_scheduleAfterRefusal()
{
    _reconnectTimer.stop();
    // With a 3 s step the pauses are 3, 6, 12, 24, 48 and then 60 s. The inner limit of 8 keeps
    // the shift within an int however long the refusals go on; 256 steps are past the cap anyway.
    const int steps = std::min(1 << std::min(_refusals, 8), kLongestPauseInSteps);
    ++_refusals;
    _reconnectTimer.start(_reconnectStep * steps);
}

std::optional<std::chrono::milliseconds> WsService::pendingReconnect() const
{
    if (!_reconnectTimer.isActive())
        return std::nullopt;
    // The full length of the pause, not the time left of it.
    return _reconnectTimer.intervalAsDuration();
}

void WsService::_onDone()
{
    // Scheduling an ordinary reconnect here would replace the longer refusal pause with a short
    // one.
    if (_channelRefused) {
        _connected = false; // the pause after the refusal is already set
        _notify();
        return;
    }
    debugLine(QStringLiteral("Disconnected"));
    _connected = false;
    _scheduleReconnect();
    _notify();
}

void WsService::_notify()
{
    if (!_disposed)
        emit changed();
}
