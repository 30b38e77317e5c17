#pragma once

#include <QString>

namespace ov {

// The short-lived feedback layer over the window: toasts and the loading box. The UI layer
// provides it; tests count the calls.
class Feedback {
public:
    virtual ~Feedback() = default;
    // Queues a toast with this text.
    virtual void showToast(const QString &message) = 0;
    // Closes the loading box when one is shown.
    virtual void dismissLoading() = 0;
};

}  // namespace ov
