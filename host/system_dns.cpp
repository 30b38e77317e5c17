#include "system_dns.h"

#include <QDebug>
#include <QPointer>

#include "engine/arg_check.h"
#include "host/helper_service_client.h"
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
    : QObject(parent), helper_(helper), interfaces_([] { return NetworkInterfaces::current(); }) {}

QString SystemDns::dnsCommand(const QString &link, const QStringList &servers) {
    if (servers.isEmpty()) return QLatin1String("resolvectl revert ") + shellQuote(link);
    return QLatin1String("resolvectl dns ") + shellQuote(link) + QLatin1Char(' ') + shellJoin(servers);
}

QStringList SystemDns::listNetworkServices() const { return NetworkInterfaces::listNetworkServices(interfaces_()); }

void SystemDns::setSystemDns(const QVariant &arguments, const engine::MethodResult &result) {
    const QString key = QStringLiteral("dns");
    const QVariantMap map = arguments.toMap();
    if (!args::isMap(arguments) || !map.contains(key) || !args::isTextList(map.value(key))) return result.success(false);
    const QStringList servers = map.value(key).toStringList();
    qInfo().noquote() << QStringLiteral("dns:") + listText(servers);
    queue_.push_back({servers, result});
    if (!draining_) drain();
}

QCoro::Task<> SystemDns::drain() {
    QPointer<SystemDns> self(this);
    draining_ = true;
    while (!queue_.empty()) {
        const Pending next = queue_.front();
        queue_.pop_front();
        auto setting = setDnsServersThroughHelper(next.servers);
        co_await setting;
        if (!self) co_return;
        next.result.success(true);
    }
    draining_ = false;
}

QCoro::Task<> SystemDns::setDnsServersThroughHelper(QStringList servers) {
    QPointer<SystemDns> self(this);
    const QStringList links = listNetworkServices();
    for (const QString &link : links) {
        // Replies, and missing replies, change nothing: the next link is still set.
        auto sending = helper_->postToHelperService(QStringLiteral("macCmd"),
                                                    {{QStringLiteral("cmd"), dnsCommand(link, servers)}});
        co_await sending;
        if (!self) co_return;
    }
}

}  // namespace ov::host
