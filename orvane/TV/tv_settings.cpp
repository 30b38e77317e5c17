#include "orvane/TV/tv_settings.h"

#include <QTimer>

namespace ov {

TvSettings &TvSettings::shared() {
    static TvSettings settings;
    return settings;
}

void TvSettings::after(std::chrono::milliseconds delay, QObject *context, std::function<void()> fire) const {
    if (schedule) {
        schedule(delay, context, std::move(fire));
        return;
    }
    QTimer::singleShot(delay, context, std::move(fire));
}

}  // namespace ov
