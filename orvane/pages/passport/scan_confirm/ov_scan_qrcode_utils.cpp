/*
 * Opens the approval page as a full-window dialog and tears it down again. The overlay entry kept
 * from the last opening tells whether a sheet is up, and the dialog tag finds it for closing.
 * Building the sheet also registers the page's controller, which outlives the widget's closing
 * until dismissal removes it from the registry.
 */
#include "orvane/pages/passport/scan_confirm/ov_scan_qrcode_utils.h"

#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <chrono>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/pages/passport/scan_confirm/scan_confirm_page.h"
#include "orvane/pages/passport/scan_confirm/scan_confirm_page_logic.h"
#include "orvane/route/navigator_host.h"
#include "orvane/route/overlay_entry.h"
#include "orvane/route/overlay_host.h"
#include "orvane/utils/controller_registry.h"

namespace ov {

namespace {

constexpr std::chrono::milliseconds kQrSlide{300};

// The sheet's own navigator: the approval page is its only page.
class ScanConfirmSheet : public QWidget, public NavigatorHost {
public:
    explicit ScanConfirmSheet(const ScanConfirmLoginModel &model) {
        setObjectName(QStringLiteral("scanConfirmSheet"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new ScanConfirmPage(model, this));
    }
    bool canPop() const override { return false; }
    void pop() override {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter(this).fillRect(rect(), OVThemeManager::shared().tokens().color_bg_1());
    }
};

}  // namespace

OVScanQRCodeUtils &OVScanQRCodeUtils::shared() {
    static OVScanQRCodeUtils utils;
    return utils;
}

// An entry that is still closing counts as not showing, so a new sheet may open during the old
// one's closing. That overlap is why dismiss() compares controllers before it removes one.
bool OVScanQRCodeUtils::isShowing() const { return entry_ && !entry_->isClosing(); }

bool OVScanQRCodeUtils::show(const ScanConfirmLoginModel &model) {
    if (isShowing()) return false;
    OverlayHost *host = OverlayHost::current();
    if (!host) return false;
    auto *sheet = new ScanConfirmSheet(model);
    DialogOptions options;
    options.tag = kTag;
    options.keepSingle = true;
    options.barrierDismissible = false;
    options.placement.size = OverlayPlacement::Size::Fill;
    entry_ = host->showDialog(sheet, std::move(options));
    // Slides up from the bottom edge over the dimmed window.
    auto *slide = new QPropertyAnimation(sheet, "pos", sheet);
    slide->setDuration(int(kQrSlide.count()));
    // Starts one window height below the resting place, which is read after showDialog(): with the
    // sheet at y 0 in a window 800 high, it moves from 800 to 0.
    slide->setStartValue(QPoint(sheet->x(), sheet->y() + host->root()->height()));
    slide->setEndValue(sheet->pos());
    slide->setEasingCurve(QEasingCurve::OutCubic);
    // The sheet is the animation's parent, so closing the sheet halfway through the slide ends the
    // animation with it.
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    return true;
}

QCoro::Task<void> OVScanQRCodeUtils::dismiss() {
    // Copied because show() may put another entry into the field while this coroutine waits.
    QPointer<OverlayEntry> entry = entry_;
    const QPointer<ScanConfirmPageLogic> logic = ControllerRegistry::shared().find<ScanConfirmPageLogic>();
    if (OverlayHost *host = OverlayHost::current()) host->dismissDialog(kTag);
    co_await OverlayEntry::closedResult(entry);
    // A sheet opened meanwhile keeps its own controller.
    if (logic && ControllerRegistry::shared().find<ScanConfirmPageLogic>() == logic) {
        ControllerRegistry::shared().remove<ScanConfirmPageLogic>();
    }
}

}  // namespace ov
