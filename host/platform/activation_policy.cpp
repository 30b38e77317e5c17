#include "activation_policy.h"

#include "engine/arg_check.h"

namespace ov::host {

void ActivationPolicy::setWindow(QWidget *window) {
    window_ = window;
    applyToWindow();
}

void ActivationPolicy::setPolicy(Policy policy) {
    policy_ = policy;
    applyToWindow();
}

bool ActivationPolicy::apply(const QVariant &argument) {
    if (!engine::args::isText(argument)) return false;
    const QString name = argument.toString();
    if (name == QLatin1String("accessory")) setPolicy(Policy::Accessory);
    else if (name == QLatin1String("regular")) setPolicy(Policy::Regular);
    return true;
}

void ActivationPolicy::applyToWindow() {
    if (!window_) return;
    // A tool window stays out of the taskbar and the window switcher.
    const Qt::WindowType wanted = policy_ == Policy::Accessory ? Qt::Tool : Qt::Window;
    if (window_->windowType() == wanted) return;

    // Changing the type recreates the native window and hides it; put back what the user saw.
    const bool wasVisible = window_->isVisible();
    const bool wasActive = window_->isActiveWindow();
    window_->setWindowFlags((window_->windowFlags() & ~Qt::WindowType_Mask) | wanted);
    if (wasVisible) window_->show();
    if (wasVisible && wasActive) window_->activateWindow();
}

}  // namespace ov::host
