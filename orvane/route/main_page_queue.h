#pragma once

#include <QObject>
#include <QWidget>

#include <functional>

namespace ov {

// What waits for the main page: work that would hold up its first frames (the status-area icon,
// the launch's closing steps, caches made ahead) runs, in the order it was added, once the root
// navigator's transition to the main page has drawn its last frame. UI thread only.
class MainPageQueue {
public:
    // The main page `page` is shown: what waits runs after its transition. A main page shown
    // again, or another one, starts the wait again.
    static void pageShown(QWidget *page);

    // Runs `work` once the main page is in (from the event loop, soon when it is in already),
    // unless `owner` is gone by then.
    static void add(QObject *owner, std::function<void()> work);
};

}  // namespace ov
