/*
 * Turns text into base64 AES blocks and back through one OpenSSL routine that serves both
 * directions. The key's length alone selects the cipher, and an unsuitable length shows up as an
 * empty result, not as an exception.
 */
#include "standin_cipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>

namespace ov::standins {

namespace {

const EVP_CIPHER *cipherFor(qsizetype keyLength) {
    switch (keyLength) {
    case 16: return EVP_aes_128_ecb();
    case 24: return EVP_aes_192_ecb();
    case 32: return EVP_aes_256_ecb();
    default: return nullptr;
    }
}

struct CtxFree {
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};

std::optional<QByteArray> run(const QByteArray &key, const QByteArray &input, bool encrypt) {
    const EVP_CIPHER *cipher = cipherFor(key.size());
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!cipher || !ctx) return std::nullopt;
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, k, nullptr, encrypt ? 1 : 0) != 1) return std::nullopt;
    // Padding can add a full block: 16 bytes of input encrypt to 32.
    QByteArray out(input.size() + EVP_CIPHER_block_size(cipher), Qt::Uninitialized);
    int written = 0;
    int tail = 0;
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    const bool ok =
        EVP_CipherUpdate(ctx.get(), o, &written, reinterpret_cast<const unsigned char *>(input.constData()),
                         int(input.size())) == 1 &&
        EVP_CipherFinal_ex(ctx.get(), o + written, &tail) == 1;
    // A wrong key or bad padding usually shows only in the final step, when `out` already holds
    // decrypted bytes, so they are wiped before the buffer is freed.
    if (!ok) {
        OPENSSL_cleanse(out.data(), size_t(out.size()));
        return std::nullopt;
    }
    out.truncate(written + tail);
    return out;
}

}  // namespace

StandinCipher::StandinCipher(QByteArray key) : key_(std::move(key)) {}

bool StandinCipher::isValid() const { return cipherFor(key_.size()) != nullptr; }

// Even empty text gives one padded block, 24 base64 characters, so an empty result means failure.
QString StandinCipher::encipher(const QString &text) const {
    const auto out = run(key_, text.toUtf8(), true);
    return out ? QString::fromLatin1(out->toBase64()) : QString();
}

std::optional<QString> StandinCipher::decipher(const QString &text) const {
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.size() % 16 != 0) return std::nullopt;
    const auto plain = run(key_, decoded.decoded, false);
    if (!plain) return std::nullopt;
    return QString::fromUtf8(*plain);
}

// The unwrapped text itself is the key, taken as UTF-8 bytes. If unwrapping fails the key is
// empty, and a cipher built from it reports isValid() as false.
QByteArray StandinCipher::defaultKey() {
    const auto key = StandinCipher(QByteArrayLiteral(OV_CIPHER_WRAPPING_KEY)).decipher(QStringLiteral(OV_CIPHER_WRAPPED_KEY));
    return key ? key->toUtf8() : QByteArray();
}

}  // namespace ov::standins
