// Keeps secrets of the current user (the remembered password and the login tokens) on this
// machine: turns a secret into the protected form that the login store writes, and back. A secret
// that cannot be protected is not kept at all, never written in clear; the user then signs in
// again.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// Where the protection comes from: the system's per-user facility, or a fake in tests.
class SecretBackend {
public:
    virtual ~SecretBackend() = default;

    // Written into every protected value, so that a value of another backend is never misread.
    virtual QString scheme() const = 0;

    // Makes the backend ready; answers whether secrets can be kept. Called once, before the
    // first seal or unseal; it must end within a few seconds even when nothing answers.
    virtual QCoro::Task<bool> open() = 0;

    virtual std::optional<QByteArray> seal(const QByteArray &plain) = 0;
    virtual std::optional<QByteArray> unseal(const QByteArray &sealed) = 0;

    // An earlier form this backend still opens, so that its values are sealed anew; "" for none.
    virtual QString earlierScheme() const { return {}; }
    virtual std::optional<QByteArray> unsealEarlier(const QByteArray &) { return std::nullopt; }
};

// Keeps nothing: the answer where no keyring exists.
class NoSecretBackend : public SecretBackend {
public:
    QString scheme() const override { return QStringLiteral("none"); }
    QCoro::Task<bool> open() override;
    std::optional<QByteArray> seal(const QByteArray &) override { return std::nullopt; }
    std::optional<QByteArray> unseal(const QByteArray &) override { return std::nullopt; }
};

class SecretStore : public QObject {
    Q_OBJECT
public:
    // The store of the process, on the system backend (DPAPI on Windows, the keyring elsewhere).
    static SecretStore &instance();
    static std::unique_ptr<SecretBackend> systemBackend();

    explicit SecretStore(std::unique_ptr<SecretBackend> backend, QObject *parent = nullptr);

    // Replaces the backend and forgets whether it was open (tests).
    void setBackend(std::unique_ptr<SecretBackend> backend);

    // Opens the backend once; later calls answer at once. Answers whether secrets are kept.
    QCoro::Task<bool> open();
    bool isKept() const { return _kept.value_or(false); }
    // The backend has answered whether secrets are kept (opened() has been sent).
    bool hasAnswered() const { return _kept.has_value(); }

    // The protected form of `secret`; none when it cannot be kept (also before open()).
    std::optional<QString> protect(const QString &secret);

    struct Revealed {
        std::optional<QString> secret; // none: the value could not be turned back
        bool outdated = false; // kept in clear or in the backend's earlier form: save it again
    };
    // Turns a stored value back. A value without the protection mark is an older plain one.
    Revealed reveal(const QString &stored);

    static bool isProtected(const QString &stored);

signals:
    void opened(bool kept);

private:
    std::unique_ptr<SecretBackend> _backend;
    std::optional<bool> _kept;
    bool _opening = false;
};
