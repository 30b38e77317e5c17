#include "orvane/widgets/common_alert_presenter.h"

#include "orvane/route/overlay_host.h"
#include "orvane/widgets/common_alert_widget.h"

namespace ov {

void CommonAlertPresenter::show(AlertRequest request) {
    if (!OverlayHost::current()) {
        if (request.onDismiss) request.onDismiss();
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
