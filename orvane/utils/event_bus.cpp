/*
 * Delivers text events to listeners through the Qt event loop. The bus holds weak references in
 * registration order, while each EventSubscription owns its entry, so dropping the subscription
 * ends the registration. fire takes a snapshot of the live entries and queues one call for them
 * all.
 */
#include "orvane/utils/event_bus.h"

#include <QMetaObject>

#include <utility>

namespace ov {

EventBus &EventBus::shared() {
    static EventBus bus;
    return bus;
}

EventBus::EventBus() = default;

void EventBus::fire(const QString &event) {
    // Only the listeners present now receive the event; expired registrations are dropped.
    std::vector<std::shared_ptr<Entry>> receivers;
    receivers.reserve(entries_.size());
    // One pass both prunes dead entries and collects live ones, as strong references that keep
    // them alive until delivery.
    std::erase_if(entries_, [&receivers](const std::weak_ptr<Entry> &weak) {
        auto entry = weak.lock();
        if (!entry || !entry->active) return true;
        receivers.push_back(std::move(entry));
        return false;
    });
    if (receivers.empty()) return;
    QMetaObject::invokeMethod(
        &context_,
        [receivers = std::move(receivers), event] {
            for (const auto &entry : receivers) {
                // Checked again for each entry because a subscription can be cancelled after fire,
                // even by an earlier listener in this loop.
                if (entry->active) entry->listener(event);
            }
        },
        Qt::QueuedConnection);
}

EventSubscription EventBus::listen(Listener listener) {
    auto entry = std::make_shared<Entry>();
    entry->listener = std::move(listener);
    entries_.push_back(entry);
    return EventSubscription(std::move(entry));
}

EventSubscription::EventSubscription(std::shared_ptr<EventBus::Entry> entry) : entry_(std::move(entry)) {}

// The moved-from subscription is left empty, so its destructor cancels nothing.
EventSubscription::EventSubscription(EventSubscription &&other) noexcept : entry_(std::move(other.entry_)) {}

EventSubscription &EventSubscription::operator=(EventSubscription &&other) noexcept {
    if (this != &other) {
        cancel();
        entry_ = std::move(other.entry_);
    }
    return *this;
}

EventSubscription::~EventSubscription() { cancel(); }

void EventSubscription::cancel() {
    if (!entry_) return;
    // The flag must be cleared before the reference is released, since a queued delivery may still
    // hold the entry.
    entry_->active = false;
    entry_.reset();
}

bool EventSubscription::isActive() const { return entry_ && entry_->active; }

}  // namespace ov
