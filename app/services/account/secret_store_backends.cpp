#include "services/account/secret_store_backends.h"

#include "services/desktop/diagnostics.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QtEndian>

#ifdef Q_OS_WIN
#include <dpapi.h>
#include <windows.h>
#pragma comment(lib, "crypt32")
#else
#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>
#endif

#include <chrono>

namespace {

constexpr int kNonceSize = 16;
constexpr int kTagSize = 32;

QByteArray hmac(const QByteArray &key, const QByteArray &message)
{
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return bytes;
}

QByteArray keyStream(const QByteArray &key, const QByteArray &nonce, int size)
{
    QByteArray stream;
    for (quint32 counter = 0; stream.size() < size; ++counter) {
        char block[4];
        qToBigEndian(counter, block);
        stream += hmac(key, nonce + QByteArray(block, 4));
    }
    stream.truncate(size);
    return stream;
}

QByteArray xorWith(QByteArray data, const QByteArray &stream)
{
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(data[i] ^ stream[i]);
    return data;
}

bool equalInConstantTime(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace

namespace SealedBox {

QByteArray seal(const QByteArray &key, const QByteArray &plain, const QByteArray &nonce)
{
    const QByteArray cipher = xorWith(plain, keyStream(hmac(key, "enc"), nonce, plain.size()));
    return nonce + cipher + hmac(hmac(key, "mac"), nonce + cipher);
}

std::optional<QByteArray> open(const QByteArray &key, const QByteArray &sealed)
{
    if (sealed.size() < kNonceSize + kTagSize)
        return std::nullopt;
    const QByteArray nonce = sealed.left(kNonceSize);
    const QByteArray cipher = sealed.mid(kNonceSize, sealed.size() - kNonceSize - kTagSize);
    const QByteArray tag = sealed.right(kTagSize);
    if (!equalInConstantTime(tag, hmac(hmac(key, "mac"), nonce + cipher)))
        return std::nullopt;
    return xorWith(cipher, keyStream(hmac(key, "enc"), nonce, cipher.size()));
}

} // namespace SealedBox

#ifdef Q_OS_WIN

QCoro::Task<bool> DpapiSecretBackend::open()
{
    co_return true;
}

std::optional<QByteArray> DpapiSecretBackend::seal(const QByteArray &plain)
{
    DATA_BLOB in{DWORD(plain.size()), reinterpret_cast<BYTE *>(const_cast<char *>(plain.data()))};
    DATA_BLOB out{};
    if (!CryptProtectData(&in, L"ZOLN", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    QByteArray sealed(reinterpret_cast<const char *>(out.pbData), int(out.cbData));
    LocalFree(out.pbData);
    return sealed;
}

std::optional<QByteArray> DpapiSecretBackend::unseal(const QByteArray &sealed)
{
    DATA_BLOB in{DWORD(sealed.size()), reinterpret_cast<BYTE *>(const_cast<char *>(sealed.data()))};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out))
        return std::nullopt;
    QByteArray plain(reinterpret_cast<const char *>(out.pbData), int(out.cbData));
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return plain;
}

#else

namespace {
const QString kKeyringService = QStringLiteral("ZOLN");
const QString kKeyringKey = QStringLiteral("login-store-key");
constexpr auto kKeyringWait = std::chrono::seconds(5);
constexpr int kKeySize = 32;

void logKeyring(const QString &what, const QKeychain::Job &job)
{
    Diagnostics::debugLine(QStringLiteral("SecretStore"),
                           QStringLiteral("keyring %1: %2").arg(what, job.errorString()));
}
} // namespace

QCoro::Task<bool> KeyringSecretBackend::open()
{
    auto *read = new QKeychain::ReadPasswordJob(kKeyringService);
    read->setKey(kKeyringKey);
    read->setInsecureFallback(false);
    read->start(); // deletes itself after finished
    const auto readDone = co_await qCoro(read, &QKeychain::Job::finished, kKeyringWait);
    if (!readDone)
        co_return false;
    if (read->error() == QKeychain::NoError && read->binaryData().size() == kKeySize) {
        _key = read->binaryData();
        co_return true;
    }
    if (read->error() != QKeychain::EntryNotFound) {
        logKeyring(QStringLiteral("read failed"), *read);
        co_return false;
    }

    const QByteArray key = randomBytes(kKeySize);
    auto *write = new QKeychain::WritePasswordJob(kKeyringService);
    write->setKey(kKeyringKey);
    write->setInsecureFallback(false);
    write->setBinaryData(key);
    write->start();
    const auto writeDone = co_await qCoro(write, &QKeychain::Job::finished, kKeyringWait);
    if (!writeDone)
        co_return false;
    if (write->error() != QKeychain::NoError) {
        logKeyring(QStringLiteral("write failed"), *write);
        co_return false;
    }
    _key = key;
    co_return true;
}

std::optional<QByteArray> KeyringSecretBackend::seal(const QByteArray &plain)
{
    if (_key.isEmpty())
        return std::nullopt;
    return SealedBox::seal(_key, plain, randomBytes(kNonceSize));
}

std::optional<QByteArray> KeyringSecretBackend::unseal(const QByteArray &sealed)
{
    if (_key.isEmpty())
        return std::nullopt;
    return SealedBox::open(_key, sealed);
}

#endif
