#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

#include "host/platform/elevation_runner.h"

namespace ov::host {

// Installs the helper service: a fresh token is written beside the one in force, and the helper
// runs with administrator rights with the words "stop uninstall install start". It then installs
// itself and the core into a folder of its own, and only once it runs there with the fresh token
// does that token replace the old one.
// pkexec runs the helper only from the application's installed program folder, where root owns the
// program and every folder above it (what `cmake --install` puts under the prefix): a copy in a
// folder of the user's could be swapped while the prompt waits. Without such a copy (a build
// tree) the installation is refused. When we already are root, the working directory's copy
// runs directly. Either copy must match the digest recorded when it was built.
class HelperServiceInstaller {
public:
    static inline const QStringList kVerbs{QStringLiteral("stop"), QStringLiteral("uninstall"),
                                           QStringLiteral("install"), QStringLiteral("start")};
    static inline const QString kDigestFile = QStringLiteral("corvantisService.sha256");
    static inline const QString kCreateFailedText = QStringLiteral("Failed to create AppleScript.");

    enum class Outcome {
        Installed,
        Failed,        // the user was told why
        NotInstalled,  // no root-owned copy to elevate: the application must be installed first
    };
    using ErrorInfo = QList<QPair<QString, QVariant>>;
    using ToastPoster = std::function<void(const QString &msg)>;

    HelperServiceInstaller();

    // Defaults: pkexec; the helper of HostResources::programFolder(), its recorded digest in
    // dataFolder(). A resource folder set holds both, as a build tree's does.
    void setRunner(std::shared_ptr<ElevationRunner> runner) { runner_ = std::move(runner); }
    void setResourceFolder(const QString &folder) { resourceFolder_ = folder; }
    // Who must own the copy pkexec runs (root; tests name another user).
    void setTrustedOwner(uint uid) { trustedOwner_ = uid; }

    // Blocking; runs off the main thread. On failure `postToast` gets the text for the user
    // before this returns.
    Outcome installHelperService(const ToastPoster &postToast) const;

    // "AppleScript Error: [keys], [values]": texts in double quotes, numbers in digits.
    static QString errorText(const ErrorInfo &info);

private:
    QString expectedDigest() const;
    QString resourceFolder() const;
    QString programFolder() const;

    std::shared_ptr<ElevationRunner> runner_;
    QString resourceFolder_;
    uint trustedOwner_ = 0;
};

}  // namespace ov::host
