/*
 * Sends system DNS lists to the host one at a time, with the newest replacing any that still
 * waits. Each set() takes a ticket and sleeps until drain() has an answer for that ticket or a
 * later one.
 */
#include "orvane/ovsingbox/mac_system_dns.h"

#include <QCoreApplication>
#include <QPointer>
#include <QVariantMap>

#include "orvane/ovsingbox/host_call.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/wake_signal.h"

namespace ov {

MacSystemDns &MacSystemDns::instance() {
    static QPointer<MacSystemDns> shared;
    if (!shared) shared = new MacSystemDns();
    // A first call may come before the application object exists; a later one then hands over
    // ownership.
    if (!shared->parent() && QCoreApplication::instance()) shared->setParent(QCoreApplication::instance());
    return *shared;
}

MacSystemDns::MacSystemDns() = default;

MacSystemDns::~MacSystemDns() {
    for (const auto &waiter : waiters_) waiter->wake->fire();
}

QCoro::Task<bool> MacSystemDns::set(QStringList dns) {
    auto waiter = std::make_shared<Waiter>(Waiter{++issued_, std::make_shared<WakeSignal>()});
    // Listed before drain() starts, because a QCoro task runs at once up to its first suspension.
    waiters_.push_back(waiter);
    pending_ = std::move(dns);
    pendingTicket_ = waiter->ticket;
    if (!sending_) startDetached(drain(), "system DNS");
    co_await WakeSignal::wait(waiter->wake);
    co_return waiter->answer;
}

QCoro::Task<void> MacSystemDns::whenIdle() {
    if (!sending_) co_return;
    auto waiter = std::make_shared<Waiter>(Waiter{0, std::make_shared<WakeSignal>()});
    waiters_.push_back(waiter);
    co_await WakeSignal::wait(waiter->wake);
}

void MacSystemDns::wakeUpTo(quint64 ticket, bool answer) {
    // While ticket 1 is being sent, 2 and 3 arrive: only 3's list goes out, and its answer wakes
    // both. Ticket 0 marks a whenIdle() caller.
    std::erase_if(waiters_, [&](const std::shared_ptr<Waiter> &waiter) {
        const bool due = waiter->ticket == 0 ? !sending_ : waiter->ticket <= ticket;
        if (!due) return false;
        waiter->answer = answer;
        waiter->wake->fire();
        return true;
    });
}

QCoro::Task<void> MacSystemDns::drain() {
    QPointer<MacSystemDns> self(this);
    sending_ = true;
    while (pending_) {
        const QStringList dns = *std::exchange(pending_, std::nullopt);
        const quint64 ticket = pendingTicket_;
        auto setting = callHostForFlag(QStringLiteral("setSystemDns"), QVariantMap{{QStringLiteral("dns"), dns}});
        const bool ok = co_await setting;
        if (!self) co_return;
        // Cleared before the waking, or whenIdle() callers would not be due.
        if (!pending_) sending_ = false;
        wakeUpTo(ticket, ok);
    }
}

}  // namespace ov

#include "moc_mac_system_dns.cpp"
