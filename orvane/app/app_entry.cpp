#include <QSize>

#include "engine/engine.h"
#include "engine/process_exit.h"
#include "orvane/utils/or_vane_channel.h"
#include "orvane/utils/preference_store.h"

namespace {
constexpr QSize kWindowSize(551, 600);
}

// Run by the engine once the host's window is ready: open the channel to the host, size the
// window and show it.
extern "C" Q_DECL_EXPORT int ov_app_main(ov::engine::EngineContext *context) {
    if (!context || !context->window || !context->messenger) return 1;
    // The host ends the process with _exit: whatever the store still holds is written first.
    ov::engine::ProcessExit::addFlushHook([] { ov::PreferenceStore::shared().flush(); });
    ov::OrVaneChannel::install(context->messenger);
    ov::engine::WindowManager *window = context->window;
    window->setSize(kWindowSize);
    window->setMinimumSize(kWindowSize);
    window->setMaximumSize(kWindowSize);
    window->setTitleBarHidden(true);
    window->show();
    window->focus();
    window->setResizable(false);
    return 0;
}
