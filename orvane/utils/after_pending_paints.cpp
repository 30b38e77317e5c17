/*
 * Carries a suspended coroutine through Qt's event queue: a heap-allocated receiver holds the
 * handle until its low-priority event arrives, then resumes it.
 */
#include "orvane/utils/after_pending_paints.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace ov {

namespace {

// Receives one posted event and resumes the waiting coroutine with it.
class Resumer : public QObject {
public:
    explicit Resumer(std::coroutine_handle<> handle) : handle_(handle) {}

    bool event(QEvent *event) override {
        if (event->type() != kResume) return QObject::event(event);
        // Deletion is deferred to the event loop, so this object is still alive while the
        // coroutine runs inside the call below.
        deleteLater();
        handle_.resume();
        return true;
    }

    static constexpr QEvent::Type kResume = QEvent::User;

private:
    std::coroutine_handle<> handle_;
};

}  // namespace

void AfterPendingPaints::await_suspend(std::coroutine_handle<> handle) const {
    QCoreApplication::postEvent(new Resumer(handle), new QEvent(Resumer::kResume), Qt::LowEventPriority);
}

}  // namespace ov
