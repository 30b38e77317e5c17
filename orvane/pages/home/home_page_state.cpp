/*
 * Holds the connect switch and the connection phase, and looks the phase's text up on each call.
 */
#include "home_page_state.h"

#include "orvane/generated/s.h"

namespace ov {

void HomePageState::setSwitchState(bool on) {
    if (on == switchState_) return;
    switchState_ = on;
    // Emitted after the store, so a listener that reads switchState() gets the new value.
    emit vpnStateChanged(on);
}

QString HomePageState::connectText() const { return textOf(phase_); }

QString HomePageState::textOf(ConnectPhase phase) {
    const S &s = S::current();
    switch (phase) {
    case ConnectPhase::connecting: return s.home_connecting();
    case ConnectPhase::connected: return s.home_connected();
    case ConnectPhase::disconnecting: return s.home_disconnecting();
    case ConnectPhase::disconnected: break;
    }
    return s.home_connect();
}

}  // namespace ov

#include "moc_home_page_state.cpp"
