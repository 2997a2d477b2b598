// The system backends of SecretStore.
#pragma once

#include "services/account/secret_store.h"

#include <chrono>
#include <functional>
#include <memory>

#ifdef Q_OS_WIN

// DPAPI for the current user: only the same user on the same machine can unseal.
class DpapiSecretBackend : public SecretBackend {
public:
    QString scheme() const override { return QStringLiteral("dpapi"); }
    QCoro::Task<bool> open() override;
    std::optional<QByteArray> seal(const QByteArray &plain) override;
    std::optional<QByteArray> unseal(const QByteArray &sealed) override;
};

#endif

// Seals with libsodium's secretbox under a key kept elsewhere (set by open()). Values sealed in
// the earlier form under the same key are still opened, so that they can be sealed anew.
class KeyedSecretBackend : public SecretBackend {
public:
    QString scheme() const override { return QStringLiteral("secretbox"); }
    QString earlierScheme() const override { return QStringLiteral("keyring"); }
    std::optional<QByteArray> seal(const QByteArray &plain) override;
    std::optional<QByteArray> unseal(const QByteArray &sealed) override;
    std::optional<QByteArray> unsealEarlier(const QByteArray &sealed) override;

protected:
    // The key as it is kept; secrets cannot be kept until it is set.
    void setKey(const QByteArray &storedKey);

private:
    QByteArray _storedKey;
    QByteArray _sealingKey;
};

namespace QKeychain {
class Job;
}

// One random key of this application lives in the system keyring (QtKeychain); values are sealed
// with it here, so that a save never waits for the keyring. Without a keyring nothing is kept.
class KeyringSecretBackend : public KeyedSecretBackend {
public:
    // Starts a keyring job; tests answer jobs themselves, late or never.
    using JobStarter = std::function<void(QKeychain::Job &job)>;

    explicit KeyringSecretBackend(JobStarter start = {},
                                  std::chrono::milliseconds wait = std::chrono::seconds(5));

    // Reads the key, or makes one and writes it when the keyring has none. Each keyring job
    // may take `wait`; a job that answers later is freed once it has finished.
    QCoro::Task<bool> open() override;

private:
    JobStarter _start;
    std::chrono::milliseconds _wait;
    std::shared_ptr<int> _life = std::make_shared<int>(0); // tells a waiting open() we are gone
};
