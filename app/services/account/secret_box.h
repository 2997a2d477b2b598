// Authenticated sealing of small secrets under one 32-byte key, with libsodium's secretbox
// (XSalsa20-Poly1305). Layout of a sealed value: nonce (24 bytes) | tag (16) | cipher text.
#pragma once

#include <QByteArray>

#include <optional>

namespace SecretBox {

constexpr int keySize = 32;

// A new random key (from libsodium's generator).
QByteArray randomKey();

// The key that seals, derived from the key the keyring keeps so that this one purpose has a
// key of its own; empty when `storedKey` is not keySize bytes.
QByteArray sealingKey(const QByteArray &storedKey);

// A fresh random nonce for every value; none when the key is not keySize bytes.
std::optional<QByteArray> seal(const QByteArray &key, const QByteArray &plain);
// None when the value is damaged, cut short or sealed under another key.
std::optional<QByteArray> open(const QByteArray &key, const QByteArray &sealed);

// Opens a value of the earlier form (an HMAC-SHA256 key stream and tag under the stored key),
// only so that it can be sealed anew: nothing is sealed that way any more.
std::optional<QByteArray> openEarlierForm(const QByteArray &storedKey, const QByteArray &sealed);

} // namespace SecretBox
