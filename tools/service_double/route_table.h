// The double's routes: a method and a path pattern per route, matched segment by segment on the
// decoded segments of the raw path. A pattern segment "{name}" captures one segment, a last
// segment "{*name}" the rest of the path; the route with the most literal segments wins.
#pragma once

#include "http_wire.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

using RouteParams = QHash<QString, QString>;
using RouteHandler = std::function<DoubleResponse(const DoubleRequest &, const RouteParams &)>;

class RouteTable {
public:
    struct Match {
        QString pattern; // the route's name for faults and the request log
        RouteParams params;
        const RouteHandler *handler = nullptr;
    };

    // `method` "*" answers every method.
    void add(const QByteArray &method, const QString &pattern, RouteHandler handler);

    std::optional<Match> match(const QByteArray &method, const QStringList &segments) const;

private:
    struct Route {
        QByteArray method;
        QString pattern;
        QStringList parts;
        RouteHandler handler;
    };
    std::vector<Route> _routes;
};
