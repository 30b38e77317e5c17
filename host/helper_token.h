#pragma once

#include <QString>

namespace ov::host {

// The shared secret between the host and the helper service: a random token in a 0600 file of
// the working directory. The host writes a fresh one before each installation, the helper reads
// it when it starts, and every request carries it in "X-Corvantis-Token".
class HelperToken {
public:
    static inline const QString kFileName = QStringLiteral("helper.token");
    static inline const QByteArray kHeader = QByteArrayLiteral("X-Corvantis-Token");

    // Writes a new random token to `path`; returns it, or an empty text on failure.
    static QString write(const QString &path);
    // The token stored at `path`, or an empty text.
    static QString read(const QString &path);
};

}  // namespace ov::host
