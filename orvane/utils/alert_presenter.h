#pragma once

#include <QString>

#include <functional>

namespace ov {

// One general alert: a title, a message, the action button and optionally Cancel beside it.
// Written with designated initializers: `{.message = ..., .title = ..., .showCancel = false, ...}`.
struct AlertRequest {
    QString message = {};
    QString title = {};
    // Cancel (left) beside the action button; false leaves the action button alone.
    bool showCancel = true;
    // The action (right) button's text.
    QString actionTitle = {};
    // Runs once when the alert goes away for any reason: a button, a click outside it, or
    // another alert taking its place.
    std::function<void()> onDismiss = {};
    // Runs when the action button is tapped, after the alert closed.
    std::function<void()> onAction = {};
    // Waits for an alert on screen to close instead of taking its place: the user reads both.
    bool afterShown = false;
};

// Shows the general alert; one at a time, a new one replaces the one shown unless it asks to
// come after it. Returns at once. The UI layer provides it; tests record the requests.
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    virtual void show(AlertRequest request) = 0;
};

}  // namespace ov
