#include "orvane/utils/link_connectivity_monitor.h"

#include <QDebug>

#include "orvane/utils/log.h"
#include "orvane/utils/netlink_link_watch.h"

namespace ov {

void LinkConnectivityMonitor::start() {
    if (started_) return;
    started_ = true;
    // Each report is a change of the uplinks, a new address on the same kind of link included.
    auto *links = new NetlinkLinkWatch(this);
    if (!links->start()) {
        qCDebug(lcNet) << "connectivity: no link notices from the kernel";
        delete links;
        return;
    }
    connect(links, &NetlinkLinkWatch::uplinksChanged, this, &ConnectivityMonitor::changed);
}

}  // namespace ov

#include "moc_link_connectivity_monitor.cpp"
