#include "string_cipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <climits>
#include <memory>

namespace ov {

namespace {

constexpr int kBlock = 16;

// Fetched once: a cipher named at each use is looked up again each time, and the first look-up
// loads the library's configuration and providers.
struct Ciphers {
    Ciphers() {
        OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
        aes128 = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
        aes192 = EVP_CIPHER_fetch(nullptr, "AES-192-ECB", nullptr);
        aes256 = EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr);
    }
    EVP_CIPHER *aes128;
    EVP_CIPHER *aes192;
    EVP_CIPHER *aes256;
};

const Ciphers &ciphers() {
    static const Ciphers fetched;  // kept for the life of the process
    return fetched;
}

const EVP_CIPHER *aesEcbFor(qsizetype keyLength) {
    switch (keyLength) {
    case 16: return ciphers().aes128;
    case 24: return ciphers().aes192;
    case 32: return ciphers().aes256;
    default: return nullptr;
    }
}

QByteArray aesEcb(bool encrypt, const QByteArray &key, const QByteArray &input) {
    const EVP_CIPHER *cipher = aesEcbFor(key.size());
    if (!cipher) throw StringCipherError("the cipher key must be 16, 24 or 32 bytes");
    if (input.size() > INT_MAX - kBlock) throw StringCipherError("text too long");
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx) throw StringCipherError("no cipher context");
    QByteArray output(input.size() + kBlock, Qt::Uninitialized);
    int written = 0, last = 0;
    auto *out = reinterpret_cast<unsigned char *>(output.data());
    const bool ok =
        EVP_CipherInit_ex(ctx.get(), cipher, nullptr, reinterpret_cast<const unsigned char *>(key.constData()), nullptr,
                          encrypt ? 1 : 0) == 1
        && EVP_CipherUpdate(ctx.get(), out, &written, reinterpret_cast<const unsigned char *>(input.constData()),
                            int(input.size())) == 1
        && EVP_CipherFinal_ex(ctx.get(), out + written, &last) == 1;  // checks the padding when deciphering
    if (!ok) throw StringCipherError(encrypt ? "cannot encipher" : "bad padding");
    output.truncate(written + last);
    return output;
}

bool isBase64Letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Strict standard base64: only the alphabet, "=" padding required. OpenSSL's block decoder is
// three times as fast as Qt's on texts of megabytes, but reads "=" anywhere as a zero and skips
// white space at both ends: both are refused here first.
QByteArray fromBase64(QByteArrayView ascii) {
    const qsizetype size = ascii.size();
    if (size % 4 != 0 || size > INT_MAX) throw StringCipherError("not base64");
    if (size == 0) return {};
    const qsizetype firstPad = ascii.indexOf('=');
    const qsizetype pads = firstPad < 0 ? 0 : size - firstPad;
    if (pads > 2 || (pads == 2 && ascii.back() != '=') || !isBase64Letter(ascii.front()) ||
        (pads == 0 && !isBase64Letter(ascii.back())))
        throw StringCipherError("not base64");
    QByteArray decoded(size / 4 * 3, Qt::Uninitialized);
    const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char *>(decoded.data()),
                                        reinterpret_cast<const unsigned char *>(ascii.constData()), int(size));
    if (written != decoded.size()) throw StringCipherError("not base64");
    decoded.truncate(written - pads);
    return decoded;
}

QByteArray fromBase64(const QString &text) {
    for (const QChar c : text)
        if (c.unicode() > 0x7f) throw StringCipherError("not base64");  // toLatin1() would keep some
    const QByteArray ascii = text.toLatin1();
    return fromBase64(QByteArrayView(ascii));
}

template <typename Text>
QByteArray decipher(const Text &cipherText, const QByteArray &key) {
    const QByteArray data = fromBase64(cipherText);
    if (data.isEmpty() || data.size() % kBlock != 0)
        throw StringCipherError("cipher text is not a positive multiple of 16 bytes");
    return aesEcb(false, key, data);
}

}  // namespace

void StringCipher::prepare() { (void)ciphers(); }

QString StringCipher::encrypt(const QString &plain, const QByteArray &key) {
    return QString::fromLatin1(aesEcb(true, key, plain.toUtf8()).toBase64());
}

QString StringCipher::decrypt(const QString &cipherText, const QByteArray &key) {
    return QString::fromUtf8(decipher(cipherText, key));
}

QString StringCipher::decryptAscii(QByteArrayView cipherText, const QByteArray &key) {
    return QString::fromUtf8(decipher(cipherText, key));
}

QByteArray StringCipher::unwrapKey(const QByteArray &wrappingKey, const QString &wrappedKey) {
    QByteArray raw = decipher(wrappedKey, wrappingKey);
    // The key is a text: malformed UTF-8 becomes U+FFFD before it is used as bytes again.
    QString text = QString::fromUtf8(raw);
    wipe(raw);
    QByteArray key = text.toUtf8();
    OPENSSL_cleanse(text.data(), size_t(text.size()) * sizeof(QChar));
    return key;
}

void StringCipher::wipe(QByteArray &bytes) {
    if (bytes.isEmpty()) return;
    // data() on a shared buffer would wipe a fresh copy only: key buffers are never shared.
    OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

}  // namespace ov
