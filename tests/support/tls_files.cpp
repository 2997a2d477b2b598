/*
 * Runs the openssl tool to make a key and a self-signed certificate in a temporary folder, then
 * offers them as a parsed certificate and as command-line arguments.
 */
#include "tls_files.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

TlsFiles::TlsFiles()
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty() || !_dir.isValid())
        return;
    QProcess process;
    process.start(openssl,
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                   keyPath(), QStringLiteral("-out"), certPath(), QStringLiteral("-days"),
                   QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    // A process that did not start, or still runs after 30 seconds, also makes waitForFinished
    // answer false.
    _ok = process.waitForFinished(30000) && process.exitCode() == 0 && QFile::exists(certPath()) &&
          QFile::exists(keyPath());
}

QSslCertificate TlsFiles::certificate() const
{
    const auto certs = QSslCertificate::fromPath(certPath());
    // A missing or unreadable file gives a null certificate.
    return certs.isEmpty() ? QSslCertificate() : certs.first();
}

QStringList TlsFiles::doubleArguments() const
{
    return {QStringLiteral("--tls-cert"), certPath(), QStringLiteral("--tls-key"), keyPath()};
}
