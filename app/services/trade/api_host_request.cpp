/*
 * Assembles requests without sending them; the path is appended to the host as it is, so the
 * caller supplies it ready for a URL.
 */
#include "services/trade/api_host_request.h"

#include "base/service_addresses.h"
#include "services/desktop/user_agent.h"

#include <QUrl>

namespace ApiHostRequest {

HttpRequest make(const QByteArray &method, const QString &path, const QString &token,
                 const std::optional<Json> &body, ContentType contentType)
{
    HttpRequest request;
    request.method = method;
    request.url = QUrl(ServiceAddresses::apiHost() + path);
    const auto header = [&request](const QByteArray &name, const QByteArray &value) {
        request.headers.append({name, value});
    };
    header("User-Agent", ZolnUserAgent::value().toUtf8());
    header("Accept", "application/json");
    // Depends on contentType alone: a request without a body carries this header too unless the
    // caller passes None.
    if (contentType == ContentType::Json)
        header("Content-Type", "application/json; charset=utf-8");
    if (!token.isEmpty())
        header("Authorization", "Bearer " + token.toUtf8());
    // A Json null still counts as a body; only nullopt leaves it unset.
    if (body)
        request.body = JsonText::dump(*body);
    return request;
}

QString userPath(qint64 userId)
{
    return QStringLiteral("/api/v1/users/") + QString::number(userId);
}

} // namespace ApiHostRequest
