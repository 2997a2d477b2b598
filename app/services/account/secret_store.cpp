/*
 * Wraps secrets into marked text and back through a replaceable backend. open() has to finish
 * first, since protect() and reveal() of a marked value give nothing until _kept is true. The mark
 * and the backend's scheme in front of the data decide how reveal() reads a value, and its
 * outdated flag tells the caller to protect the secret again.
 */
#include "services/account/secret_store.h"

#include "base/diagnostics.h"
#include "services/account/secret_store_backends.h"
#include "services/desktop/signal_deadline.h"

#include <QPointer>

#include <chrono>

namespace {
// Stored values begin with this text; with another mark they would pass for plain ones and be
// returned as they are.
const QString kMark = QStringLiteral("zoln-secret:v1:");
} // namespace

QCoro::Task<bool> NoSecretBackend::open()
{
    co_return false;
}

SecretStore &SecretStore::instance()
{
    static SecretStore store(systemBackend());
    return store;
}

std::unique_ptr<SecretBackend> SecretStore::systemBackend()
{
#ifdef Q_OS_WIN
    return std::make_unique<DpapiSecretBackend>();
#else
    return std::make_unique<KeyringSecretBackend>();
#endif
}

SecretStore::SecretStore(std::unique_ptr<SecretBackend> backend, QObject *parent)
    : QObject(parent), _backend(std::move(backend))
{
    if (!_backend)
        _backend = std::make_unique<NoSecretBackend>();
}

void SecretStore::setBackend(std::unique_ptr<SecretBackend> backend)
{
    _backend = backend ? std::move(backend) : std::make_unique<NoSecretBackend>();
    _kept.reset();
    _opening = false;
}

QCoro::Task<bool> SecretStore::open()
{
    using namespace std::chrono_literals;
    if (_kept)
        co_return *_kept;
    QPointer<SecretStore> self(this);
    // The default keyring backend may spend 5 s on reading and 5 s on writing the key, which fits
    // within the 15 s.
    if (_opening) {
        // A second caller waits for the first: two openings could create two different keys.
        co_await SignalDeadline::wait(this, &SecretStore::opened, 15s);
        co_return self && self->isKept();
    }
    _opening = true;
    SecretBackend *backend = _backend.get();
    const bool kept = co_await backend->open();
    if (!self || backend != _backend.get()) // replaced meanwhile (tests)
        co_return false;
    _opening = false;
    // Set before opened() is emitted, because waiting callers read isKept() when they resume.
    _kept = kept;
    if (!kept)
        Diagnostics::debugLine(QStringLiteral("SecretStore"),
                               QStringLiteral("no protected storage: secrets are not kept"));
    emit opened(kept);
    co_return kept;
}

std::optional<QString> SecretStore::protect(const QString &secret)
{
    if (!isKept())
        return std::nullopt;
    const std::optional<QByteArray> sealed = _backend->seal(secret.toUtf8());
    if (!sealed)
        return std::nullopt;
    // With the secretbox backend the text reads "zoln-secret:v1:secretbox:" followed by the Base64
    // of the sealed bytes.
    return kMark + _backend->scheme() + QLatin1Char(':') + QString::fromLatin1(sealed->toBase64());
}

SecretStore::Revealed SecretStore::reveal(const QString &stored)
{
    if (!isProtected(stored))
        return {stored, true};
    if (!isKept())
        return {};
    const QString body = stored.mid(kMark.size());
    const QString earlier = _backend->earlierScheme();
    // Tries the current scheme, then the earlier one if the backend has one. The colon is part of
    // the comparison, so a scheme that is merely the beginning of another does not match. Once a
    // scheme matches, a decoding or unsealing failure ends the search without a secret.
    for (const bool current : {true, false}) {
        const QString scheme = (current ? _backend->scheme() : earlier) + QLatin1Char(':');
        if ((!current && earlier.isEmpty()) || !body.startsWith(scheme))
            continue;
        const auto decoded = QByteArray::fromBase64Encoding(
            body.mid(scheme.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return {};
        const std::optional<QByteArray> plain =
            current ? _backend->unseal(*decoded) : _backend->unsealEarlier(*decoded);
        if (!plain)
            return {};
        return {QString::fromUtf8(*plain), !current};
    }
    return {};
}

bool SecretStore::isProtected(const QString &stored)
{
    return stored.startsWith(kMark);
}
