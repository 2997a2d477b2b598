#include "services/trade/http_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <cstring>

#include <qcoro/qcoronetworkreply.h>

namespace {

enum class Phase { Connecting, AwaitingHeaders, ReceivingBody };

// The body of a request that may not be sent twice. The network stack resends a request whose
// connection closed before the reply began, after rewinding its body; this body refuses to
// rewind, so such a request fails instead of reaching the service a second time (an order placed
// twice).
class OneShotBody : public QIODevice {
public:
    OneShotBody(QByteArray data, QObject *parent) : QIODevice(parent), _data(std::move(data))
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override
    {
        return _data.size() - _pos + QIODevice::bytesAvailable();
    }
    qint64 size() const override { return _data.size(); }

protected:
    qint64 readData(char *to, qint64 max) override
    {
        const qint64 count = std::min(max, qint64(_data.size()) - _pos);
        std::memcpy(to, _data.constData() + _pos, size_t(count));
        _pos += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray _data;
    qint64 _pos = 0;
};

// Walks one reply through its phases, each with its own limit. Lives as a child of the request's
// access manager, so that timers and connections go away with it.
class RequestWatch : public QObject {
public:
    // `tellsWhenSent` false: the stack never says when the request went out (an empty body that
    // refuses the rewind), so the time to connect and the wait for the answer run as one.
    RequestWatch(QNetworkReply *reply, const HttpLimits &limits, bool tellsWhenSent,
                 QObject *parent)
        : QObject(parent), tellsWhenSent(tellsWhenSent), _limits(limits)
    {
        _timer.setSingleShot(true);
        connect(&_timer, &QTimer::timeout, reply, [this, reply] {
            timedOut = true;
            reply->abort();
        });
        connect(reply, &QNetworkReply::requestSent, this, [this] {
            if (phase == Phase::Connecting)
                _enter(Phase::AwaitingHeaders, _limits.headers);
        });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
            if (phase != Phase::ReceivingBody)
                _enter(Phase::ReceivingBody, _limits.body);
            bool declared = false;
            const qint64 length = reply->rawHeader("Content-Length").toLongLong(&declared);
            if (declared && length > _limits.bodyBytes)
                _refuseBody(reply);
        });
        // Without a declared length (or with a compressed body) only the bytes themselves tell.
        connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
            if (reply->bytesAvailable() > _limits.bodyBytes)
                _refuseBody(reply);
        });
        connect(reply, &QNetworkReply::finished, &_timer, &QTimer::stop);
        _timer.start(tellsWhenSent ? _limits.connect : _limits.connect + _limits.headers);
    }

    const bool tellsWhenSent;
    Phase phase = Phase::Connecting;
    bool timedOut = false;
    bool tooLarge = false;

private:
    void _refuseBody(QNetworkReply *reply)
    {
        if (tooLarge)
            return;
        tooLarge = true;
        _timer.stop();
        reply->abort();
    }

    void _enter(Phase next, std::chrono::milliseconds limit)
    {
        phase = next;
        _timer.start(limit);
    }

    HttpLimits _limits;
    QTimer _timer;
};

HttpFailure classify(QNetworkReply::NetworkError error, bool headersArrived)
{
    using E = QNetworkReply;
    switch (error) {
    case E::SslHandshakeFailedError:
        return HttpFailure::Tls;
    case E::RemoteHostClosedError:
    case E::ContentReSendError: // closed early; the stack wanted to send it again and was refused
        return headersArrived ? HttpFailure::Protocol : HttpFailure::Socket;
    case E::ConnectionRefusedError:
    case E::HostNotFoundError:
    case E::TimeoutError:
    case E::TemporaryNetworkFailureError:
    case E::NetworkSessionFailedError:
    case E::UnknownNetworkError:
        return HttpFailure::Socket;
    default:
        break;
    }
    if (error >= E::ProxyConnectionRefusedError && error <= E::UnknownProxyError)
        return HttpFailure::Socket;
    if (error >= E::ProtocolUnknownError && error <= E::ProtocolFailure)
        return HttpFailure::Protocol;
    return HttpFailure::Other;
}

// Whether a reply with a status arrived whole. Qt reports error statuses (400, 404, 500 …) as
// errors of its own; those never stand for a transport failure, which is what breaks a body off.
bool arrivedWhole(QNetworkReply::NetworkError error, int status)
{
    using E = QNetworkReply;
    if (error == E::NoError)
        return true;
    if (status < 400)
        return false;
    const bool transport =
        (error >= E::ConnectionRefusedError && error <= E::UnknownNetworkError) ||
        error == E::ProtocolFailure;
    return !transport;
}

