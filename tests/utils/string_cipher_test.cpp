#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <openssl/evp.h>

#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/string_cipher.h"

using namespace ov;

namespace {

// The build's key settings (tests/utils/CMakeLists.txt passes the same values as the App's).
const QByteArray kWrappingKey = OV_CIPHER_WRAPPING_KEY;
const QString kWrappedKey = QStringLiteral(OV_CIPHER_WRAPPED_KEY);
// The defaults of orvane/utils/build.cmake and the key they wrap.
const QByteArray kDefaultWrappingKey = "Wq8nZ3vB6yHd1sKe";
const QString kDefaultWrappedKey = QStringLiteral("9uXmipvqIFjVt2wM8sRXt6mduyWow5FCXHTZ0Q9P7Os=");
const QByteArray kDefaultKey = "cvT7qLx2Rk9wPz4m";

bool defaultKeys() { return kWrappingKey == kDefaultWrappingKey && kWrappedKey == kDefaultWrappedKey; }

// One AES-ECB pass without padding, to build inputs the cipher itself would never produce.
QByteArray rawAes(bool encrypt, const QByteArray &key, const QByteArray &data) {
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    QByteArray out(data.size() + 16, '\0');
    int n = 0, m = 0;
    const EVP_CIPHER *cipher = key.size() == 32 ? EVP_aes_256_ecb() : key.size() == 24 ? EVP_aes_192_ecb() : EVP_aes_128_ecb();
    EVP_CipherInit_ex(ctx, cipher, nullptr, reinterpret_cast<const unsigned char *>(key.constData()), nullptr,
                      encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &n,
                     reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()));
    EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char *>(out.data()) + n, &m);
    EVP_CIPHER_CTX_free(ctx);
    out.truncate(n + m);
    return out;
}

// What `openssl enc` makes of `input`; empty when the tool is missing.
QByteArray opensslEnc(const QStringList &args, const QByteArray &input) {
    const QString tool = QStandardPaths::findExecutable("openssl");
    if (tool.isEmpty()) return {};
    QProcess process;
    process.start(tool, QStringList{"enc"} + args);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(10000);
    return process.readAllStandardOutput();
}

}  // namespace

TEST(StringCipher, KnownAnswersWithTheDefaultKey) {
    if (!defaultKeys()) GTEST_SKIP() << "the build sets its own cipher keys";
    // printf '%s' TEXT | openssl enc -aes-128-ecb -K 63765437714c7832526b3977507a346d -base64 -A
    const std::pair<QString, QString> cases[] = {
        {"a", "+k8FuxcZIo+kT0mqSOgcbA=="},
        {"[]", "g25Fm6B/7N9lZbg8zlJa9w=="},
        {"0123456789abcdef", "UGP6vyueGFDAJt0ANxjKAZH5/+KWAIEQZJarV7yb4Og="},
        {QStringLiteral("Grüße, 世界"), "MJRRdYjTko3JKAEE56VAQg=="},
    };
    for (const auto &[plain, cipher] : cases) {
        EXPECT_EQ(OVCommonUtils::oveEncryptStr(plain), cipher) << plain.toStdString();
        EXPECT_EQ(OVCommonUtils::ovDecryptStr(cipher), plain) << plain.toStdString();
    }
    EXPECT_EQ(StringCipher::unwrapKey(kWrappingKey, kWrappedKey), kDefaultKey);
}

TEST(StringCipher, MatchesOpensslForTheConfiguredKey) {
    // The key the build wraps, unwrapped by openssl itself.
    const QByteArray key =
        opensslEnc({"-d", "-aes-128-ecb", "-K", QString::fromLatin1(kWrappingKey.toHex()), "-base64", "-A"},
                   kWrappedKey.toLatin1());
    if (key.isEmpty()) GTEST_SKIP() << "no openssl tool";
    ASSERT_EQ(key, StringCipher::unwrapKey(kWrappingKey, kWrappedKey));
    const QString variant = QStringLiteral("-aes-%1-ecb").arg(key.size() * 8);
    for (int length : {0, 1, 15, 16, 17, 31, 32, 33, 100}) {
        const QByteArray plain(length, 'x');
        const QByteArray expected =
            opensslEnc({variant, "-K", QString::fromLatin1(key.toHex()), "-base64", "-A"}, plain).trimmed();
        EXPECT_EQ(OVCommonUtils::oveEncryptStr(QString::fromLatin1(plain)), QString::fromLatin1(expected)) << length;
    }
}

