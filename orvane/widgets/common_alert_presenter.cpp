/*
 * Turns an AlertRequest into a CommonAlertWidget, at once or, if it asks to come after the alert
 * now shown, once that one has closed. The waiting request lives in the connection and goes
 * through show() again from the start, including the check for a window. Its callbacks are moved
 * along, so each ends up in one alert.
 */
#include "orvane/widgets/common_alert_presenter.h"

#include "orvane/route/overlay_host.h"
#include "orvane/widgets/common_alert_widget.h"

namespace ov {

void CommonAlertPresenter::show(AlertRequest request) {
    OverlayHost *host = OverlayHost::current();
    if (!host) {
        if (request.onDismiss) request.onDismiss();
        return;
    }
    if (OverlayEntry *shown = request.afterShown ? host->dialog(CommonAlertWidget::kDialogTag) : nullptr) {
        // Once it has closed; another one may have come meanwhile, which it then waits for too.
        QObject::connect(shown, &OverlayEntry::closed, host,
                         [request = std::move(request)]() mutable { CommonAlertPresenter().show(std::move(request)); },
                         Qt::SingleShotConnection);
        return;
    }
    CommonAlertOptions options;
    options.showLeftBtn = request.showCancel;
    options.rightBtnTitle = request.actionTitle;
    options.onDismiss = std::move(request.onDismiss);
    options.rightBtnTapped = std::move(request.onAction);
    CommonAlertWidget::show(request.message, request.title, std::move(options));
}

}  // namespace ov
