#pragma once

#include <QPointer>

#include "engine/window_manager.h"

namespace ov {

// The window the library runs in, as the engine hands it over; nullptr before the entry
// routine (and in tests that install none). UI thread only.
class AppWindow {
public:
    static engine::WindowManager *manager() { return instance(); }
    static void install(engine::WindowManager *manager) { instance() = manager; }

private:
    static QPointer<engine::WindowManager> &instance() {
        static QPointer<engine::WindowManager> window;
        return window;
    }
};

}  // namespace ov
