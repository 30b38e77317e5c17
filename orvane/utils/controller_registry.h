#pragma once

#include <QObject>

#include <memory>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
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
        Entry &entry = entries_[typeid(T)];
        const Entry replaced =
            std::exchange(entry, Entry{raw, std::shared_ptr<void>(controller.release(), &destroy<T>), ++serials_, {}});
        removeDependents(replaced);
        if (!scopes_.empty()) scopes_.back()->types_.push_back(typeid(T));
        return raw;
    }

    // Registers an instance the registry does not own, unless T is registered already; answers
    // the registered one.
    template <typename T>
    T *putIfAbsent(T *instance) {
        auto it = entries_.try_emplace(typeid(T), Entry{instance, nullptr, 0, {}}).first;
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

    // Ties the controller registered under T to the one under Owner, which it was built on and
    // refers to: whatever removes or replaces Owner's entry removes T's too, if it still holds the
    // same controller. Both must be owned by the registry.
    template <typename T, typename Owner>
    void tie() {
        auto owner = entries_.find(typeid(Owner));
        auto dependent = entries_.find(typeid(T));
        if (owner == entries_.end() || dependent == entries_.end()) return;
        owner->second.dependents.push_back({typeid(T), dependent->second.serial});
    }

    // Drops the entry under T (deleting an owned controller) and the entries tied to it; false
    // when there was none.
    template <typename T>
    bool remove() {
        return remove(typeid(T));
    }
    bool remove(std::type_index type) {
        auto it = entries_.find(type);
        if (it == entries_.end()) return false;
        const Entry gone = std::move(it->second);
        entries_.erase(it);
        removeDependents(gone);
        return true;
    }

private:
    struct Dependent {
        std::type_index type;
        quint64 serial;
    };
    struct Entry {
        void *controller = nullptr;
        std::shared_ptr<void> owner;  // empty when not owned
        quint64 serial = 0;           // which put made it; 0 for a referred instance
        std::vector<Dependent> dependents;
    };

    void removeDependents(const Entry &gone) {
        for (const Dependent &dependent : gone.dependents) {
            auto it = entries_.find(dependent.type);
            if (it != entries_.end() && it->second.serial == dependent.serial) remove(dependent.type);
        }
    }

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
    quint64 serials_ = 0;
    std::vector<Scope *> scopes_;
};

}  // namespace ov
