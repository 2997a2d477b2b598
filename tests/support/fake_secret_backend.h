// A secret backend for tests: reversible, never clear text, and it can refuse like a machine
// without a keyring.
#pragma once

#include "services/account/secret_store.h"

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
