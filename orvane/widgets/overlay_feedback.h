#pragma once

#include "orvane/utils/feedback.h"

namespace ov {

// Toasts and the loading box of the window's overlay layer.
class OverlayFeedback : public Feedback {
public:
    void showToast(const QString &message) override;
    void dismissLoading() override;
};

}  // namespace ov
