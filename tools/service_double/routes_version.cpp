// The desktop version route. Tests set the version record through a control route; "{host}" in
// its download_url becomes the double's own address, so the announced installer is fetched from
// the double's download routes.
#include "routes.h"

namespace {

struct VersionDesk {
    Json record = {{"latest_version", "0.19.76"},
                   {"has_update", false},
                   {"download_url", ""},
                   {"release_notes", ""}};
};

VersionDesk &desk()
{
    static VersionDesk instance;
    return instance;
}

Json withHost(Json record, const DoubleRequest &request)
{
    const auto url = record.find("download_url");
    if (url == record.end() || !url->is_string())
        return record;
    QString text = QString::fromStdString(url->get<std::string>());
    text.replace(QStringLiteral("{host}"),
                 QStringLiteral("http://") + QString::fromLatin1(request.header("host")));
    *url = text.toStdString();
    return record;
}

} // namespace

void addVersionRoutes(RouteContext &context)
{
    context.routes.add("GET", QStringLiteral("/api/v1/app/version"),
                       [](const DoubleRequest &request, const RouteParams &) {
                           if (request.queryValue(QStringLiteral("platform")) != u"desktop")
                               return DoubleResponse::error(400,
                                                            QStringLiteral("unknown platform"));
                           return DoubleResponse::json(
                               Json{{"success", true}, {"data", withHost(desk().record, request)}});
                       });
    // The record the version route answers in "data".
    context.routes.add("POST", QStringLiteral("/_double/version"),
                       [](const DoubleRequest &request, const RouteParams &) {
                           const Json record = request.json();
                           if (!record.is_object())
                               return DoubleResponse::error(400, QStringLiteral("not an object"));
                           desk().record = record;
                           return DoubleResponse::json(Json{{"success", true}});
                       });
}
