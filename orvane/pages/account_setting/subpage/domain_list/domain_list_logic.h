#pragma once

#include "orvane/pages/account_setting/subpage/rule_list/rule_list_logic.h"
#include "orvane/utils/prefs.h"

namespace ov {

// The domain lists' controllers have no state of their own beyond the list's.
struct AddDomainNameState {};
struct ForcedProxyDomainState {};

// A list of domains as typed (trimmed, case kept), checked by isValidDomain.
class DomainListLogic : public RuleListLogic {
    Q_OBJECT

public:
    using RuleListLogic::RuleListLogic;

    // Labels of ASCII letters, digits and hyphens joined by dots, the last one at least two
    // letters, no hyphen first; at most 63 characters a label and 253 in all.
    static bool isValidDomain(const QString &text);

    const QStringList &domainList() const { return entries(); }
    QCoro::Task<void> addDomain(QString text) { return addEntry(std::move(text)); }
    void delDomains(const QStringList &values) { delEntries(values); }

protected:
    std::optional<QString> acceptEntry(const QString &trimmed) const override;
    QString deleteConfirmText(int count) const override;
};

// The domains that bypass the proxy ("keyDomainList").
class AddDomainNameLogic : public DomainListLogic {
    Q_OBJECT

public:
    explicit AddDomainNameLogic(QObject *parent = nullptr) : DomainListLogic(prefs::directDomains, parent) {}
    AddDomainNameState &state() { return state_; }

private:
    AddDomainNameState state_;
};

// The domains that always go through the proxy ("keyProxyDomainList"). The first opening adds
// the public connectivity check, once: the configuration build forces it through the proxy on
// its own until then.
class ForcedProxyDomainLogic : public DomainListLogic {
    Q_OBJECT

public:
    explicit ForcedProxyDomainLogic(QObject *parent = nullptr) : DomainListLogic(prefs::proxyDomains, parent) {}
    ForcedProxyDomainState &state() { return state_; }

    void onInit() override;

protected:
    const Pref<bool> *editedFlag() const override { return &prefs::proxyDomainsEdited; }

private:
    ForcedProxyDomainState state_;
};

}  // namespace ov
