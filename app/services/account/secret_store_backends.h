// The system backends of SecretStore.
#pragma once

#include "services/account/secret_store.h"

#ifdef Q_OS_WIN

// DPAPI for the current user: only the same user on the same machine can unseal.
class DpapiSecretBackend : public SecretBackend {
public:
    QString scheme() const override { return QStringLiteral("dpapi"); }
    QCoro::Task<bool> open() override;
    std::optional<QByteArray> seal(const QByteArray &plain) override;
    std::optional<QByteArray> unseal(const QByteArray &sealed) override;
};

#else

// One random key of this application lives in the system keyring (QtKeychain); values are sealed
// with it here, so that a save never waits for the keyring. Without a keyring nothing is kept.
class KeyringSecretBackend : public SecretBackend {
public:
    QString scheme() const override { return QStringLiteral("keyring"); }
    QCoro::Task<bool> open() override;
    std::optional<QByteArray> seal(const QByteArray &plain) override;
    std::optional<QByteArray> unseal(const QByteArray &sealed) override;

private:
    QByteArray _key; // empty until open() found or created it
};

#endif

// Authenticated sealing with a 32-byte key: HMAC-SHA256 as the key stream in counter mode,
// then HMAC-SHA256 over nonce and cipher text. Layout: nonce(16) | cipher text | tag(32).
namespace SealedBox {
QByteArray seal(const QByteArray &key, const QByteArray &plain, const QByteArray &nonce);
std::optional<QByteArray> open(const QByteArray &key, const QByteArray &sealed);
} // namespace SealedBox
