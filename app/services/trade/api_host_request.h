// Requests to the fixed routes of the API host (login, token validation, heartbeat, time zone):
// the address is the API host itself, never ZOLN_API_BASE, and every request carries the
// application's User-Agent.
#pragma once

#include "base/json.h"
#include "services/trade/http_client.h"

#include <QString>

#include <optional>

namespace ApiHostRequest {

enum class ContentType { Json, None };

// `path` starts with "/api/v1/". The token goes only into the Authorization header (none when it
// is empty).
HttpRequest make(const QByteArray &method, const QString &path, const QString &token = {},
                 const std::optional<Json> &body = std::nullopt,
                 ContentType contentType = ContentType::Json);

// "/api/v1/users/<id>".
QString userPath(qint64 userId);

} // namespace ApiHostRequest
