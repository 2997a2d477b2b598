#include "services/account/ws_service.h"

#include "services/desktop/diagnostics.h"
#include "services/trade/service_addresses.h"

#include <QNetworkRequest>
#include <QUrlQuery>
#include <QWebSocket>

namespace {
void debugLine(const QString &text)
{
    Diagnostics::debugLine(QStringLiteral("WsService"), text);
}
} // namespace

WsService::WsService(QObject *parent) : QObject(parent)
{
    _reconnectTimer.setSingleShot(true);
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
    // Opening counts like open: two quick calls make one channel.
    if (_connected || (_channel && _channel->state() != QAbstractSocket::UnconnectedState))
        return;
    _userId = userId;
    _token = token;
    const QUrl url = address();
    const bool streamScheme =
        url.scheme() == QLatin1String("ws") || url.scheme() == QLatin1String("wss");
    if (!url.isValid() || !streamScheme || url.host().isEmpty()) {
        _connected = false;
        debugLine(QStringLiteral(
            "Connect failed: invalid address — WS不可用不影响行情（REST API轮询兜底）"));
        _notify();
        _scheduleReconnect();
        return;
    }

    _dropChannel();
    auto *channel = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    _channel = channel;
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
                     [this, channel] {
                         if (channel == _channel)
                             _onError(channel->errorString());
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

void WsService::_onConnected()
{
    _connected = true;
    _startHeartbeat();
    _notify();
    debugLine(QStringLiteral("Connected to ") + address().toString());
}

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
    disconnect();
    _disposed = true;
}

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
    const auto data = decoded.find("data");
    _dispatchEvent(JsonText::fromStd(type->get<std::string>()),
                   data != decoded.end() && data->is_object() ? *data : Json::object());
}

void WsService::_dispatchEvent(const QString &type, const Json &data)
{
    // A copy: handlers may remove themselves or others while they run.
    const std::vector<Entry> handlers = _handlers.value(type);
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

void WsService::_onError(const QString &error)
{
    debugLine(QStringLiteral("Error: ") + error);
    _connected = false;
    _scheduleReconnect();
}

void WsService::_onDone()
{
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
