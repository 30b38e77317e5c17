#pragma once

#include <memory>
#include <utility>

namespace ov::test {

// Installs a replacement as the process-wide instance of `Shared` (any class with the
// `replaceShared(std::unique_ptr<Shared>)` seam) for one scope, and puts back what was there
// before when the scope ends. The replacement stays reachable through the handle.
template <typename Shared, typename Replacement = Shared>
class ScopedShared {
public:
    explicit ScopedShared(std::unique_ptr<Replacement> replacement = std::make_unique<Replacement>())
        : installed_(replacement.get()), previous_(Shared::replaceShared(std::move(replacement))) {}
    ~ScopedShared() { Shared::replaceShared(std::move(previous_)); }
    ScopedShared(const ScopedShared &) = delete;
    ScopedShared &operator=(const ScopedShared &) = delete;

    Replacement *get() const { return installed_; }
    Replacement *operator->() const { return installed_; }
    Replacement &operator*() const { return *installed_; }

private:
    Replacement *installed_;
    std::unique_ptr<Shared> previous_;
};

}  // namespace ov::test
