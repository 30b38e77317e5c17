/*
 * Judges whether a typed text may become a domain entry, and words the refusal toast and the
 * delete question. Storing and rebuilding are left to RuleListLogic, which passes texts in already
 * trimmed. An accepted text is returned as typed, so "A.com" and "a.com" count as two entries.
 */
#include "orvane/pages/account_setting/subpage/domain_list/domain_list_logic.h"

#include <QRegularExpression>

#include <algorithm>

#include "orvane/generated/s.h"
#include "orvane/ovsingbox/singbox_build_settings.h"
#include "orvane/utils/detached.h"
#include "orvane/widgets/ov_toast.h"

namespace ov {

bool DomainListLogic::isValidDomain(const QString &text) {
    static const QRegularExpression domain(QRegularExpression::anchoredPattern(
        QStringLiteral("^(?!-)[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)*(\\.[A-Za-z]{2,})$")));
    // A name has at most 253 characters, each of its labels at most 63.
    if (text.size() > 253) return false;
    // "a..com" yields an empty label, which passes the length test and is then refused by the
    // pattern.
    const QStringList labels = text.split(QLatin1Char('.'));
    if (std::any_of(labels.cbegin(), labels.cend(), [](const QString &label) { return label.size() > 63; })) return false;
    return domain.match(text).hasMatch();
}

std::optional<QString> DomainListLogic::acceptEntry(const QString &trimmed) const {
    if (trimmed.isEmpty() || !isValidDomain(trimmed)) {
        OVToast::show(S::current().domain_error());
        return std::nullopt;
    }
    return trimmed;
}

QString DomainListLogic::deleteConfirmText(int count) const { return S::current().domain_del_dec(count); }

void ForcedProxyDomainLogic::onInit() {
    DomainListLogic::onInit();
    // The base call has to come first: adding stores the whole working copy, so seeding before the
    // load would overwrite the saved domains.
    if (!prefs::proxyDomainsEdited.value()) startDetached(addDomain(SingboxBuildSettings::connectivityCheckDomain()), "seed the forced-proxy list");
}

}  // namespace ov

#include "moc_domain_list_logic.cpp"
