/*
 * Turns each request into a JSON entry at the moment it is recorded, so that reading the log only
 * copies entries out. Counts are kept apart from the entries and are not reduced when old entries
 * are dropped.
 */
#include "request_log.h"

namespace {
constexpr size_t maxEntries = 500;
}

void RequestLog::record(const DoubleRequest &request, const QString &route,
                        const RouteParams &params)
{
    // The key uses the actual path, not the route pattern, so two ids under one route are counted
    // separately.
    ++_counts[request.method.toStdString() + ' ' + JsonText::toStd(request.path())];
    Json entry;
    entry["method"] = request.method.toStdString();
    entry["target"] = request.target.toStdString();
    entry["path"] = JsonText::toStd(request.path());
    entry["route"] = JsonText::toStd(route);
    Json captured = Json::object();
    for (auto it = params.begin(); it != params.end(); ++it)
        captured[JsonText::toStd(it.key())] = JsonText::toStd(it.value());
    entry["params"] = captured;
    Json query = Json::array();
    // Pairs in an array keep the order of the query and any repeated names, which an object would
    // lose.
    for (const auto &[name, value] : request.query)
        query.push_back(Json::array({JsonText::toStd(name), JsonText::toStd(value)}));
    entry["query"] = query;
    Json headers = Json::object();
    for (auto it = request.headers.begin(); it != request.headers.end(); ++it)
        headers[it.key().toStdString()] = it.value().toStdString();
    entry["headers"] = headers;
    entry["body"] = request.body.toStdString();
    _entries.push_back(std::move(entry));
    // Recording entry 501 drops the oldest one.
    while (_entries.size() > maxEntries)
        _entries.pop_front();
}

Json RequestLog::toJson() const
{
    Json list = Json::array();
    for (const Json &entry : _entries)
        list.push_back(entry);
    return list;
}

Json RequestLog::countsJson() const
{
    Json counts = Json::object();
    for (const auto &[key, count] : _counts)
        counts[key] = count;
    return counts;
}
