/*
 * Turns a typed IPv4 address into a stored entry, or refuses it with a toast. The checks run in a
 * fixed order: format, private ranges, then a clash with the opposite list. The suffix is added
 * between the last two, and RuleListLogic stores the result.
 */
#include "orvane/pages/account_setting/subpage/ip_list/ip_list_logic.h"

#include "orvane/generated/s.h"
#include "orvane/widgets/ov_toast.h"

namespace ov {

namespace {

// True for an empty part as well, so the caller tests for emptiness itself.
bool isAsciiDigits(QStringView part) {
    for (QChar c : part)
        if (c < u'0' || c > u'9') return false;
    return true;
}

}  // namespace

IpListLogic::IpListLogic(const Pref<QStringList> &list, const Pref<QStringList> &otherList, QObject *parent)
    : RuleListLogic(list, parent), otherList_(&otherList) {}

bool IpListLogic::isValidIPv4(const QString &text) {
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4) return false;
    for (const QString &part : parts) {
        if (part.isEmpty() || part.size() > 3 || !isAsciiDigits(part)) return false;
        // "0" alone passes, while "01" and "00" are refused.
        if (part.size() > 1 && part.startsWith(QLatin1Char('0'))) return false;
        if (part.toInt() > 255) return false;
    }
    return true;
}

// Does not validate: toInt gives 0 for a part that is not a number, so acceptEntry calls
// isValidIPv4 first.
bool IpListLogic::isPrivateIPv4(const QString &text) {
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4) return false;
    const int p1 = parts.at(0).toInt();
    const int p2 = parts.at(1).toInt();
    return p1 == 10 || (p1 == 172 && p2 >= 16 && p2 <= 31) || (p1 == 192 && p2 == 168) || p1 == 127 ||
           (p1 == 169 && p2 == 254);
}

QString IpListLogic::normalizeIpCidr(const QString &text) {
    return text + (text.section(QLatin1Char('.'), -1) == QLatin1String("0") ? QStringLiteral("/24") : QStringLiteral("/32"));
}

std::optional<QString> IpListLogic::acceptEntry(const QString &trimmed) const {
    if (trimmed.isEmpty() || !isValidIPv4(trimmed)) {
        OVToast::show(S::current().ip_error());
        return std::nullopt;
    }
    if (isPrivateIPv4(trimmed)) {
        OVToast::show(S::current().ip_private_error());
        return std::nullopt;
    }
    const QString entry = normalizeIpCidr(trimmed);
    // Compared after the suffix is added, because the lists hold entries in that form; a bare
    // address would match none of them.
    if (otherList_->value().contains(entry)) {
        OVToast::show(S::current().ip_conflict_error());
        return std::nullopt;
    }
    return entry;
}

QString IpListLogic::deleteConfirmText(int count) const { return S::current().ip_del_dec(count); }

}  // namespace ov

#include "moc_ip_list_logic.cpp"
