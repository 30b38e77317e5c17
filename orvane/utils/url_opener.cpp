/*
 * Keeps one process-wide opener, a DesktopUrlOpener until replaceShared() swaps in another.
 * openOrCopy() goes through whichever is current and, when it fails, falls back to the clipboard
 * and a notice with a single OK button.
 */
#include "url_opener.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>

#include "orvane/generated/s.h"
#include "orvane/widgets/common_alert_widget.h"

namespace ov {

namespace {
std::unique_ptr<UrlOpener> &current() {
    static std::unique_ptr<UrlOpener> opener = std::make_unique<DesktopUrlOpener>();
    return opener;
}
}  // namespace

UrlOpener &UrlOpener::shared() { return *current(); }

// Hands back the previous opener so the caller can restore it. The new one must not be null, since
// shared() dereferences it.
std::unique_ptr<UrlOpener> UrlOpener::replaceShared(std::unique_ptr<UrlOpener> opener) {
    std::swap(current(), opener);
    return opener;
}

bool UrlOpener::openOrCopy(const QUrl &url, const QUrl &copied) {
    if (shared().openUrl(url)) return true;
    const QUrl &shown = copied.isEmpty() ? url : copied;
    if (QClipboard *clipboard = QGuiApplication::clipboard()) clipboard->setText(shown.toString(QUrl::FullyEncoded));
    const S &s = S::current();
    CommonAlertWidget::Options options;
    options.showLeftBtn = false;
    options.rightBtnTitle = s.common_ok();
    CommonAlertWidget::show(s.link_open_failed_copied(), s.common_tip(), std::move(options));
    return false;
}

bool DesktopUrlOpener::openUrl(const QUrl &url) { return QDesktopServices::openUrl(url); }

}  // namespace ov
