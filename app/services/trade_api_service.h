// The one client of the service's trade and account REST API. Every operation sends through
// `_request`, which never throws: the caller always receives a response envelope (the server's
// JSON object plus `_http_status`, or one built here with `success` false and a ready-to-show
// `error`, and `token_expired` true on HTTP 401).
#pragma once

#include "http_client.h"
#include "json.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

class TradeApiService {
public:
    // Query parameters in the order they are sent.
    using Query = QList<std::pair<QString, QString>>;

    static TradeApiService &instance();

    // Reads ZOLN_API_BASE and ZOLN_API_PREFIX now; they stay fixed for the life of the object.
    TradeApiService();

    // Called with no arguments on every HTTP 401 answer of `_request`; installed once at start.
    static inline std::function<void()> onAuthExpired;

    // The common sender. `path` starts with "/" and is appended to the base unchanged, so its
    // callers build it, prefix included, and percent-encode every segment taken from data
    // (`segment`). An empty token sends no Authorization header.
    QCoro::Task<Json> _request(QString method, QString path, QString token = {},
                               std::optional<Json> body = std::nullopt,
                               std::optional<Query> query = std::nullopt) const;

    // "" when ZOLN_API_PREFIX is "0", else "/real" for "real" and "/demo" for anything else.
    QString _prefix(const QString &accountType) const;

    // A path segment built from data ("BTC/USDT", an id), percent-encoded.
    static QString segment(const QString &value);

    // The list of order maps in `data`, `data.orders`, `data.list` or `data.items`.
    static Json extractOrders(const Json &envelope);

    // The localisation key for a Chinese server error text.
    static QString _mapBackendError(const QString &text);

    // Appends "[HH:MM:SS.mmm] text" to APPDATA/ZOLN/trade_debug.log when that folder exists.
    static void _diagLog(const QString &text);

    QString apiBaseUrl() const { return _apiBaseUrl; }
    bool accountPrefixEnabled() const { return _accountPrefixEnabled; }

    // The limits of each request; tests shorten them.
    void setLimits(const HttpLimits &limits) { _limits = limits; }
    HttpLimits limits() const { return _limits; }

private:
    HttpClient _httpClient() const;
    static Json _failure(const QString &key);
    static Json _envelopeOf(const HttpReply &reply, const QString &method, const QString &path);
    static void _expired(const QString &method, const QString &path);

    QString _apiBaseUrl;
    bool _accountPrefixEnabled = true;
    HttpLimits _limits{std::chrono::seconds(15), std::chrono::seconds(30),
                       std::chrono::seconds(20)};
};
