#pragma once

#include <functional>

#include "engine_export.h"

namespace ov::engine {

// Ends the process. Before it ends, the flush hooks that either side registered, from any thread,
// run (the preference stores, the host's defaults), so nothing written just before an exit is
// lost. Tests swap the final step for a recorder.
class OV_ENGINE_EXPORT ProcessExit {
public:
    using Hook = std::function<void()>;
    using Terminator = std::function<void(int status)>;

    static void addFlushHook(Hook hook);
    static void exitNow(int status);

    // Replaces the final step (default: _exit). Returns the previous one.
    static Terminator setTerminator(Terminator terminator);
};

}  // namespace ov::engine
