#pragma once

#include "orvane/utils/connectivity_monitor.h"

namespace ov {

// Connectivity from the kernel's link and address notices (NetlinkLinkWatch). Not Qt's network
// information backends: loading them loads every one of them, GLib's with GIO and a thread of
// its own, to watch these same notices, or NetworkManager's view of them.
class LinkConnectivityMonitor : public ConnectivityMonitor {
    Q_OBJECT
public:
    using ConnectivityMonitor::ConnectivityMonitor;

    void start() override;

private:
    bool started_ = false;
};

}  // namespace ov
