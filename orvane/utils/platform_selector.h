#pragma once

#include <optional>
#include <stdexcept>
#include <utility>

namespace ov {

// A value chosen per platform: this platform's value when set, else the default.
template <typename T>
class PlatformSelector {
public:
    PlatformSelector() = default;
    PlatformSelector(std::optional<T> current, std::optional<T> defaultValue)
        : current_(std::move(current)), default_(std::move(defaultValue)) {}

    static PlatformSelector withDefault(T value) { return PlatformSelector(std::nullopt, std::move(value)); }

    // Throws std::logic_error when neither value is set: a programming error of the caller.
    const T &selector() const {
        if (current_) return *current_;
        if (default_) return *default_;
        throw std::logic_error("Uninitialized current platform value");
    }

private:
    std::optional<T> current_;
    std::optional<T> default_;
};

}  // namespace ov
