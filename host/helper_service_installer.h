#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

#include "host/platform/elevation_runner.h"

namespace ov::host {

// Installs the helper service: the copy in the home working directory is checked against the
// digest recorded when it was built, a fresh token is written beside the one in force, and the
// copy is run with administrator rights with the words "stop uninstall install start". It then
// installs itself and the core into a folder of its own, and only once it runs there with the
// fresh token does that token replace the old one.
class HelperServiceInstaller {
public:
    static inline const QStringList kVerbs{QStringLiteral("stop"), QStringLiteral("uninstall"),
                                           QStringLiteral("install"), QStringLiteral("start")};
    static inline const QString kDigestFile = QStringLiteral("corvantisService.sha256");
    static inline const QString kCreateFailedText = QStringLiteral("Failed to create AppleScript.");

    using ErrorInfo = QList<QPair<QString, QVariant>>;
    using ToastPoster = std::function<void(const QString &msg)>;

    HelperServiceInstaller();

    // Defaults: pkexec; HostResources::dataFolder() for the recorded digest.
    void setRunner(std::shared_ptr<ElevationRunner> runner) { runner_ = std::move(runner); }
    void setResourceFolder(const QString &folder) { resourceFolder_ = folder; }

    // Blocking; runs off the main thread. On failure `postToast` gets the text for the user
    // before this returns false.
    bool installHelperService(const ToastPoster &postToast) const;

    // "AppleScript Error: [keys], [values]": texts in double quotes, numbers in digits.
    static QString errorText(const ErrorInfo &info);

private:
    QString expectedDigest() const;

    std::shared_ptr<ElevationRunner> runner_;
    QString resourceFolder_;
};

}  // namespace ov::host
