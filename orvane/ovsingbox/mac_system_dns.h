#pragma once

#include <QObject>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

namespace ov {

class WakeSignal;

// Sets the system DNS servers through the host ("setSystemDns"; an empty list puts the
// automatic DNS back). Requests go to the host one at a time, each after the previous one was
// answered, and a request still waiting is replaced by a newer one: the last request wins, and a
// stop's revert always lands after the start's set it follows. UI thread only.
class MacSystemDns : public QObject {
    Q_OBJECT
public:
    static MacSystemDns &instance();

    MacSystemDns();
    ~MacSystemDns() override;

    // Completes when this request, or a newer one that replaced it, was answered; the host's
    // answer, false on any failure.
    QCoro::Task<bool> set(QStringList dns);
    // Completes when no request is waiting or being answered.
    QCoro::Task<void> whenIdle();
    bool isIdle() const { return !sending_; }

private:
    struct Waiter {
        quint64 ticket = 0;  // 0: waits for idle
        std::shared_ptr<WakeSignal> wake;
        bool answer = false;
    };
    QCoro::Task<void> drain();
    void wakeUpTo(quint64 ticket, bool answer);

    std::optional<QStringList> pending_;
    quint64 pendingTicket_ = 0;
    quint64 issued_ = 0;
    bool sending_ = false;
    std::vector<std::shared_ptr<Waiter>> waiters_;
};

}  // namespace ov
