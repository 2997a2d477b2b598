// Installers for the update download. Every installer has the same bytes, so a test knows their
// SHA-256 digest; the faults of the fault table (status, slow_body, drop_mid_body) apply as to
// any route.
#include "routes.h"

#include <QUrl>

namespace {

QByteArray installerBody()
{
    return QByteArray("zoln-installer-body-").repeated(4096);
}

DoubleResponse installer(bool announceLength)
{
    DoubleResponse response;
    response.contentType = "application/octet-stream";
    response.body = installerBody();
    response.announceLength = announceLength;
    return response;
}

} // namespace

void addDownloadRoutes(RouteContext &context)
{
    // With a Content-Length.
    context.routes.add("GET", QStringLiteral("/download/{name}"),
                       [](const DoubleRequest &, const RouteParams &) { return installer(true); });
    // Without one: the body ends when the connection closes.
    context.routes.add("GET", QStringLiteral("/download/unsized/{name}"),
                       [](const DoubleRequest &, const RouteParams &) { return installer(false); });
    // A redirect to a host that is not the service's.
    context.routes.add("GET", QStringLiteral("/download/away/{name}"),
                       [](const DoubleRequest &, const RouteParams &params) {
                           DoubleResponse response = DoubleResponse::text(302, QByteArray());
                           const QByteArray location =
                               "https://elsewhere.invalid/" +
                               QUrl::toPercentEncoding(params.value(QStringLiteral("name")));
                           response.headers.append({QByteArray("Location"), location});
                           return response;
                       });
}
