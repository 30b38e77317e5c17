#pragma once

#include <QPointer>
#include <QString>

namespace ov::engine {
class WindowManager;
}

namespace ov {

// What the app-wide services show over the window: the loading box, toasts, and the main window
// on a second launch. Tests record the calls.
class ServiceUi {
public:
    virtual ~ServiceUi() = default;
    virtual void showLoading(const QString &message) = 0;
    virtual void dismissLoading() = 0;
    // An empty text shows nothing.
    virtual void showToast(const QString &text) = 0;
    // Brings the main window to the front.
    virtual void showMainWindow() = 0;
};

// The overlay layer's loading box and toasts, and the host's window.
class WindowServiceUi : public ServiceUi {
public:
    explicit WindowServiceUi(engine::WindowManager *window = nullptr);

    void showLoading(const QString &message) override;
    void dismissLoading() override;
    void showToast(const QString &text) override;
    void showMainWindow() override;

private:
    QPointer<engine::WindowManager> window_;
};

}  // namespace ov
