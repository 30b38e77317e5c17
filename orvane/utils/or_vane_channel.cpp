/*
 * Holds one process-wide optional channel, empty until install() fills it; installing again
 * replaces it, and shared() hands out a copy.
 */
#include "orvane/utils/or_vane_channel.h"

namespace ov {

namespace {
std::optional<engine::MethodChannel> &slot() {
    static std::optional<engine::MethodChannel> channel;
    return channel;
}
}  // namespace

std::optional<engine::MethodChannel> OrVaneChannel::shared() { return slot(); }

void OrVaneChannel::install(engine::Messenger *messenger) {
    if (messenger)
        slot().emplace(messenger, kName, engine::Side::App);
    else
        slot().reset();
}

}  // namespace ov
