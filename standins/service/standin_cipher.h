#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ov::standins {

// The service's string cipher: AES-ECB with PKCS7 padding, standard base64 text. The key's
// length (16, 24 or 32 bytes) picks AES-128, -192 or -256.
class StandinCipher {
public:
    explicit StandinCipher(QByteArray key);

    bool isValid() const;
    QString encipher(const QString &text) const;
    // Nothing for text that is not base64 of whole blocks or whose padding is wrong.
    std::optional<QString> decipher(const QString &text) const;

    // The App's default key, unwrapped from the same build settings; every stand-in uses it
    // unless told otherwise.
    static QByteArray defaultKey();

private:
    QByteArray key_;
};

}  // namespace ov::standins
