/*
 * Decides whether a downloaded installer may be started, answering an empty string for yes and a
 * message key for no. On Windows verify checks the signature first and then any supplied digest;
 * elsewhere the digest is required and is the only check.
 */
#include "services/desktop/installer_integrity.h"

#include <QCryptographicHash>
#include <QFile>

#ifdef Q_OS_WIN
#include "base/service_addresses.h"
#include "services/desktop/win32/installer_signature.h"
#endif

namespace InstallerIntegrity {

// Feeds the hash from the open file, so the content is not loaded whole. An open or read failure
// gives an empty string.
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

QString signatureRefusal(const Signature &signature, bool digestSupplied,
                         const QString &expectedPublisher)
{
    if (!signature.valid)
        return QStringLiteral("download_unsigned");
    // With a digest the publisher is not compared, because verify then ties the file to that
    // digest.
    if (digestSupplied)
        return {};
    // Any valid signature would let anyone with a code-signing certificate run a program here.
    if (expectedPublisher.isEmpty() || signature.publisher != expectedPublisher)
        return QStringLiteral("download_wrong_publisher");
    return {};
}

QString verify(const QString &path, const QString &sha256Hex)
{
    // toHex() writes lower case, so " AB12 " must become "ab12" to compare equal.
    const QString expected = sha256Hex.trimmed().toLower();
#ifdef Q_OS_WIN
    const WindowsSignature found = windowsSignatureOf(path.toStdWString());
    const QString refusal =
        signatureRefusal({found.valid, QString::fromStdWString(found.publisher)},
                         !expected.isEmpty(), ServiceAddresses::installerPublisher());
    if (!refusal.isEmpty())
        return refusal;
    if (expected.isEmpty())
        return {};
#else
    if (expected.isEmpty())
        return QStringLiteral("download_no_digest");
#endif
    // `expected` is not empty here, so the empty result for an unreadable file counts as a
    // mismatch.
    if (sha256Of(path) != expected)
        return QStringLiteral("download_bad_digest");
    return {};
}

} // namespace InstallerIntegrity
