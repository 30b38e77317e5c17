/*
 * Turns DNS requests into resolvectl commands for the tunnel link and sends them through the
 * helper. setSystemDns() checks and queues a request; a single drain() coroutine takes the queue
 * in order, has apply() do the work and answers the caller. waitForLink() watches the same queue,
 * so a newer request cuts its wait short. The object may be destroyed during a co_await, so a
 * QPointer is checked before members are used again.
 */
#include "system_dns.h"

#include <QDebug>
#include <QPointer>

#include "engine/arg_check.h"
#include "engine/clock.h"
#include "host/helper_service_client.h"
#include "host/log.h"
#include "host/shell_quote.h"

namespace ov::host {

namespace args = engine::args;

namespace {

// ["a", "b"]
QString listText(const QStringList &items) {
    QStringList quoted;
    for (const QString &item : items) quoted << QLatin1Char('"') + item + QLatin1Char('"');
    return QLatin1Char('[') + quoted.join(QLatin1String(", ")) + QLatin1Char(']');
}

}  // namespace

SystemDns::SystemDns(HelperServiceClient *helper, QObject *parent)
    : QObject(parent), helper_(helper), interfaces_([] { return NetworkInterfaces::current(); }),
      tunnelLink_([] { return QString(); }) {}

QStringList SystemDns::dnsCommands(const QString &link, const QStringList &servers) {
    const QString resolvectl = QStringLiteral("resolvectl ");
    if (servers.isEmpty()) return {resolvectl + QStringLiteral("revert ") + shellQuote(link)};
    // "~." is a routing domain that matches every name, which makes systemd-resolved prefer this
    // link's servers.
    return {resolvectl + QStringLiteral("dns ") + shellQuote(link) + QLatin1Char(' ') + shellJoin(servers),
            resolvectl + QStringLiteral("domain ") + shellQuote(link) + QLatin1Char(' ') + shellQuote(QStringLiteral("~.")),
            resolvectl + QStringLiteral("default-route ") + shellQuote(link) + QLatin1Char(' ') + shellQuote(QStringLiteral("yes"))};
}

void SystemDns::setSystemDns(const QVariant &arguments, const engine::MethodResult &result) {
    const QString key = QStringLiteral("dns");
    const QVariantMap map = arguments.toMap();
    // A missing key must be refused here: it would read as an empty list, and that means revert.
    if (!args::isMap(arguments) || !map.contains(key) || !args::isTextList(map.value(key))) return result.success(false);
    const QStringList servers = map.value(key).toStringList();
    qCInfo(lcDns).noquote() << QStringLiteral("dns:") + listText(servers);
    queue_.push_back({servers, result});
    if (!draining_) drain();
}

QCoro::Task<> SystemDns::drain() {
    QPointer<SystemDns> self(this);
    draining_ = true;
    while (!queue_.empty()) {
        // Taken off the queue before it is applied, so that a non-empty queue tells waitForLink()
        // a newer call has come.
        const Pending next = queue_.front();
        queue_.pop_front();
        auto applying = apply(next.servers);
        const bool inPlace = co_await applying;
        if (!self) co_return;
        next.result.success(inPlace);
    }
    draining_ = false;
}

bool SystemDns::hasLink(const QString &link) const { return NetworkInterfaces::find(interfaces_(), link) != nullptr; }

bool SystemDns::linkIsUp(const QString &link) const {
    // Kept in a local because the state found in the list is read after find() returns.
    const QList<NetworkInterfaceState> interfaces = interfaces_();
    const NetworkInterfaceState *state = NetworkInterfaces::find(interfaces, link);
    return state && state->up;
}

QCoro::Task<bool> SystemDns::waitForLink(QString link) {
    QPointer<SystemDns> self(this);
    const std::chrono::milliseconds start = Clock::shared().monotonic();
    while (!linkIsUp(link)) {
        // Tested only while the link is down: a link already up is used even when a newer call is
        // queued.
        if (!queue_.empty() || Clock::shared().monotonic() - start >= timing_.linkWait) co_return false;
        auto pausing = Clock::shared().sleep(timing_.poll);
        co_await pausing;
        if (!self) co_return false;
    }
    co_return true;
}

QCoro::Task<bool> SystemDns::apply(QStringList servers) {
    QPointer<SystemDns> self(this);
    const QString link = tunnelLink_();
    if (link.isEmpty()) {
        qCInfo(lcDns, "dns: no tunnel link is known; nothing to change");
        // Without a link there is nothing to revert, so an empty list counts as done, while
        // servers could not be set.
        co_return servers.isEmpty();
    }
    if (servers.isEmpty()) {
        // The link left with the core: its DNS went with it.
        if (!hasLink(link)) co_return true;
    } else {
        auto waiting = waitForLink(link);
        const bool up = co_await waiting;
        if (!self) co_return false;
        if (!up) {
            qCInfo(lcDns, "dns: the tunnel link %s is not up; nothing changed", qUtf8Printable(link));
            co_return false;
        }
    }
    bool answered = true;
    for (const QString &command : dnsCommands(link, servers)) {
        // A missing reply does not stop the next command.
        auto sending = helper_->postToHelperService(QStringLiteral("macCmd"), {{QStringLiteral("cmd"), command}});
        // The co_await stands first in the "&&": the other way round, one missing reply would keep
        // the later commands from being sent. Only the presence of a reply counts, not its
        // content.
        answered = (co_await sending).has_value() && answered;
        if (!self) co_return false;
    }
    co_return answered;
}

}  // namespace ov::host

#include "moc_system_dns.cpp"
