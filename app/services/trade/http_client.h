// One HTTP request over a connection of its own, as a coroutine. Every wait is bounded: the
// connection, the wait for the status line and headers, and the whole body each have a limit, and
// the answer tells the failure classes apart that the service clients map to their texts.
// Certificates are always validated; a certificate that fails is a TLS failure.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>
#include <utility>

struct HttpLimits {
    std::chrono::milliseconds connect{15000}; // until the request has been sent
    std::chrono::milliseconds headers{30000}; // from then until the status line and headers
    std::chrono::milliseconds body{20000};    // from the headers until the body is complete
    // Far above any real answer; a longer body is cut off as soon as it passes this.
    qint64 bodyBytes = 16 * 1024 * 1024;
};

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    std::optional<QByteArray> body; // none: no body is sent
};

enum class HttpFailure {
    None,     // a reply arrived whole (any status)
    Socket,   // no connection: refused, reset, unreachable, or not connected within the limit
    Tls,      // the TLS handshake failed, an untrusted certificate included
    Protocol, // the reply broke off or did not arrive within its limit
    Other,    // anything else (a refused redirect, a cancelled request)
    TooLarge, // the body passed its limit; callers treat it as a malformed answer
};

struct HttpReply {
    HttpFailure failure = HttpFailure::None;
    int status = 0; // the HTTP status when failure is None (or TooLarge)
    QByteArray body;
    QString error; // what went wrong, for diagnostics; never holds a request header
    // The request may have reached the service, which may have acted on it whatever came back.
    // False only when it failed before that: no connection, a refused certificate, a connect
    // time-out of a request the network stack tells the sending of.
    bool sent = false;

    bool received() const { return failure == HttpFailure::None; }
};

// A request goes out once: the network stack resends a request whose connection closed before
// its answer, and nothing but a GET may reach the service twice, so every other request carries
// a body (an empty one when it has none) that refuses to be sent again.
class HttpClient {
public:
    // `bodyTimeoutText` names the error of a body that is not complete within its limit.
    explicit HttpClient(HttpLimits limits = {},
                        QString bodyTimeoutText = QStringLiteral("response read timeout"));

    QCoro::Task<HttpReply> send(HttpRequest request) const;

private:
    HttpLimits _limits;
    QString _bodyTimeoutText;
};
