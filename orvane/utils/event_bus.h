#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace ov {

class EventSubscription;

// The app-wide bus of text events. Use it on the UI thread only. A fired event is delivered
// later from the event loop, to the listeners registered when it was fired, in registration
// order; a listener cancelled before delivery gets nothing.
class EventBus {
public:
    using Listener = std::function<void(const QString &event)>;

    static EventBus &shared();

    EventBus();
    EventBus(const EventBus &) = delete;
    EventBus &operator=(const EventBus &) = delete;

    void fire(const QString &event);

    // The listener hears every event fired from now on until the subscription is cancelled or
    // destroyed: keep the subscription as long as the listener should run.
    [[nodiscard]] EventSubscription listen(Listener listener);

    struct Entry {
        Listener listener;
        bool active = true;
    };

private:
    QObject context_;  // delivery runs on its thread's event loop
    std::vector<std::weak_ptr<Entry>> entries_;  // registration order
};

// Owns one registration on the bus; cancelling (or destroying) it stops delivery at once,
// including events fired before but not delivered yet.
class EventSubscription {
public:
    EventSubscription() = default;
    explicit EventSubscription(std::shared_ptr<EventBus::Entry> entry);
    EventSubscription(EventSubscription &&other) noexcept;
    EventSubscription &operator=(EventSubscription &&other) noexcept;
    ~EventSubscription();

    void cancel();
    bool isActive() const;

private:
    std::shared_ptr<EventBus::Entry> entry_;
};

}  // namespace ov
