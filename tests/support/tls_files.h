// A throw-away self-signed certificate for 127.0.0.1, made with openssl for one test, so that a
// test can serve HTTPS from the service double.
#pragma once

#include <QSslCertificate>
#include <QStringList>
#include <QTemporaryDir>

class TlsFiles {
public:
    TlsFiles();

    // False when openssl is not available or failed.
    bool ok() const { return _ok; }
    QString certPath() const { return _dir.filePath(QStringLiteral("cert.pem")); }
    QString keyPath() const { return _dir.filePath(QStringLiteral("key.pem")); }
    QSslCertificate certificate() const;
    // The double's arguments that make it serve HTTPS with this certificate.
    QStringList doubleArguments() const;

private:
    QTemporaryDir _dir;
    bool _ok = false;
};
