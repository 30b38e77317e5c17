/*
 * Provides the one settings object, made on first use, and hands delayed calls to the shared
 * clock.
 */
#include "orvane/TV/tv_settings.h"

#include "engine/clock.h"

namespace ov {

TvSettings &TvSettings::shared() {
    static TvSettings settings;
    return settings;
}

void TvSettings::after(std::chrono::milliseconds delay, QObject *context, std::function<void()> fire) const {
    Clock::shared().schedule(delay, context, std::move(fire));
}

}  // namespace ov
