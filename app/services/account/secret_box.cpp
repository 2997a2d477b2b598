/*
 * Seals and opens byte strings with libsodium, and still opens values of an older HMAC-based
 * layout. sealingKey() turns the stored key into the one meant for seal() and open(), whereas
 * openEarlierForm() takes the stored key itself and derives its own two keys from it. Failures
 * come back as an empty key or as no value, so callers have to test the result.
 */
#include "services/account/secret_box.h"

#include <QMessageAuthenticationCode>
#include <QtEndian>

#include <sodium.h>

namespace {

bool sodiumReady()
{
    // The static runs sodium_init() once per process; it returns 1 when the library was already
    // initialised, hence the test for >= 0.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

const unsigned char *bytesOf(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

unsigned char *bytesOf(QByteArray &data)
{
    return reinterpret_cast<unsigned char *>(data.data());
}

// ---- The earlier form, read for the move to secretbox only

constexpr int kEarlierNonceSize = 16;
constexpr int kEarlierTagSize = 32;

QByteArray hmac(const QByteArray &key, const QByteArray &message)
{
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

// Joins HMAC blocks of nonce plus a big-endian counter until `size` bytes are covered: 40 bytes
// take counters 0 and 1, giving 64 bytes, cut to 40. A size of 0 gives an empty stream.
QByteArray earlierKeyStream(const QByteArray &key, const QByteArray &nonce, qsizetype size)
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

} // namespace

namespace SecretBox {

static_assert(keySize == crypto_secretbox_KEYBYTES && keySize == crypto_kdf_KEYBYTES);

QByteArray randomKey()
{
    QByteArray key(keySize, Qt::Uninitialized);
    if (!sodiumReady())
        return {};
    crypto_secretbox_keygen(bytesOf(key));
    return key;
}

QByteArray sealingKey(const QByteArray &storedKey)
{
    if (storedKey.size() != keySize || !sodiumReady())
        return {};
    QByteArray key(keySize, Qt::Uninitialized);
    // The subkey number 1 and the 8-byte context are part of the derivation: changing either gives
    // another key, and values sealed before could no longer be opened.
    if (crypto_kdf_derive_from_key(bytesOf(key), keySize, 1, "ZOLNSBOX", bytesOf(storedKey)) != 0)
        return {};
    return key;
}

std::optional<QByteArray> seal(const QByteArray &key, const QByteArray &plain)
{
    if (key.size() != keySize || !sodiumReady())
        return std::nullopt;
    // 10 plain bytes give 24 + 16 + 10 = 50; crypto_secretbox_easy writes the tag and the cipher
    // text together behind the nonce.
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(),
                      Qt::Uninitialized);
    unsigned char *nonce = bytesOf(sealed);
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    if (crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, bytesOf(plain),
                              quint64(plain.size()), nonce, bytesOf(key)) != 0)
        return std::nullopt;
    return sealed;
}

std::optional<QByteArray> open(const QByteArray &key, const QByteArray &sealed)
{
    constexpr qsizetype head = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Exactly 40 bytes is valid and opens to an empty value; anything shorter would make the plain
    // size below negative.
    if (key.size() != keySize || sealed.size() < head || !sodiumReady())
        return std::nullopt;
    QByteArray plain(sealed.size() - head, Qt::Uninitialized);
    const unsigned char *nonce = bytesOf(sealed);
    if (crypto_secretbox_open_easy(bytesOf(plain), nonce + crypto_secretbox_NONCEBYTES,
                                   quint64(sealed.size() - crypto_secretbox_NONCEBYTES), nonce,
                                   bytesOf(key)) != 0)
        return std::nullopt;
    return plain;
}

std::optional<QByteArray> openEarlierForm(const QByteArray &storedKey, const QByteArray &sealed)
{
    if (storedKey.size() != keySize || sealed.size() < kEarlierNonceSize + kEarlierTagSize)
        return std::nullopt;
    // The layout here is nonce (16) | cipher text | tag (32), so a 58-byte value holds 10 bytes of
    // cipher text.
    const QByteArray nonce = sealed.left(kEarlierNonceSize);
    const QByteArray cipher =
        sealed.mid(kEarlierNonceSize, sealed.size() - kEarlierNonceSize - kEarlierTagSize);
    const QByteArray tag = sealed.right(kEarlierTagSize);
    const QByteArray expected = hmac(hmac(storedKey, "mac"), nonce + cipher);
    // The tag covers nonce and cipher text and is compared in constant time before anything is
    // decrypted.
    if (!sodiumReady() ||
        sodium_memcmp(tag.constData(), expected.constData(), kEarlierTagSize) != 0)
        return std::nullopt;
    QByteArray plain = cipher;
    const QByteArray stream = earlierKeyStream(hmac(storedKey, "enc"), nonce, cipher.size());
    for (qsizetype i = 0; i < plain.size(); ++i)
        plain[i] = char(plain[i] ^ stream[i]);
    return plain;
}

} // namespace SecretBox
