/*
 * Implements the sealing backends: DPAPI on Windows, and a libsodium one whose key lives in the
 * system keyring. KeyringSecretBackend::open() reads or creates that key through keyring jobs with
 * a time limit and hands it to setKey(); from then on seal(), unseal() and unsealEarlier() work
 * from memory. Until setKey() has run they return nothing.
 */
#include "services/account/secret_store_backends.h"

#include "base/diagnostics.h"
#include "services/account/secret_box.h"
#include "services/desktop/signal_deadline.h"

#ifdef Q_OS_WIN
#include "services/desktop/win32/dpapi.h"
#endif
#include <qt6keychain/keychain.h>

#ifdef Q_OS_WIN

QCoro::Task<bool> DpapiSecretBackend::open()
{
    co_return true;
}

std::optional<QByteArray> DpapiSecretBackend::seal(const QByteArray &plain)
{
    const std::optional<std::string> sealed = Win32Dpapi::seal(plain.toStdString());
    if (!sealed)
        return std::nullopt;
    return QByteArray::fromStdString(*sealed);
}

std::optional<QByteArray> DpapiSecretBackend::unseal(const QByteArray &sealed)
{
    std::optional<std::string> plain = Win32Dpapi::unseal(sealed.toStdString());
    if (!plain)
        return std::nullopt;
    // Copied out first, because the next line overwrites the string with zeros.
    const QByteArray out = QByteArray::fromStdString(*plain);
    std::fill(plain->begin(), plain->end(), '\0');
    return out;
}

#endif

// ---- KeyedSecretBackend

void KeyedSecretBackend::setKey(const QByteArray &storedKey)
{
    // Both keys are kept: new values use the derived one, while the earlier form derives its keys
    // from the stored one. A stored key of the wrong size leaves _sealingKey empty, and seal()
    // then returns nothing.
    _storedKey = storedKey;
    _sealingKey = SecretBox::sealingKey(storedKey);
}

std::optional<QByteArray> KeyedSecretBackend::seal(const QByteArray &plain)
{
    if (_sealingKey.isEmpty())
        return std::nullopt;
    return SecretBox::seal(_sealingKey, plain);
}

std::optional<QByteArray> KeyedSecretBackend::unseal(const QByteArray &sealed)
{
    if (_sealingKey.isEmpty())
        return std::nullopt;
    return SecretBox::open(_sealingKey, sealed);
}

std::optional<QByteArray> KeyedSecretBackend::unsealEarlier(const QByteArray &sealed)
{
    if (_storedKey.isEmpty())
        return std::nullopt;
    return SecretBox::openEarlierForm(_storedKey, sealed);
}

// ---- KeyringSecretBackend

namespace {

// These two names locate the key in the keyring; under other names open() would find no entry and
// create a new key, which cannot open existing values.
const QString kKeyringService = QStringLiteral("ZOLN");
const QString kKeyringKey = QStringLiteral("login-store-key");

void logKeyring(const QString &what, const QKeychain::Job &job)
{
    Diagnostics::debugLine(QStringLiteral("SecretStore"),
                           QStringLiteral("keyring %1: %2").arg(what, job.errorString()));
}

// A job of ours: it never deletes itself, and it goes through deleteLater when its last owner
// lets go.
template <typename JobType> std::shared_ptr<JobType> makeJob()
{
    // deleteLater lets the last owner let go even inside a slot of the job's own finished signal.
    auto job = std::shared_ptr<JobType>(new JobType(kKeyringService),
                                        [](JobType *done) { done->deleteLater(); });
    // With auto-delete on, the job would also delete itself after finishing and leave the shared
    // pointer dangling.
    job->setAutoDelete(false);
    job->setKey(kKeyringKey);
    // Without this fallback a missing keyring gives an error instead of a key stored unencrypted.
    job->setInsecureFallback(false);
    return job;
}

// Runs a job and waits at most `limit` for it. A job still running then keeps itself until it
// has finished: pulling it away while the keyring works on it is not safe.
QCoro::Task<bool> finishedWithin(std::shared_ptr<QKeychain::Job> job,
                                 KeyringSecretBackend::JobStarter start,
                                 std::chrono::milliseconds limit)
{
    // The wait is set up before the job starts, so a starter that finishes the job at once is not
    // missed.
    auto finished = SignalDeadline::wait(job.get(), &QKeychain::Job::finished, limit);
    start(*job);
    if (co_await std::move(finished))
        co_return true;
    // The raw pointer is taken first because the lambda below moves `job` away; the connection
    // then owns the job until it finishes.
    QKeychain::Job *running = job.get();
    QObject::connect(running, &QKeychain::Job::finished, running,
                     [keep = std::move(job)]() mutable { keep.reset(); });
    co_return false;
}

} // namespace

KeyringSecretBackend::KeyringSecretBackend(JobStarter start, std::chrono::milliseconds wait)
    : _start(start ? std::move(start) : JobStarter([](QKeychain::Job &job) { job.start(); })),
      _wait(wait)
{
}

QCoro::Task<bool> KeyringSecretBackend::open()
{
    // The backend may be destroyed during either wait. The weak pointer shows that, and it has to
    // be checked after each co_await before setKey() touches a member.
    const std::weak_ptr<int> alive = _life;
    const JobStarter start = _start;
    const std::chrono::milliseconds wait = _wait;

    const auto read = makeJob<QKeychain::ReadPasswordJob>();
    if (!co_await finishedWithin(read, start, wait) || alive.expired())
        co_return false;
    if (read->error() == QKeychain::NoError && read->binaryData().size() == SecretBox::keySize) {
        setKey(read->binaryData());
        co_return true;
    }
    // Only a missing entry leads to a new key. Other errors, and an entry that is not 32 bytes
    // long, end here, so an existing entry is not overwritten.
    if (read->error() != QKeychain::EntryNotFound) {
        logKeyring(QStringLiteral("read failed"), *read);
        co_return false;
    }

    const QByteArray key = SecretBox::randomKey();
    const auto write = makeJob<QKeychain::WritePasswordJob>();
    write->setBinaryData(key);
    if (!co_await finishedWithin(write, start, wait) || alive.expired())
        co_return false;
    if (write->error() != QKeychain::NoError) {
        logKeyring(QStringLiteral("write failed"), *write);
        co_return false;
    }
    // Used only after the keyring has confirmed the write; otherwise values sealed now could not
    // be opened in the next run.
    setKey(key);
    co_return true;
}
