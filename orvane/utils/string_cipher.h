#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace ov {

// A text that is not a cipher text of the key: bad base64, a length that is not a positive
// multiple of the block, or bad padding.
class StringCipherError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The service's string cipher: AES in ECB mode with PKCS7 padding, as standard base64 with "="
// padding. The AES variant follows the key's length (16, 24 or 32 bytes). It hides texts on the
// wire from casual reading only: every client holds the key, and ECB shows equal blocks.
class StringCipher {
public:
    // Loads the cipher library and its ciphers; the first use does it otherwise. Any thread.
    static void prepare();

    static QString encrypt(const QString &plain, const QByteArray &key);
    // encrypt()'s cipher text appended to `out` as its ASCII bytes: for texts of megabytes.
    static void appendEncrypted(QByteArray &out, const QString &plain, const QByteArray &key);
    // Malformed UTF-8 in the result becomes U+FFFD. Throws StringCipherError.
    static QString decrypt(const QString &cipherText, const QByteArray &key);
    // decrypt() of a cipher text held as its ASCII bytes: no copy of a text of megabytes.
    static QString decrypt(QByteArrayView cipherText, const QByteArray &key);

    // The key text enciphered in `wrappedKey` under `wrappingKey`, as its UTF-8 bytes.
    // Throws StringCipherError.
    static QByteArray unwrapKey(const QByteArray &wrappingKey, const QString &wrappedKey);

    // Overwrites a buffer that held key material.
    static void wipe(QByteArray &bytes);
};

}  // namespace ov
