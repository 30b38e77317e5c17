/*
 * Reads and writes of the node and mode both end in takeNode or takeMode, which compare with the
 * cached copy and emit only on a difference, so a mere read can signal a change. Setters start the
 * write detached, then update the cache at once. The connected flag stays in memory.
 */
#include "orvane/vpn_serve/vpn_manager.h"

#include <QJsonDocument>

#include "orvane/utils/detached.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/prefs.h"

namespace ov {

// curNode_ is declared before curNodeJson_, so it is already built when serialised here; a first
// read that yields the default node emits nothing.
VPNManager::VPNManager(QObject *parent) : QObject(parent), curNodeJson_(curNode_.toJson().toJson()) {}

NodeModel VPNManager::curNode() {
    takeNode(getStoredNode());
    return curNode_;
}

void VPNManager::setCurNode(const NodeModel &node) {
    storeNode(node);
    takeNode(node);
}

ConnectMode VPNManager::curMode() {
    takeMode(getStoredMode());
    return curMode_;
}

void VPNManager::setCurMode(ConnectMode mode) {
    storeMode(mode);
    takeMode(mode);
}

void VPNManager::setIsConnected(bool connected) {
    if (connected == isConnected_) return;
    isConnected_ = connected;
    emit isConnectedChanged();
}

void VPNManager::takeNode(NodeModel node) {
    // Nodes count as equal when their JSON matches, so a field toJson leaves out cannot trigger
    // the signal.
    QByteArray json = node.toJson().toJson();
    if (json == curNodeJson_) return;
    // Both fields change before the signal, so a slot that reads the same node back stops at the
    // comparison above.
    curNode_ = std::move(node);
    curNodeJson_ = std::move(json);
    emit curNodeChanged();
}

void VPNManager::takeMode(ConnectMode mode) {
    if (mode == curMode_) return;
    curMode_ = mode;
    emit curModeChanged();
}

NodeModel VPNManager::getStoredNode() const {
    const QString stored = prefs::currentNode.value();
    if (stored.isEmpty()) return {};
    const QString plain = OVCommonUtils::ovSafeDecode(stored);
    if (plain.isEmpty()) return {};
    // Only this class writes the key; anything that does not read back is the smart node.
    const QJsonDocument document = QJsonDocument::fromJson(plain.toUtf8());
    if (!document.isObject()) return {};
    return NodeModel::fromJson(document.object()).value_or(NodeModel());
}

void VPNManager::storeNode(const NodeModel &node) {
    startDetached(prefs::currentNode.set(OVCommonUtils::oveEncryptStr(QString::fromUtf8(node.toJson().toJson()))),
                  "current node save");
}

ConnectMode VPNManager::getStoredMode() const {
    const QString stored = prefs::currentMode.value();
    if (stored.isEmpty()) return ConnectMode::smart;
    const QString plain = OVCommonUtils::ovSafeDecode(stored);
    if (plain.isEmpty()) return ConnectMode::smart;
    // The match is exact: "Global" is no member's name and reads as smart.
    return connectModeFromName(plain).value_or(ConnectMode::smart);
}

void VPNManager::storeMode(ConnectMode mode) {
    startDetached(prefs::currentMode.set(OVCommonUtils::oveEncryptStr(connectModeName(mode))), "current mode save");
}

}  // namespace ov

#include "moc_vpn_manager.cpp"
