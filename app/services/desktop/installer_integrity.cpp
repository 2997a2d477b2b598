#include "services/desktop/installer_integrity.h"

#include <QCryptographicHash>
#include <QFile>

#ifdef Q_OS_WIN
#include "services/desktop/installer_signature_win.h"
#endif

namespace InstallerIntegrity {

QString sha256Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

QString verify(const QString &path, const QString &sha256Hex)
{
    const QString expected = sha256Hex.trimmed().toLower();
#ifdef Q_OS_WIN
    if (!hasValidSignature(path.toStdWString()))
        return QStringLiteral("download_unsigned");
    if (expected.isEmpty())
        return {};
#else
    if (expected.isEmpty())
        return QStringLiteral("download_no_digest");
#endif
    if (sha256Of(path) != expected)
        return QStringLiteral("download_bad_digest");
    return {};
}

} // namespace InstallerIntegrity
