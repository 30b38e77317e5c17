#include "url_opener.h"

#include <QDesktopServices>

namespace ov {

namespace {
std::unique_ptr<UrlOpener> &current() {
    static std::unique_ptr<UrlOpener> opener = std::make_unique<DesktopUrlOpener>();
    return opener;
}
}  // namespace

UrlOpener &UrlOpener::shared() { return *current(); }

std::unique_ptr<UrlOpener> UrlOpener::replaceShared(std::unique_ptr<UrlOpener> opener) {
    std::swap(current(), opener);
    return opener;
}

bool DesktopUrlOpener::openUrl(const QUrl &url) { return QDesktopServices::openUrl(url); }

}  // namespace ov
