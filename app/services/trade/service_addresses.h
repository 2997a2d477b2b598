// The service's addresses: built-in constants of the build, replaced at run time by the environment
// (ZOLN_API_HOST, ZOLN_MARKET_HOST, ZOLN_WEB_HOST) so that tests and the demo run reach a local
// stand-in. Each answer is a scheme and host (and port), without a trailing "/".
#pragma once

#include <QString>

namespace ServiceAddresses {

// The trade and account API host; the fixed routes (login, heartbeat, products, news) use it as is.
QString apiHost();

// The market-data gateway.
QString marketHost();

// The signal stream's host: the API host with the scheme ws or wss.
QString streamHost();

// The service's web site (registration, forgotten password, deposit and withdrawal pages).
QString webHost();

} // namespace ServiceAddresses
