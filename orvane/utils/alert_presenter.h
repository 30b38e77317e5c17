#pragma once

#include <QString>

#include <functional>

namespace ov {

// One general alert: a title, a message, a right button and optionally a left one.
struct AlertRequest {
    QString message;
    QString title;
    bool showLeftBtn = true;
    QString rightBtnTitle;
    // Runs once when the alert goes away for any reason: a button, a click outside it, or
    // another alert taking its place.
    std::function<void()> onDismiss;
    // Runs when the right button is tapped, after the alert closed.
    std::function<void()> onRightTap = {};
};

// Shows the general alert; one at a time, a new one replaces the one shown. Returns at once.
// The UI layer provides it; tests record the requests.
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    virtual void show(AlertRequest request) = 0;
};

}  // namespace ov
