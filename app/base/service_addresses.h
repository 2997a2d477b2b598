// The service's addresses: built-in constants of the build, replaced at run time by the environment
// (ZOLN_API_HOST, ZOLN_MARKET_HOST, ZOLN_WEB_HOST, ZOLN_API_BASE) so that tests and the demo run
// reach a local stand-in. Each answer is a scheme and host (and port), without a trailing "/".
// A replacement travels in the clear only to this machine: plain http is taken for a loopback host
// alone, any other is refused (a debug line) and the built-in address stays.
#pragma once

#include <QString>

class QUrl;

namespace ServiceAddresses {

// The trade and account API host; the fixed routes (login, heartbeat, products, news) use it as is.
QString apiHost();

// The base of the trade REST routes: ZOLN_API_BASE, else the API host followed by "/api/v1".
QString apiBase();

// The market-data gateway.
QString marketHost();

// The signal stream's host: the API host with the scheme ws or wss.
QString streamHost();

// The service's web site (registration, forgotten password, deposit and withdrawal pages).
QString webHost();

// The publisher whose signature an installer must carry when the version information supplies no
// digest; a build constant only, never replaced at run time. Empty: no publisher is trusted.
QString installerPublisher();

// Rules, apart for tests
// 127.0.0.0/8, ::1 or "localhost".
bool isLoopbackHost(const QString &host);
// Whether a run-time address may replace a built-in one: https, or http to a loopback host.
bool overrideAllowed(const QUrl &address);

} // namespace ServiceAddresses
