// The service double as a subprocess of a test: started on a free loopback port, with
// ZOLN_API_HOST and ZOLN_MARKET_HOST pointing the test process at it (restored afterwards), fault
// modes set through its control routes, and killed when the helper goes away.
//
// Start one per test program (in initTestCase): the clients fix some addresses at first use.
#pragma once

#include "base/json.h"
#include "test_env.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

class ServiceDouble {
public:
    struct Options {
        QStringList arguments;    // e.g. {"--tls-cert", cert, "--tls-key", key}
        bool pointClients = true; // set ZOLN_API_HOST / ZOLN_MARKET_HOST to it
    };

    ServiceDouble();
    explicit ServiceDouble(Options options);
    ~ServiceDouble();
    ServiceDouble(const ServiceDouble &) = delete;
    ServiceDouble &operator=(const ServiceDouble &) = delete;

    // True once the double printed its port (within 10 s).
    bool start();
    quint16 port() const { return _port; }
    // "http://127.0.0.1:<port>" (https with a certificate).
    QString baseUrl() const;

    // Fault modes: see tools/service_double/fault_table.h. `options` may hold status, body,
    // delay_ms, count and method.
    bool setFault(const QString &route, const QString &mode, const Json &options = Json::object());
    bool clearFaults();

    // The requests it answered, newest last: [{"method", "target", "path", "route", "params",
    // "query", "headers", "body"}]; and clearing that log.
    Json requests();
    bool clearRequests();
    // How many `method` requests reached a path that starts with `pathPrefix` since the log was
    // last cleared, also those the log no longer holds; -1 when the double does not answer.
    int requestCount(const QByteArray &method, const QString &pathPrefix);

    // A control request, or one of the service's routes under a login's `token`; the parsed
    // answer, or a discarded value.
    Json control(const QByteArray &method, const QString &path, const Json &body = nullptr,
                 const QString &token = {});

private:
    Options _options;
    QProcess _process;
    quint16 _port = 0;
    std::unique_ptr<ScopedEnv> _apiHost;
    std::unique_ptr<ScopedEnv> _marketHost;
};
