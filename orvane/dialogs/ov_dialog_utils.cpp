/*
 * Shows a given widget as a dialog between the desktop's side margins and lets the caller await
 * its result.
 */
#include "orvane/dialogs/ov_dialog_utils.h"

#include <QWidget>

#include "orvane/route/overlay_host.h"
#include "orvane/utils/design_units.h"

namespace ov {

// The 70 is added outside du(), so it stays in pixels.
PlatformSelector<int> OVDialogUtils::leftMargin() { return PlatformSelector<int>::withDefault(du(87) + 70); }

PlatformSelector<int> OVDialogUtils::rightMargin() { return PlatformSelector<int>::withDefault(du(87)); }

QCoro::Task<QVariant> OVDialogUtils::dialog(QWidget *content, bool barrierDismissible) {
    OverlayHost *host = OverlayHost::current();
    if (!host) {
        delete content;
        co_return QVariant();
    }
    DialogOptions options;
    options.barrierDismissible = barrierDismissible;
    options.placement.size = OverlayPlacement::Size::FullWidth;
    options.placement.alignment = Qt::AlignVCenter;
    options.placement.margins = QMargins(leftMargin().selector(), 0, rightMargin().selector(), 0);
    // A QPointer reads as null if the entry is destroyed before the wait starts, where a plain
    // pointer would dangle.
    QPointer<OverlayEntry> entry = host->showDialog(content, std::move(options));
    co_return co_await OverlayEntry::closedResult(entry);
}

}  // namespace ov