// Reading is all a GET does: sent twice, it changes nothing at the service.
bool mayGoOutTwice(const QByteArray &method)
{
    return method == "GET" || method == "HEAD";
}

// Failures that prove the request never reached the service.
bool neverReached(QNetworkReply::NetworkError error)
{
    using E = QNetworkReply;
    return error == E::ConnectionRefusedError || error == E::HostNotFoundError ||
           error == E::SslHandshakeFailedError || error == E::ProxyConnectionRefusedError ||
           error == E::ProxyNotFoundError || error == E::ProxyAuthenticationRequiredError;
}

} // namespace

HttpClient::HttpClient(HttpLimits limits, QString bodyTimeoutText)
    : _limits(limits), _bodyTimeoutText(std::move(bodyTimeoutText))
{
}

QCoro::Task<HttpReply> HttpClient::send(HttpRequest request) const
{
    // A manager of its own per request: no connection is shared or kept alive for the next one.
    // It is freed later, with the reply and the watch, never inside the reply's own signal.
    auto *manager = new QNetworkAccessManager;
    manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    struct Release {
        QNetworkAccessManager *manager;
        ~Release() { manager->deleteLater(); }
    } release{manager};

    QNetworkRequest wire(request.url);
    wire.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    wire.setTransferTimeout(0); // the watch bounds every phase instead of an inactivity guess
    for (const auto &[name, value] : request.headers)
        wire.setRawHeader(name, value);

    // A cancel or a whole close has no body of its own; an empty one that refuses the rewind
    // keeps it from going out twice all the same.
    QNetworkReply *reply = nullptr;
    const bool emptyOneShot = !request.body && !mayGoOutTwice(request.method);
    if (!request.body && mayGoOutTwice(request.method)) {
        reply = manager->sendCustomRequest(wire, request.method);
    } else {
        auto *body = new OneShotBody(request.body.value_or(QByteArray()), manager);
        wire.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        wire.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
        reply = manager->sendCustomRequest(wire, request.method, body);
    }
    const auto *watch = new RequestWatch(reply, _limits, !emptyOneShot, manager);

    co_await reply;

    HttpReply answer;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool headersArrived = watch->phase == Phase::ReceivingBody || status.isValid();
    // The stack wants to send again only what it sent once. Of a request that never tells when
    // it went out, only a failure to reach the service at all says it did not.
    answer.sent = watch->phase != Phase::Connecting || headersArrived ||
                  reply->error() == QNetworkReply::ContentReSendError ||
                  (!watch->tellsWhenSent && !neverReached(reply->error()));
    if (watch->tooLarge) {
        answer.failure = HttpFailure::TooLarge;
        answer.status = status.toInt();
        answer.error = QStringLiteral("response body too large");
        co_return answer;
    }
    if (watch->timedOut) {
        switch (watch->phase) {
        case Phase::Connecting:
            answer.failure = watch->tellsWhenSent ? HttpFailure::Socket : HttpFailure::Protocol;
            answer.error = QStringLiteral("connection timed out");
            break;
        case Phase::AwaitingHeaders:
            answer.failure = HttpFailure::Protocol;
            answer.error = QStringLiteral("response timeout");
            break;
        case Phase::ReceivingBody:
            answer.failure = HttpFailure::Protocol;
            answer.error = _bodyTimeoutText;
            break;
        }
        co_return answer;
    }
    if (!status.isValid() || !arrivedWhole(reply->error(), status.toInt())) {
        answer.failure = classify(reply->error(), headersArrived);
        if (answer.failure == HttpFailure::None)
            answer.failure = HttpFailure::Other;
        answer.error = reply->errorString();
        co_return answer;
    }
    answer.status = status.toInt();
    answer.body = reply->readAll();
    // A connection closed early can end a body without an error; its declared length tells.
    bool declared = false;
    const qint64 length = reply->rawHeader("Content-Length").toLongLong(&declared);
    if (declared && !reply->hasRawHeader("Content-Encoding") && answer.body.size() < length) {
        answer.failure = HttpFailure::Protocol;
        answer.error = QStringLiteral("response body incomplete");
        answer.body.clear();
    }
    co_return answer;
}
