/*
 * Turns request heads into DoubleRequest values and DoubleResponse values into response heads.
 * Parsing splits the encoded text before decoding its parts, so encoded separators survive as
 * data. The response builders fill status, type and body, and head() derives the header block from
 * them.
 */
#include "http_wire.h"

#include <QUrl>

namespace {

// Plus signs are replaced before percent decoding, so an encoded plus survives: "a%2Bb+c" becomes
// "a+b c".
QString decodeQueryPart(QByteArray part)
{
    part.replace('+', ' ');
    return QUrl::fromPercentEncoding(part);
}

QByteArray reasonOf(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

// The first match wins when a name is repeated. A name sent without a value gives an empty string,
// while an absent one gives nothing.
std::optional<QString> DoubleRequest::queryValue(const QString &name) const
{
    for (const auto &[key, value] : query)
        if (key == name) return value;
    return std::nullopt;
}

Json DoubleRequest::json() const
{
    return JsonText::parse(body);
}

DoubleResponse DoubleResponse::json(const Json &value, int status)
{
    return DoubleResponse{status, "application/json; charset=utf-8", JsonText::dump(value)};
}

DoubleResponse DoubleResponse::error(int status, const QString &text)
{
    return json(Json{{"success", false}, {"error", JsonText::toStd(text)}}, status);
}

DoubleResponse DoubleResponse::text(int status, const QByteArray &text)
{
    return DoubleResponse{status, "text/plain; charset=utf-8", text};
}

QByteArray DoubleResponse::head() const
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonOf(status) + "\r\n";
    // A 204 response has no content, so neither its type nor its length is announced.
    if (status != 204) {
        head += "Content-Type: " + contentType + "\r\n";
        if (announceLength)
            head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    for (const auto &[name, value] : headers)
        head += name + ": " + value + "\r\n";
    head += "Connection: close\r\n\r\n";
    return head;
}

// A bad request line returns false before the request is touched. Parts are appended, so the
// request should be passed in fresh.
bool parseRequestHead(const QByteArray &head, DoubleRequest &request)
{
    const QList<QByteArray> lines = head.split('\n');
    if (lines.isEmpty()) return false;
    // Lines are split at the line feed; trimming removes the carriage return left at the end.
    const QList<QByteArray> start = lines.first().trimmed().split(' ');
    if (start.size() != 3 || !start[2].startsWith("HTTP/1.")) return false;
    request.method = start[0].toUpper();
    request.target = start[1];
    const qsizetype mark = request.target.indexOf('?');
    request.rawPath = mark < 0 ? request.target : request.target.left(mark);
    const QByteArray rawQuery = mark < 0 ? QByteArray() : request.target.mid(mark + 1);
    // "/a%2Fb/c" gives the two segments "a/b" and "c". Empty parts are dropped, so doubled or
    // trailing slashes make no difference here.
    for (const QByteArray &part : request.rawPath.split('/'))
        if (!part.isEmpty()) request.segments << QUrl::fromPercentEncoding(part);
    for (const QByteArray &pair : rawQuery.split('&')) {
        if (pair.isEmpty()) continue;
        // Only the first "=" separates: "k=v=w" gives "k" with "v=w".
        const qsizetype eq = pair.indexOf('=');
        request.query.append({decodeQueryPart(eq < 0 ? pair : pair.left(eq)),
                              eq < 0 ? QString() : decodeQueryPart(pair.mid(eq + 1))});
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Lines without a colon or without a name are skipped. A repeated header keeps its last
        // value, as the hash replaces the earlier one.
        if (colon > 0)
            request.headers.insert(line.left(colon).trimmed().toLower(),
                                   line.mid(colon + 1).trimmed());
    }
    return true;
}
