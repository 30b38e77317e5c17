#pragma once

#include <QUrl>

#include <memory>

namespace ov {

// Opens links in the default browser; tests swap in a recorder.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // False when the platform cannot open the link.
    virtual bool openUrl(const QUrl &url) = 0;

    static UrlOpener &shared();
    // Installs `opener` as the shared one and returns the previous one.
    static std::unique_ptr<UrlOpener> replaceShared(std::unique_ptr<UrlOpener> opener);

    // Opens a link the user tapped with the shared opener. When the desktop cannot open it, the
    // address (`copied` when given: one without a session in it) goes to the clipboard and an
    // alert says so. False when the link did not open.
    static bool openOrCopy(const QUrl &url, const QUrl &copied = QUrl());
};

// QDesktopServices: the desktop's default handler for the link's scheme.
class DesktopUrlOpener : public UrlOpener {
public:
    bool openUrl(const QUrl &url) override;
};

}  // namespace ov
