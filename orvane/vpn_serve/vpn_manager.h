#pragma once

#include <QObject>
#include <QString>

#include "orvane/pages/node_list/node_model.h"
#include "orvane/vpn_serve/connect_mode.h"

namespace ov {

// The user's current node and connect mode, kept enciphered in the preference store so they
// survive restarts, plus a mirror of the connected flag for the pages. Every read goes to the
// store, so the next reader sees what any writer stored. UI thread only.
class VPNManager : public QObject {
    Q_OBJECT
public:

    explicit VPNManager(QObject *parent = nullptr);

    // Reloads the stored node (the smart node when none is stored or it cannot be read).
    NodeModel curNode();
    // Stores the node (without waiting for the write), then takes it.
    void setCurNode(const NodeModel &node);
    // Reloads the stored mode (smart when none is stored or it cannot be read).
    ConnectMode curMode();
    void setCurMode(ConnectMode mode);

    // Mirror of "system_proxy" that the pages set when the connection state changes.
    bool isConnected() const { return isConnected_; }
    void setIsConnected(bool connected);

    // Asks the views bound to the manager to rebuild.
    void update() { emit updated(); }

signals:
    void curNodeChanged();
    void curModeChanged();
    void isConnectedChanged();
    void updated();

private:
    NodeModel getStoredNode() const;
    void storeNode(const NodeModel &node);
    ConnectMode getStoredMode() const;
    void storeMode(ConnectMode mode);
    void takeNode(NodeModel node);
    void takeMode(ConnectMode mode);

    bool isConnected_ = false;
    NodeModel curNode_;
    QByteArray curNodeJson_;  // curNode_ as stored, to tell a change
    ConnectMode curMode_ = ConnectMode::smart;
};

}  // namespace ov
