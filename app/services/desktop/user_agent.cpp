/*
 * Builds the client's User-Agent text and keeps it in a function-local static, so the system is
 * queried on the first call to value() and later calls return the same text. On Windows,
 * _systemPart reads two registry values through _reg and lets _winDisplay merge them, with the
 * kernel version as the fallback. Elsewhere the system's own product name is used. format puts the
 * version and that description into the final shape.
 */
#include "services/desktop/user_agent.h"

#include <QRegularExpression>
#include <QSysInfo>

#ifdef Q_OS_WIN
#include "services/desktop/win32/registry.h"
#endif

#ifndef ZOLN_APP_VERSION
#define ZOLN_APP_VERSION "0.19.76"
#endif

QString ZolnUserAgent::value()
{
    static const QString text = format(appVersion(), _systemPart());
    return text;
}

QString ZolnUserAgent::appVersion()
{
    return QStringLiteral(ZOLN_APP_VERSION);
}

QString ZolnUserAgent::format(const QString &version, const QString &system)
{
    // Both arguments go in with one arg() call, so a "%1" or "%2" inside the version would not be
    // replaced in turn.
    return QStringLiteral("PIMO-ZOLN/%1 (%2)").arg(version, system);
}

QString ZolnUserAgent::_winDisplay(const QString &productName, const QString &displayVersion,
                                   const QString &platformDescription)
{
    // The prefix is cut because _systemPart puts "Windows " in front again: "Windows 10 Pro" with
    // "22H2" gives "10 Pro 22H2".
    static const QRegularExpression leadingWindows(QStringLiteral("^Windows\\s+"));
    QString product = productName;
    product.remove(leadingWindows);
    QStringList parts;
    if (!product.isEmpty())
        parts << product;
    if (!displayVersion.isEmpty())
        parts << displayVersion;
    if (!parts.isEmpty())
        return parts.join(QLatin1Char(' '));
    // Reached when both registry values are empty. "Windows 10.0.19045" becomes "10 0": a space
    // replaces the dot and the build number is dropped.
    static const QRegularExpression version(QStringLiteral("Windows (\\d+)\\.(\\d+)"));
    const auto match = version.match(platformDescription);
    if (match.hasMatch())
        return match.captured(1) + QLatin1Char(' ') + match.captured(2);
    return platformDescription;
}

QString ZolnUserAgent::_parseRegOutput(const QString &output, const QString &name)
{
    // Columns are at least two blanks apart, so single spaces inside a value survive: "REG_SZ
    // Windows 10 Pro" splits into two fields, and the last one is the value.
    static const QRegularExpression separators(QStringLiteral("\\s{2,}|="));
    const QStringList lines = output.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (!line.trimmed().startsWith(name))
            continue;
        const QString rest = line.mid(line.indexOf(name) + name.size()).trimmed();
        const QStringList fields = rest.split(separators);
        return fields.isEmpty() ? QString() : fields.last().trimmed();
    }
    return {};
}

#ifdef Q_OS_WIN

QString ZolnUserAgent::_reg(const QString &name)
{
    const std::optional<std::wstring> value =
        Win32Registry::text(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                            name.toStdWString());
    return value ? QString::fromStdWString(*value).trimmed() : QString();
}

QString ZolnUserAgent::_systemPart()
{
    const QString platform = QStringLiteral("Windows ") + QSysInfo::kernelVersion();
    return QStringLiteral("Windows ") + _winDisplay(_reg(QStringLiteral("ProductName")),
                                                    _reg(QStringLiteral("DisplayVersion")),
                                                    platform);
}

#else

// Away from Windows there is no registry: the system names itself, so that the service never
// counts such a client as a Windows one.
QString ZolnUserAgent::_reg(const QString &)
{
    return {};
}

QString ZolnUserAgent::_systemPart()
{
    QString pretty = QSysInfo::prettyProductName();
    // format sets the description in parentheses of its own, so those in the name are taken out.
    pretty.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
    return pretty.isEmpty() ? QSysInfo::productType() : pretty;
}

#endif
