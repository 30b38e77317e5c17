/*
 * Follows the machine's usable network links in a table of interfaces, keyed by kernel index, that
 * rtnetlink messages fill and amend. A dump of the links, then one of the addresses, builds the
 * table; readAll() hands the kernel's datagrams to take(), whose end-of-dump messages move the
 * phase on. Once the phase is Watching, each buffer ends in a comparison of the sorted uplink
 * lines with those last reported, and a difference emits the signal. currentKinds() runs the same
 * steps on a temporary object, with poll() in place of the event loop.
 */
#include "orvane/utils/netlink_link_watch.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <chrono>

#include <linux/if_arp.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ov {

namespace {

QString sysNetFile(const QString &name, const char *file) {
    return QStringLiteral("/sys/class/net/") + name + QLatin1Char('/') + QLatin1String(file);
}

// A link name the kernel could have given: one path segment.
bool isPlainName(const QString &name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(QLatin1Char('/'));
}

bool systemWireless(const QString &name) {
    return isPlainName(name) &&
           (QFileInfo::exists(sysNetFile(name, "wireless")) || QFileInfo::exists(sysNetFile(name, "phy80211")));
}

// A tap link is an Ethernet link of a tunnel.
bool isTap(const QString &name) { return isPlainName(name) && QFileInfo::exists(sysNetFile(name, "tun_flags")); }

// The kernel answers a dump at once; this only bounds a wait that should never be.
constexpr std::chrono::milliseconds kDumpTimeout{500};

template <typename Attribute>
QByteArray payload(const Attribute *attribute) {
    return QByteArray(static_cast<const char *>(RTA_DATA(attribute)), int(RTA_PAYLOAD(attribute)));
}

}  // namespace

NetlinkLinkWatch::NetlinkLinkWatch(QObject *parent) : QObject(parent), wireless_(&systemWireless) {}

NetlinkLinkWatch::~NetlinkLinkWatch() {
    if (fd_ >= 0) ::close(fd_);
}

int NetlinkLinkWatch::openSocket(quint32 groups) {
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0) return -1;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = groups;
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool NetlinkLinkWatch::start() {
    if (fd_ >= 0) return true;
    fd_ = openSocket(RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR);
    if (fd_ < 0) return false;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readAll(); });
    // Asked for after the socket has joined its groups, so a change made while the dump runs
    // arrives as a notice and is not missed.
    restartDump();
    return true;
}

std::optional<QStringList> NetlinkLinkWatch::currentKinds() {
    NetlinkLinkWatch watch;
    watch.fd_ = openSocket(0);  // the dumps' answers alone, no notices
    if (watch.fd_ < 0) return std::nullopt;
    watch.restartDump();
    // One deadline spans both dumps; once it has passed, poll() no longer waits, and with nothing
    // to read the caller gets nullopt.
    const QDeadlineTimer deadline(kDumpTimeout);
    while (watch.phase_ != Phase::Watching) {
        pollfd ready{watch.fd_, POLLIN, 0};
        if (::poll(&ready, 1, int(deadline.remainingTime())) <= 0) return std::nullopt;
        watch.readAll();
    }
    return watch.kinds();
}

bool NetlinkLinkWatch::request(quint16 type, quint32 sequence) {
    if (fd_ < 0) return false;
    struct {
        nlmsghdr header;
        rtgenmsg body;
    } message{};
    message.header.nlmsg_len = NLMSG_LENGTH(sizeof message.body);
    message.header.nlmsg_type = type;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    // The kernel repeats this number in its answers, which lets dumpDone() tell the link dump (1)
    // from the address dump (2).
    message.header.nlmsg_seq = sequence;
    message.body.rtgen_family = AF_UNSPEC;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    return ::sendto(fd_, &message, message.header.nlmsg_len, 0, reinterpret_cast<const sockaddr *>(&kernel),
                    sizeof kernel) == ssize_t(message.header.nlmsg_len);
}

void NetlinkLinkWatch::restartDump() {
    // The links are learned afresh; what was reported stays the measure of a change.
    links_.clear();
    phase_ = Phase::Links;
    request(RTM_GETLINK, 1);
}

void NetlinkLinkWatch::dumpDone(quint32 sequence) {
    if (phase_ == Phase::Links && sequence == 1) {
        // One dump at a time on a socket: the addresses follow the links.
        phase_ = Phase::Addresses;
        request(RTM_GETADDR, 2);
    } else if (phase_ == Phase::Addresses && sequence == 2) {
        phase_ = Phase::Watching;
        // Only the first dump sets the baseline silently. After a repeated dump the earlier report
        // stands and take() compares the fresh table with it, so a change among the lost notices
        // is still announced.
        if (!reported_) reported_ = uplinks();
    }
}

void NetlinkLinkWatch::readAll() {
    std::array<char, 65536> buffer;
    // The bound lets the event loop run again under a flood of notices; the notifier fires anew
    // while data is waiting.
    for (int round = 0; round < 64; ++round) {
        sockaddr_nl sender{};
        socklen_t senderLength = sizeof sender;
        const ssize_t got = ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr *>(&sender), &senderLength);
        if (got < 0) {
            // Notices were lost while the queue was full: learn everything again.
            if (errno == ENOBUFS) {
                restartDump();
                continue;
            }
            return;
        }
        // Only the kernel speaks rtnetlink to us.
        if (sender.nl_pid != 0) continue;
        take(QByteArray(buffer.data(), int(got)));
    }
}

