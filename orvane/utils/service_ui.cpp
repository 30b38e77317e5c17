/*
 * Forwards loading and toast requests to the static OVLoading and OVToast calls, and raises the
 * main window through a guarded pointer, so a missing or destroyed window is simply skipped.
 */
#include "orvane/utils/service_ui.h"

#include "engine/window_manager.h"
#include "orvane/widgets/ov_loading.h"
#include "orvane/widgets/ov_toast.h"

namespace ov {

WindowServiceUi::WindowServiceUi(engine::WindowManager *window) : window_(window) {}

void WindowServiceUi::showLoading(const QString &message) { OVLoading::show(message); }

void WindowServiceUi::dismissLoading() { OVLoading::dismiss(); }

void WindowServiceUi::showToast(const QString &text) { OVToast::show(text); }

void WindowServiceUi::showMainWindow() {
    if (!window_) return;
    window_->show();
    window_->focus();
}

}  // namespace ov
