#include "string_cipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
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

// The cipher over `size` bytes at `in`, written to `out`: room for `size` and a block, which may
// start at `in` itself. The count written.
qsizetype aesEcbInto(bool encrypt, const QByteArray &key, const char *in, qsizetype size, char *out) {
    const EVP_CIPHER *cipher = aesEcbFor(key.size());
    if (!cipher) throw StringCipherError("the cipher key must be 16, 24 or 32 bytes");
    if (size > INT_MAX - kBlock) throw StringCipherError("text too long");
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx) throw StringCipherError("no cipher context");
    int written = 0, last = 0;
    auto *output = reinterpret_cast<unsigned char *>(out);
    const bool ok =
        EVP_CipherInit_ex(ctx.get(), cipher, nullptr, reinterpret_cast<const unsigned char *>(key.constData()), nullptr,
                          encrypt ? 1 : 0) == 1
        && EVP_CipherUpdate(ctx.get(), output, &written, reinterpret_cast<const unsigned char *>(in), int(size)) == 1
        && EVP_CipherFinal_ex(ctx.get(), output + written, &last) == 1;  // checks the padding when deciphering
    if (!ok) throw StringCipherError(encrypt ? "cannot encipher" : "bad padding");
    return written + last;
}

// Strict standard base64 (only the alphabet, "=" padding required) of `size` bytes at `in`
// decoded to `out`: room for three quarters of `size`, or `in` itself. Their count. Qt's decoder
// takes several times as long on texts of megabytes, and it wants a copy of them.
qsizetype decodeBase64Into(const char *in, qsizetype size, char *out) {
    static constexpr auto values = [] {
        std::array<qint8, 256> table{};
        table.fill(-1);
        const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = qint8(i);
        return table;
    }();
    if (size % 4 != 0) throw StringCipherError("not base64");
    if (size == 0) return 0;
    const qsizetype pads = in[size - 1] != '=' ? 0 : in[size - 2] != '=' ? 1 : 2;
    qsizetype written = 0;
    // Each quad is read before its three bytes are written: in place they go over the quad's own
    // place or before it.
    for (qsizetype at = 0; at < size; at += 4) {
        const bool lastQuad = at + 4 == size;
        const int a = values[static_cast<unsigned char>(in[at])], b = values[static_cast<unsigned char>(in[at + 1])];
        const int c = lastQuad && pads == 2 ? 0 : values[static_cast<unsigned char>(in[at + 2])];
        const int d = lastQuad && pads >= 1 ? 0 : values[static_cast<unsigned char>(in[at + 3])];
        if ((a | b | c | d) < 0) throw StringCipherError("not base64");
        const quint32 bits = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6 | quint32(d);
        out[written++] = char(bits >> 16);
        if (!lastQuad || pads < 2) out[written++] = char(bits >> 8);
        if (!lastQuad || pads < 1) out[written++] = char(bits);
    }
    return written;
}

// The cipher text's `size` ASCII bytes at `in` deciphered to `out`: room for three quarters of
// `size`, or `in` itself. The plain text's count.
qsizetype decipherInto(const char *in, qsizetype size, char *out, const QByteArray &key) {
    const qsizetype decoded = decodeBase64Into(in, size, out);
    if (decoded == 0 || decoded % kBlock != 0)
        throw StringCipherError("cipher text is not a positive multiple of 16 bytes");
    return aesEcbInto(false, key, out, decoded, out);
}

QByteArray decipher(QByteArrayView cipherText, const QByteArray &key) {
    QByteArray plain(cipherText.size() / 4 * 3, Qt::Uninitialized);
    plain.truncate(decipherInto(cipherText.data(), cipherText.size(), plain.data(), key));
    return plain;
}

// Deciphered in the one copy of its bytes.
QByteArray decipher(const QString &cipherText, const QByteArray &key) {
    for (const QChar c : cipherText)
        if (c.unicode() > 0x7f) throw StringCipherError("not base64");  // toLatin1() would keep some
    QByteArray data = cipherText.toLatin1();
    data.truncate(decipherInto(data.constData(), data.size(), data.data(), key));
    return data;
}

}  // namespace

void StringCipher::prepare() { (void)ciphers(); }

QString StringCipher::encrypt(const QString &plain, const QByteArray &key) {
    QByteArray cipherText;
    appendEncrypted(cipherText, plain, key);
    return QString::fromLatin1(cipherText);
}

void StringCipher::appendEncrypted(QByteArray &out, const QString &plain, const QByteArray &key) {
    // Enciphered in the plain text's own bytes, encoded straight into `out`.
    QByteArray data = plain.toUtf8();
    const qsizetype size = data.size();
    data.resize(size + kBlock);
    data.truncate(aesEcbInto(true, key, data.constData(), size, data.data()));
    const qsizetype at = out.size();
    out.resize(at + (data.size() + 2) / 3 * 4 + 1);  // the encoder ends with a NUL
    EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data() + at), reinterpret_cast<const unsigned char *>(data.constData()),
                    int(data.size()));
    out.chop(1);
}

QString StringCipher::decrypt(const QString &cipherText, const QByteArray &key) {
    return QString::fromUtf8(decipher(cipherText, key));
}

QString StringCipher::decrypt(QByteArrayView cipherText, const QByteArray &key) {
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
