#include "orvane/utils/after_next_frame.h"

#include <QCoreApplication>
#include <QEvent>

#include "engine/clock.h"

namespace ov {

namespace {

// Watches the window for its next frame and resumes the waiting coroutine once, in the turn after
// that frame, on the limit, or when the window goes.
class FrameWaiter : public QObject {
public:
    FrameWaiter(QWidget *window, std::coroutine_handle<> handle, std::chrono::milliseconds limit)
        : window_(window), handle_(handle) {
        window->installEventFilter(this);
        connect(window, &QObject::destroyed, this, [this] {
            window_ = nullptr;
            resumeLater();
        });
        Clock::shared().schedule(limit, this, [this] { resumeLater(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // The frame is drawn while this event is handled: the resumption is posted behind it.
        if (watched == window_ && event->type() == QEvent::UpdateRequest) resumeLater();
        return false;
    }

    bool event(QEvent *event) override {
        if (event->type() != kResume) return QObject::event(event);
        deleteLater();
        handle_.resume();
        return true;
    }

private:
    void resumeLater() {
        if (posted_) return;
        posted_ = true;
        if (window_) window_->removeEventFilter(this);
        QCoreApplication::postEvent(this, new QEvent(kResume));
    }

    static constexpr QEvent::Type kResume = QEvent::User;

    QWidget *window_;  // null once it is gone
    std::coroutine_handle<> handle_;
    bool posted_ = false;
};

}  // namespace

void AfterNextFrame::await_suspend(std::coroutine_handle<> handle) const { new FrameWaiter(window, handle, limit); }

}  // namespace ov
