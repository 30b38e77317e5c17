#pragma once

#include <QObject>
#include <QString>

#include "orvane/net_req/user_device_detail_list.h"

namespace ov {

// Which pop-up of its own the home page shows now; at most one at a time.
enum class CurDialog { none, globalNotice };

// The home page's connection phase. The shown text follows the current language, so a language
// change mid-connect never leaves a stale text that no comparison recognises.
enum class ConnectPhase { disconnected, connecting, connected, disconnecting };

// The observable state of the home page. UI thread only.
class HomePageState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool showUrgentNotice = false;
    QString urgentNotice;
    CurDialog curDialog = CurDialog::none;
    // This device's record while connected; empty otherwise.
    UserDeviceDetailList localDevice;

    bool switchState() const { return switchState_; }
    // Storing the value already held does nothing; a new value emits vpnStateChanged.
    void setSwitchState(bool on);

    ConnectPhase phase() const { return phase_; }
    void setPhase(ConnectPhase phase) { phase_ = phase; }
    // The phase in the current language: "TAP TO CONNECT", "CONNECTING...", ...
    QString connectText() const;
    static QString textOf(ConnectPhase phase);

signals:
    void vpnStateChanged(bool on);

private:
    bool switchState_ = false;
    ConnectPhase phase_ = ConnectPhase::disconnected;
};

}  // namespace ov
