// The requests the double answered, newest last, so that a test can see what reached which route.
#pragma once

#include "http_wire.h"
#include "route_table.h"

#include <deque>

class RequestLog {
public:
    void record(const DoubleRequest &request, const QString &route, const RouteParams &params);
    void clear() { _entries.clear(); }

    // [{"method", "target", "path", "route", "params", "query", "headers", "body"}]
    Json toJson() const;

private:
    std::deque<Json> _entries;
};
