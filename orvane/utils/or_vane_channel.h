#pragma once

#include <QString>

#include <optional>

#include "engine/messenger.h"
#include "engine/method_channel.h"

namespace ov {

// The App's side of the "OrVane" channel, the one road to the host. The entry routine installs
// it on the engine's messenger; tests install their own messenger. UI thread only.
class OrVaneChannel {
public:
    static inline const QString kName = QStringLiteral("OrVane");

    // The channel, or none before one was installed. A copy: it stays usable while a call
    // waits, even if the channel is replaced meanwhile.
    static std::optional<engine::MethodChannel> shared();

    // Makes the App side of "OrVane" on `messenger` the shared channel; nullptr removes it.
    static void install(engine::Messenger *messenger);
};

}  // namespace ov
