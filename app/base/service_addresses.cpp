#include "base/service_addresses.h"

#include "base/diagnostics.h"

#include <QHash>
#include <QHostAddress>
#include <QUrl>

// ZOLN_API_HOST_DEFAULT, ZOLN_MARKET_HOST_DEFAULT and ZOLN_WEB_HOST_DEFAULT come from the build's
// cache variables of the same names without "_DEFAULT": no address of its own stands here.
#ifndef ZOLN_INSTALLER_PUBLISHER
#define ZOLN_INSTALLER_PUBLISHER ""
#endif

namespace {

QString withoutTrailingSlash(QString value)
{
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    return value;
}

// The run-time value of `name` when it may be used; empty when unset or refused.
QString acceptedOverride(const char *name)
{
    const QString value = qEnvironmentVariable(name).trimmed();
    if (value.isEmpty() || ServiceAddresses::overrideAllowed(QUrl(value)))
        return value;
    // Addresses are read for every request: one line per refused value is enough.
    static QHash<QString, QString> told;
    const QString key = QString::fromLatin1(name);
    if (told.value(key) != value) {
        told.insert(key, value);
        Diagnostics::debugLine(
            QStringLiteral("ServiceAddresses"),
            QStringLiteral("%1 refused: plain http only reaches a loopback address; the built-in "
                           "address is used")
                .arg(key));
    }
    return {};
}

QString fromEnvOr(const char *name, const char *builtIn)
{
    const QString value = acceptedOverride(name);
    return withoutTrailingSlash(value.isEmpty() ? QString::fromUtf8(builtIn) : value);
}

} // namespace

namespace ServiceAddresses {

QString apiHost()
{
    return fromEnvOr("ZOLN_API_HOST", ZOLN_API_HOST_DEFAULT);
}

QString apiBase()
{
    const QString base = acceptedOverride("ZOLN_API_BASE");
    return base.isEmpty() ? apiHost() + QStringLiteral("/api/v1") : base;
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
    url.setScheme(url.scheme() == QLatin1String("http") ? QStringLiteral("ws")
                                                        : QStringLiteral("wss"));
    return url.toString();
}

QString installerPublisher()
{
    return QString::fromUtf8(ZOLN_INSTALLER_PUBLISHER).trimmed();
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool overrideAllowed(const QUrl &address)
{
    const QString scheme = address.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(address.host());
}

} // namespace ServiceAddresses
