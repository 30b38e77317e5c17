#pragma once

#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace ov::host {

// Whether the application shows in the taskbar ("regular") or lives only in the tray
// ("accessory"). Linux has no per-application switch, so the main window's type carries it.
class ActivationPolicy {
public:
    enum class Policy { Regular, Accessory };

    // The window the policy applies to; the recorded policy is applied to it at once.
    void setWindow(QWidget *window);

    Policy policy() const { return policy_; }
    void setPolicy(Policy policy);

    // "setActivationPolicy": false for an argument that is not a text; "accessory" and
    // "regular" (exactly) are applied, any other text changes nothing; texts answer true.
    bool apply(const QVariant &argument);

private:
    void applyToWindow();

    QPointer<QWidget> window_;
    Policy policy_ = Policy::Regular;
};

}  // namespace ov::host
