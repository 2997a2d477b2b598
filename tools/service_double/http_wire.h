// The HTTP messages of the double: a request as parsed from the wire (raw path kept, so that an
// encoded "/" inside a segment stays inside it), and the response a route answers.
#pragma once

#include "base/json.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

struct DoubleRequest {
    QByteArray method;
    QByteArray target;    // as sent: encoded path and query
    QByteArray rawPath;   // encoded path
    QStringList segments; // decoded, one per "/"-separated part of the encoded path
    QList<std::pair<QString, QString>> query; // decoded, in order
    QHash<QByteArray, QByteArray> headers;    // names in lower case
    QByteArray body;

    QString path() const { return QLatin1Char('/') + segments.join(QLatin1Char('/')); }
    std::optional<QString> queryValue(const QString &name) const;
    QByteArray header(const QByteArray &lowerName) const { return headers.value(lowerName); }
    // The body as JSON; a discarded value when it is none.
    Json json() const;
};

struct DoubleResponse {
    int status = 200;
    QByteArray contentType = "application/json; charset=utf-8";
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers = {}; // sent after the content headers
    bool announceLength = true; // false: no Content-Length, the body ends with the connection

    static DoubleResponse json(const Json &value, int status = 200);
    // {"success": false, "error": text} with the status.
    static DoubleResponse error(int status, const QString &text);
    static DoubleResponse text(int status, const QByteArray &text);

    // Status line, headers and body as written to the socket (the connection closes after it).
    QByteArray head() const;
};

// Parses a request head (request line and headers, without the blank line). False when it is not
// HTTP/1.x.
bool parseRequestHead(const QByteArray &head, DoubleRequest &request);
