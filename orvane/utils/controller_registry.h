#pragma once

#include <QObject>

#include <memory>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>


namespace ov {

// The screens' controllers, one per type, looked up by type. A controller put in with a
// unique_ptr belongs to the registry and is deleted when removed or replaced (QObjects later,
// from the event loop, so a controller may remove itself); one put in by pointer is only
// referred to (an app-wide single instance) and must outlive its entry. UI thread only.
class ControllerRegistry {
public:
    // Records the types of the owned controllers put in while it is the innermost scope, so
    // whoever opened it (a route) can remove them again.
    class Scope {
    public:
        explicit Scope(ControllerRegistry &registry) : registry_(registry) { registry_.scopes_.push_back(this); }
        ~Scope() { std::erase(registry_.scopes_, this); }
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;
        const std::vector<std::type_index> &types() const { return types_; }

    private:
        friend class ControllerRegistry;
        ControllerRegistry &registry_;
        std::vector<std::type_index> types_;
    };

    static ControllerRegistry &shared();

    ControllerRegistry() = default;
    ControllerRegistry(const ControllerRegistry &) = delete;
    ControllerRegistry &operator=(const ControllerRegistry &) = delete;

    // Registers `controller` under T, replacing (and deleting) one registered before.
    template <typename T>
    T *put(std::unique_ptr<T> controller) {
        T *raw = controller.get();
        entries_[typeid(T)] = Entry{raw, std::shared_ptr<void>(controller.release(), &destroy<T>)};
        if (!scopes_.empty()) scopes_.back()->types_.push_back(typeid(T));
        return raw;
    }

    // Registers an instance the registry does not own, unless T is registered already; answers
    // the registered one.
    template <typename T>
    T *putIfAbsent(T *instance) {
        auto it = entries_.try_emplace(typeid(T), Entry{instance, nullptr}).first;
        return static_cast<T *>(it->second.controller);
    }

    // The controller registered under T, or the one `make()` returns (a unique_ptr<T>), which
    // is registered first.
    template <typename T, typename Make>
    T *findOrPut(Make &&make) {
        if (T *found = find<T>()) return found;
        return put<T>(make());
    }

    // The controller registered under T; nullptr when none.
    template <typename T>
    T *find() const {
        auto it = entries_.find(typeid(T));
        return it == entries_.end() ? nullptr : static_cast<T *>(it->second.controller);
    }

    template <typename T>
    bool isRegistered() const {
        return entries_.contains(typeid(T));
    }

    // Drops the entry under T (deleting an owned controller); false when there was none.
    template <typename T>
    bool remove() {
        return entries_.erase(typeid(T)) > 0;
    }
    bool remove(std::type_index type) { return entries_.erase(type) > 0; }

private:
    struct Entry {
        void *controller = nullptr;
        std::shared_ptr<void> owner;  // empty when not owned
    };

    template <typename T>
    static void destroy(void *controller) {
        T *typed = static_cast<T *>(controller);
        if constexpr (std::is_base_of_v<QObject, T>) {
            typed->deleteLater();
        } else {
            delete typed;
        }
    }

    std::unordered_map<std::type_index, Entry> entries_;
    std::vector<Scope *> scopes_;
};

}  // namespace ov