void NetlinkLinkWatch::take(const QByteArray &messages) {
    QByteArray copy = messages;
    int remaining = int(copy.size());
    for (auto *header = reinterpret_cast<nlmsghdr *>(copy.data()); NLMSG_OK(header, remaining);
         header = NLMSG_NEXT(header, remaining)) {
        switch (header->nlmsg_type) {
        case NLMSG_DONE:
            dumpDone(header->nlmsg_seq);
            break;
        case RTM_NEWLINK:
        case RTM_DELLINK: {
            if (header->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) break;
            const auto *info = static_cast<const ifinfomsg *>(NLMSG_DATA(header));
            if (header->nlmsg_type == RTM_DELLINK) {
                links_.remove(info->ifi_index);
                break;
            }
            // An existing entry keeps its addresses, and its name when the message carries none; a
            // new index gets an empty entry.
            Link &link = links_[info->ifi_index];
            link.type = info->ifi_type;
            link.flags = info->ifi_flags;
            int length = int(IFLA_PAYLOAD(header));
            for (const rtattr *a = IFLA_RTA(info); RTA_OK(a, length); a = RTA_NEXT(a, length)) {
                if (a->rta_type != IFLA_IFNAME) continue;
                const QByteArray name = payload(a);
                // The kernel's name ends in a NUL byte: the five bytes of "eth0" and its NUL give
                // four characters.
                link.name = QString::fromUtf8(name.constData(), int(qstrnlen(name.constData(), uint(name.size()))));
            }
            break;
        }
        case RTM_NEWADDR:
        case RTM_DELADDR: {
            if (header->nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg))) break;
            const auto *info = static_cast<const ifaddrmsg *>(NLMSG_DATA(header));
            // Link-local and host addresses reach no network.
            if (info->ifa_scope >= RT_SCOPE_LINK) break;
            QByteArray local;
            QByteArray address;
            int length = int(IFA_PAYLOAD(header));
            for (const rtattr *a = IFA_RTA(info); RTA_OK(a, length); a = RTA_NEXT(a, length)) {
                if (a->rta_type == IFA_LOCAL) local = payload(a);
                if (a->rta_type == IFA_ADDRESS) address = payload(a);
            }
            // On a point-to-point link IFA_ADDRESS is the peer's address and IFA_LOCAL our own, so
            // the local one wins; IPv6 messages often carry IFA_ADDRESS alone.
            const QByteArray which = local.isEmpty() ? address : local;
            if (which.isEmpty()) break;
            const QByteArray key = which.toHex() + '/' + QByteArray::number(info->ifa_prefixlen);
            if (header->nlmsg_type == RTM_NEWADDR) {
                // An address for an unlisted index creates a nameless entry, which uplinks() skips
                // until a link message names it; a removal creates none.
                links_[int(info->ifa_index)].addresses.insert(key);
            } else if (links_.contains(int(info->ifa_index))) {
                links_[int(info->ifa_index)].addresses.remove(key);
            }
            break;
        }
        default:
            break;
        }
    }
    // Compared once per buffer, not per message, so several changes in one buffer give one report;
    // a table still being built by a dump is not compared.
    if (phase_ == Phase::Watching) reportIfChanged();
}

QString NetlinkLinkWatch::kindOf(const Link &link) const {
    // Wi-Fi links normally report the Ethernet type too, so only the probe separates them; with an
    // empty probe they count as ethernet.
    if (link.type == ARPHRD_ETHER) return wireless_ && wireless_(link.name) ? QStringLiteral("wifi") : QStringLiteral("ethernet");
    return QStringLiteral("other");
}

QStringList NetlinkLinkWatch::uplinks() const {
    QStringList lines;
    for (const Link &link : links_) {
        // IFF_UP says the link is switched on, IFF_RUNNING that it is operational; an unplugged
        // cable typically clears only the second.
        const bool up = (link.flags & IFF_UP) && (link.flags & IFF_RUNNING);
        const bool loopback = (link.flags & IFF_LOOPBACK) || link.type == ARPHRD_LOOPBACK;
        // Tunnels (tun and WireGuard carry no hardware address type) lead through an uplink.
        const bool tunnel = link.type == ARPHRD_NONE || link.type == ARPHRD_VOID || link.type == ARPHRD_TUNNEL ||
                            link.type == ARPHRD_TUNNEL6 || (link.type == ARPHRD_ETHER && isTap(link.name));
        if (!up || loopback || tunnel || link.addresses.isEmpty() || link.name.isEmpty()) continue;
        QStringList addresses(link.addresses.cbegin(), link.addresses.cend());
        // QSet and QHash have no stable order; without this sort and the one over the lines, equal
        // states could compare as different.
        addresses.sort();
        // For example "eth0 ethernet c0a80105/24"; kinds() relies on the kind being the second
        // word, which holds because the kernel allows no spaces in link names.
        lines << link.name + QLatin1Char(' ') + kindOf(link) + QLatin1Char(' ') + addresses.join(QLatin1Char(','));
    }
    lines.sort();
    return lines;
}

QStringList NetlinkLinkWatch::kinds() const {
    QStringList found;
    for (const QString &line : uplinks()) {
        const QString kind = line.section(QLatin1Char(' '), 1, 1);
        if (!found.contains(kind)) found << kind;
    }
    found.sort();
    return found.isEmpty() ? QStringList{QStringLiteral("none")} : found;
}

void NetlinkLinkWatch::reportIfChanged() {
    const QStringList now = uplinks();
    if (reported_ && *reported_ == now) return;
    reported_ = now;
    // After a change of address alone the signal carries the same kinds as before, so a listener
    // must not take it to mean a new kind.
    emit uplinksChanged(kinds());
}

}  // namespace ov

#include "moc_netlink_link_watch.cpp"
