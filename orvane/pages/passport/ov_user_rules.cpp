/*
 * Edits JSON rule lists taken by value, so a caller sees the change only in the returned list. The
 * domain merges differ just in their target values and share one routine, which scans for the
 * target rule and the anchor, then folds, removes and reinserts. Without an anchor, a rule goes to
 * the front of the list.
 */
#include <QJsonObject>
#include <QSet>

#include "orvane/pages/passport/ov_user.h"
#include "orvane/utils/ov_config_patches.h"

namespace ov {

namespace {

const QString kDomainSuffix = QStringLiteral("domain_suffix");
const QString kServer = QStringLiteral("server");
const QString kOutbound = QStringLiteral("outbound");

// toObject() would silently turn a non-object into an empty object, so the type is checked first
// and the index reported.
QJsonObject ruleAt(const QJsonArray &rules, qsizetype i) {
    if (!rules.at(i).isObject()) throw ConfigPatchError(QStringLiteral("rules[%1] is not an object").arg(i));
    return rules.at(i).toObject();
}

// The DNS anchor: a "query_type" rule answered by "remote". The route anchor: private addresses
// routed "direct".
bool isAnchor(const QJsonObject &rule, bool isDns) {
    if (isDns) return rule.contains(QStringLiteral("query_type")) && rule.value(kServer) == QJsonValue(QStringLiteral("remote"));
    return rule.value(QStringLiteral("ip_is_private")) == QJsonValue(true) && rule.value(kOutbound) == QJsonValue(QStringLiteral("direct"));
}

qsizetype anchorIndex(const QJsonArray &rules, bool isDns) {
    for (qsizetype i = 0; i < rules.size(); ++i)
        if (isAnchor(ruleAt(rules, i), isDns)) return i;
    return -1;
}

// Keeps the first occurrence of each value, so the order of the remaining suffixes is stable.
QJsonArray withoutDuplicates(const QJsonArray &values) {
    QJsonArray unique;
    for (const QJsonValue &value : values)
        if (!unique.contains(value)) unique.append(value);
    return unique;
}

QJsonArray mergeDomains(QJsonArray rules, const QStringList &domains, bool isDns, const QString &dnsTarget,
                        const QString &routeTarget) {
    const QString key = isDns ? kServer : kOutbound;
    const QJsonValue target(isDns ? dnsTarget : routeTarget);
    qsizetype b = -1;
    qsizetype a = -1;
    // Stops once both indexes are found, so rules behind them are neither checked nor merged; a
    // second rule for the same target stays as it is.
    for (qsizetype i = 0; i < rules.size() && (a < 0 || b < 0); ++i) {
        const QJsonObject rule = ruleAt(rules, i);
        if (b < 0 && rule.contains(kDomainSuffix) && rule.value(key) == target) b = i;
        if (a < 0 && isAnchor(rule, isDns)) a = i;
    }
    QJsonObject merged = b >= 0 ? rules.at(b).toObject() : QJsonObject{{kDomainSuffix, QJsonArray()}, {key, target}};
    const QJsonValue existing = merged.value(kDomainSuffix);
    QJsonArray suffixes;
    if (existing.isArray() || existing.isString()) {
        // A lone string is wrapped, so "a.com" plus the domain "b.com" becomes ["a.com", "b.com"].
        suffixes = existing.isArray() ? existing.toArray() : QJsonArray{existing};
        for (const QString &domain : domains) suffixes.append(domain);
        suffixes = withoutDuplicates(suffixes);
    }
    // Nothing to match on: a target rule left without suffixes is dropped, and no new one is
    // added.
    if (suffixes.isEmpty()) {
        if (b >= 0) rules.removeAt(b);
        return rules;
    }
    merged.insert(kDomainSuffix, suffixes);
    if (b >= 0) {
        rules.removeAt(b);
        // Removing a rule ahead of the anchor shifts the anchor down: with b = 1 and a = 4 the
        // anchor moves to 3, and the merged rule goes in at 4.
        if (b < a) --a;
    }
    rules.insert(a >= 0 ? a + 1 : 0, merged);
    return rules;
}

}  // namespace

QJsonArray OVUser::modifyRules(QJsonArray rules, const QStringList &domains, bool isDns) {
    return mergeDomains(std::move(rules), domains, isDns, QStringLiteral("local"), QStringLiteral("direct"));
}

QJsonArray OVUser::addProxyDomainsRules(QJsonArray rules, const QStringList &domains, bool isDns) {
    return mergeDomains(std::move(rules), domains, isDns, QStringLiteral("google"), QStringLiteral("proxy"));
}

QJsonArray OVUser::addTVCN3Rules(QJsonArray rules, const QStringList &domains, bool isDns) {
    return mergeDomains(std::move(rules), domains, isDns, QStringLiteral("local"), QStringLiteral("cn3"));
}

QJsonArray OVUser::addIpRules(QJsonArray rules, const QStringList &ipRanges, const QString &outbound) {
    if (ipRanges.isEmpty()) return rules;
    const qsizetype a = anchorIndex(rules, false);
    QStringList unique = ipRanges;
    unique.removeDuplicates();
    // Goes directly behind the anchor, so a later call's rule lands ahead of an earlier one's.
    rules.insert(a >= 0 ? a + 1 : 0, QJsonObject{{QStringLiteral("ip_cidr"), QJsonArray::fromStringList(unique)}, {kOutbound, outbound}});
    return rules;
}

}  // namespace ov
