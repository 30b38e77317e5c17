#pragma once

#include <QString>

namespace ov::host {

// The shared secret between the host and the helper service: a random token in a 0600 file of
// the working directory. Before each installation the host writes a fresh one beside it, which
// the installing helper takes; it replaces the token in force only once the new helper runs
// with it, so a cancelled or failed installation leaves the running helper reachable. Every
// request carries the token in "X-Corvantis-Token".
class HelperToken {
public:
    static inline const QString kFileName = QStringLiteral("helper.token");
    static inline const QString kNewFileName = QStringLiteral("helper.token.new");
    static inline const QByteArray kHeader = QByteArrayLiteral("X-Corvantis-Token");

    // Writes a new random token to `path`; returns it, or an empty text on failure.
    static QString write(const QString &path);
    // The token stored at `path`, or an empty text.
    static QString read(const QString &path);
    // Puts the new token at `newPath` in force at `path`, in one step.
    static bool commit(const QString &newPath, const QString &path);
};

}  // namespace ov::host
