// The requests the double answered, newest last, so that a test can see what reached which route.
// The log keeps the newest entries only; the count of each method and path goes on, so that a test
// of a fast poll can count what arrived however far the log has scrolled.
#pragma once

#include "http_wire.h"
#include "route_table.h"

#include <deque>
#include <map>
#include <string>

class RequestLog {
public:
    void record(const DoubleRequest &request, const QString &route, const RouteParams &params);
    void clear()
    {
        _entries.clear();
        _counts.clear();
    }

    // [{"method", "target", "path", "route", "params", "query", "headers", "body"}]
    Json toJson() const;
    // {"GET /api/v1/market/prices": 12, ...}: every request since the last clear.
    Json countsJson() const;

private:
    std::deque<Json> _entries;
    std::map<std::string, int> _counts;
};
