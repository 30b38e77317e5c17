#pragma once

#include <QString>
#include <QStringList>

#include "orvane/utils/feedback.h"

namespace ov::test {

// Records the toasts and the loading-box dismissals the code under test asks for.
struct ToastRecorder : Feedback {
    QStringList toasts;
    int dismissals = 0;  // the request layer closing the loading box on a failed request
    void showToast(const QString &message) override { toasts << message; }
    void dismissLoading() override { ++dismissals; }
};

}  // namespace ov::test
