#pragma once

#include <QString>

#include <chrono>
#include <optional>

namespace ov {

// Keeps the same error message from being toasted again within 10 seconds of the time it was
// last shown, on Clock::shared()'s monotonic time.
class ToastMemory {
public:
    static constexpr std::chrono::milliseconds kRepeatAfter{10000};

    // True when `message` may be shown now, which records it as the last toast. Refuses a
    // missing or empty message and the last toast's text within kRepeatAfter of it; a refusal
    // changes nothing.
    bool allow(const std::optional<QString> &message);

private:
    std::optional<QString> lastText_;
    std::chrono::milliseconds lastShown_{0};
};

}  // namespace ov
