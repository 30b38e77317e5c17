#include "orvane/route/main_page_queue.h"

#include <QMetaObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <utility>
#include <vector>

#include "orvane/route/navigator.h"
#include "orvane/route/routes.h"
#include "orvane/utils/after_next_frame.h"
#include "orvane/utils/detached.h"

namespace ov {

namespace {

struct Waiting {
    QPointer<QObject> owner;
    std::function<void()> work;
};

struct QueueState {
    QPointer<QWidget> page;  // the main page last shown
    bool in = false;         // its transition has drawn its last frame
    quint64 shown = 0;       // counts the pages shown, so a wait for an earlier one ends unheard
    std::vector<Waiting> waiting;
};

QueueState &state() {
    static QueueState queue;
    return queue;
}

void post(Waiting entry) {
    if (!entry.owner) return;
    QObject *owner = entry.owner.data();
    QMetaObject::invokeMethod(owner, std::move(entry.work), Qt::QueuedConnection);
}

// A transition that never ends (an animation stalled) holds the queue this many frames at most.
constexpr int kTransitionFrameLimit = 60;

// Resumes once the root navigator's window has drawn a frame and no page slides there any more,
// or after kTransitionFrameLimit frames; at once when the navigator is gone.
QCoro::Task<void> openAfterTransition(quint64 shown) {
    QPointer<Navigator> root = Navigator::withId(Routes::kRootNavigatorId);
    for (int frame = 0; root && (frame == 0 || (frame < kTransitionFrameLimit && root->isTransitioning())); ++frame)
        co_await AfterNextFrame{root->window()};
    QueueState &queue = state();
    if (queue.shown != shown) co_return;
    queue.in = true;
    for (Waiting &entry : std::exchange(queue.waiting, {})) post(std::move(entry));
}

}  // namespace

void MainPageQueue::pageShown(QWidget *page) {
    QueueState &queue = state();
    queue.page = page;
    queue.in = false;
    startDetached(openAfterTransition(++queue.shown), "main page queue");
}

void MainPageQueue::add(QObject *owner, std::function<void()> work) {
    QueueState &queue = state();
    Waiting entry{owner, std::move(work)};
    if (queue.in && queue.page) {
        post(std::move(entry));
    } else {
        queue.waiting.push_back(std::move(entry));
    }
}

}  // namespace ov
