/*
 * Resolves the service's hosts from the environment, falling back to constants that the build may
 * define. The environment is read anew on each call, so a change shows in the next request that
 * asks.
 */
#include "services/trade/service_addresses.h"

#include <QUrl>

#ifndef ZOLN_API_HOST_DEFAULT
#define ZOLN_API_HOST_DEFAULT "https://api.zoln.invalid"
#endif
#ifndef ZOLN_MARKET_HOST_DEFAULT
#define ZOLN_MARKET_HOST_DEFAULT "https://market.zoln.invalid"
#endif
#ifndef ZOLN_WEB_HOST_DEFAULT
#define ZOLN_WEB_HOST_DEFAULT "https://www.zoln.invalid"
#endif

namespace {

QString fromEnvOr(const char *name, const char *builtIn)
{
    // A variable holding only blanks counts as unset.
    QString value = qEnvironmentVariable(name).trimmed();
    if (value.isEmpty())
        value = QString::fromUtf8(builtIn);
    // Callers append paths that begin with "/", so a trailing one would double it.
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    return value;
}

} // namespace

namespace ServiceAddresses {

QString apiHost()
{
    return fromEnvOr("ZOLN_API_HOST", ZOLN_API_HOST_DEFAULT);
}

QString marketHost()
{
    return fromEnvOr("ZOLN_MARKET_HOST", ZOLN_MARKET_HOST_DEFAULT);
}

QString webHost()
{
    return fromEnvOr("ZOLN_WEB_HOST", ZOLN_WEB_HOST_DEFAULT);
}

QString streamHost()
{
    QUrl url(apiHost());
    // Only http becomes ws; other schemes become wss. Host and port stay as they are.
    url.setScheme(url.scheme() == QLatin1String("http") ? QStringLiteral("ws")
                                                        : QStringLiteral("wss"));
    return url.toString();
}

} // namespace ServiceAddresses
