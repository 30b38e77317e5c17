// Build step: enciphers one deployment asset with the build's string-cipher key, the form in
// which the library ships it.
//   ov_asset_cipher <input> <output>
#include <QFile>
#include <QSaveFile>
#include <QString>

#include <cstdio>
#include <exception>

#include "orvane/utils/string_cipher.h"

// Exits with 2 on wrong usage, 1 when reading, enciphering or writing fails, and 0 once the output
// is in place.
int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ov_asset_cipher <input> <output>\n");
        return 2;
    }
    QFile input(QString::fromLocal8Bit(argv[1]));
    if (!input.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "ov_asset_cipher: cannot read %s\n", argv[1]);
        return 1;
    }
    // The asset has to be UTF-8 text: bytes that do not decode are replaced here, before
    // enciphering.
    const QString plain = QString::fromUtf8(input.readAll());
    QByteArray wrappingKey(OV_CIPHER_WRAPPING_KEY);
    try {
        QByteArray key = ov::StringCipher::unwrapKey(wrappingKey, QStringLiteral(OV_CIPHER_WRAPPED_KEY));
        const QString cipherText = ov::StringCipher::encrypt(plain, key);
        // Neither key is needed once the text is enciphered, so both are wiped before the output
        // is opened.
        ov::StringCipher::wipe(key);
        ov::StringCipher::wipe(wrappingKey);
        // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves
        // an earlier output untouched.
        QSaveFile output(QString::fromLocal8Bit(argv[2]));
        if (!output.open(QIODevice::WriteOnly) || output.write(cipherText.toLatin1()) < 0 || !output.commit()) {
            std::fprintf(stderr, "ov_asset_cipher: cannot write %s\n", argv[2]);
            return 1;
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "ov_asset_cipher: %s\n", error.what());
        return 1;
    }
    return 0;
}