TEST(StringCipher, LengthsAndRoundTrips) {
    // Whole blocks of PKCS7: a text of a whole number of blocks gains a full block of padding.
    const std::pair<QString, int> cases[] = {
        {"a", 24}, {QString(15, 'x'), 24}, {QString(16, 'x'), 44}, {QString(17, 'x'), 44}, {QString(32, 'x'), 64},
        {QStringLiteral("中文"), 24}, {QStringLiteral("😀😀😀😀"), 44},  // 6 and 16 UTF-8 bytes
    };
    for (const auto &[plain, length] : cases) {
        const QString cipher = OVCommonUtils::oveEncryptStr(plain);
        EXPECT_EQ(cipher.size(), length) << plain.toStdString();
        EXPECT_EQ(OVCommonUtils::ovDecryptStr(cipher), plain);
        // As bytes, inside other bytes, as a record holds it.
        const QByteArray record = "{\"c\":\"" + cipher.toLatin1() + "\"}";
        EXPECT_THROW(OVCommonUtils::ovDecryptBytes(QByteArrayView(record).sliced(6)), StringCipherError);
        EXPECT_EQ(OVCommonUtils::ovDecryptBytes(QByteArrayView(record).sliced(6, cipher.size())), plain);
        EXPECT_EQ(OVCommonUtils::oveEncryptStr(plain), cipher);  // deterministic
        QByteArray appended("{\"c\":\"");
        OVCommonUtils::oveAppendEncrypted(appended, plain);
        EXPECT_EQ(appended, "{\"c\":\"" + cipher.toLatin1());
    }
}

TEST(StringCipher, SixteenByteTextEndsInAFullPaddingBlock) {
    const QByteArray key = StringCipher::unwrapKey(kWrappingKey, kWrappedKey);
    const QByteArray cipher = QByteArray::fromBase64(OVCommonUtils::oveEncryptStr("0123456789abcdef").toLatin1());
    ASSERT_EQ(cipher.size(), 32);
    EXPECT_EQ(rawAes(false, key, cipher.first(16)), QByteArray("0123456789abcdef"));
    EXPECT_EQ(rawAes(false, key, cipher.last(16)), QByteArray(16, '\x10'));
}

TEST(StringCipher, UndecipherableTextsRaiseAndSafeDecodeReturnsThem) {
    const QByteArray key = StringCipher::unwrapKey(kWrappingKey, kWrappedKey);
    const QString valid = OVCommonUtils::oveEncryptStr("a");
    const QString unpadded = QString::fromLatin1(rawAes(true, key, "0123456789abcdef").toBase64());  // last byte 'f'
    // A cipher text with an "A" (six zero bits) inside, written as "=".
    QString withPaddingInside;
    for (int n = 0; withPaddingInside.isEmpty(); ++n) {
        const QString cipher = OVCommonUtils::oveEncryptStr(QString::number(n));
        if (const qsizetype at = cipher.left(20).indexOf('A'); at >= 0) withPaddingInside = QString(cipher).replace(at, 1, '=');
    }
    const QString cases[] = {
        "abc",                                 // not base64 of whole blocks
        "",                                    // no block at all
        "abc=",                                // two bytes
        QString::fromLatin1(QByteArray(15, 'k').toBase64()),
        valid.chopped(2),                      // padding "=" missing
        " " + valid,                           // whitespace
        QString(valid).replace('+', '-'),      // URL-safe alphabet
        valid + "\n",
        QStringLiteral("ä") + valid.mid(1),    // not ASCII
        "  " + valid + "  ",                   // white space around whole blocks
        valid.left(8) + " \n\t " + valid.mid(8),  // and inside
        withPaddingInside,                     // a zero read as "=" by a lax decoder
        valid.left(20) + "A===",               // three padding characters
        QString(valid).replace(3, 1, '.'),     // outside the alphabet
        unpadded,                              // bad PKCS7 padding
        "[]",
        R"([{"ip":"1.2.3.4","port":443}])",
    };
    for (const QString &text : cases) {
        EXPECT_THROW(OVCommonUtils::ovDecryptStr(text), StringCipherError) << text.toStdString();
        EXPECT_THROW(OVCommonUtils::ovDecryptBytes(text.toUtf8()), StringCipherError) << text.toStdString();
        EXPECT_EQ(OVCommonUtils::ovSafeDecode(text), text);
    }
    EXPECT_EQ(OVCommonUtils::ovSafeDecode(OVCommonUtils::oveEncryptStr("[]")), QString("[]"));
}

TEST(StringCipher, MalformedUtf8BecomesReplacementCharacters) {
    const QByteArray key = StringCipher::unwrapKey(kWrappingKey, kWrappedKey);
    QByteArray padded("\xff\xfe" "ok");
    padded.append(QByteArray(12, '\x0c'));
    const QString cipher = QString::fromLatin1(rawAes(true, key, padded).toBase64());
    EXPECT_EQ(OVCommonUtils::ovDecryptStr(cipher), QStringLiteral("\uFFFD\uFFFDok"));
}

TEST(StringCipher, KeyLengthSelectsTheAesVariantAndOthersAreRefused) {
    for (int length : {16, 24, 32}) {
        const QByteArray key(length, 'k');
        EXPECT_EQ(StringCipher::decrypt(StringCipher::encrypt("text", key), key), QString("text")) << length;
    }
    EXPECT_NE(StringCipher::encrypt("text", QByteArray(16, 'k')), StringCipher::encrypt("text", QByteArray(24, 'k')));
    for (int length : {0, 15, 17, 33}) EXPECT_THROW(StringCipher::encrypt("text", QByteArray(length, 'k')), StringCipherError);
    EXPECT_THROW(StringCipher::unwrapKey("short", kWrappedKey), StringCipherError);
}
