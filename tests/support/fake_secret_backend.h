// A secret backend for tests: reversible, never clear text, and it can refuse like a machine
// without a keyring.
#pragma once

#include "services/account/secret_store.h"
#include "services/account/secret_store_backends.h"

class FakeSecretBackend : public SecretBackend {
public:
    explicit FakeSecretBackend(bool available = true, QString scheme = QStringLiteral("fake"))
        : _available(available), _scheme(std::move(scheme))
    {
    }
    QString scheme() const override { return _scheme; }
    QCoro::Task<bool> open() override { co_return _available; }
    std::optional<QByteArray> seal(const QByteArray &plain) override { return "F1" + mask(plain); }
    std::optional<QByteArray> unseal(const QByteArray &sealed) override
    {
        if (!sealed.startsWith("F1"))
            return std::nullopt;
        return mask(sealed.mid(2));
    }

private:
    static QByteArray mask(QByteArray bytes)
    {
        for (char &c : bytes)
            c = char(c ^ 0x5A);
        return bytes;
    }
    bool _available;
    QString _scheme;
};

// The keyring's backend with a key fixed by the test instead of one read from the keyring.
class FixedKeySecretBackend : public KeyedSecretBackend {
public:
    explicit FixedKeySecretBackend(QByteArray key = QByteArray(32, 'k')) : _fixed(std::move(key)) {}
    QCoro::Task<bool> open() override
    {
        setKey(_fixed);
        co_return true;
    }

private:
    QByteArray _fixed;
};

// "token-abc" sealed in the keyring backend's earlier form under the key of 32 'k' bytes, as an
// older auth.json or sessions.json holds it.
inline QString earlierFormSample()
{
    return QStringLiteral(
        "zoln-secret:v1:keyring:"
        "bm5ubm5ubm5ubm5ubm5ubmZYcavXilT5sEcRxUcTncHvORGX3FaaCeW3juV0DbiLpU7Vg5Dzo6PC");
}
