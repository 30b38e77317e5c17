/*
 * Maps connect modes to text and back; the reverse lookup tries each mode's forward name, so the
 * two directions agree.
 */
#include "orvane/vpn_serve/connect_mode.h"

namespace ov {

QString connectModeName(ConnectMode mode) {
    switch (mode) {
    case ConnectMode::smart: return QStringLiteral("smart");
    case ConnectMode::global: return QStringLiteral("global");
    case ConnectMode::wireguard: return QStringLiteral("wireguard");
    }
    // Reached only by a value outside the three members.
    return QStringLiteral("smart");
}

std::optional<ConnectMode> connectModeFromName(const QString &name) {
    for (ConnectMode mode : {ConnectMode::smart, ConnectMode::global, ConnectMode::wireguard}) {
        if (connectModeName(mode) == name) return mode;
    }
    return std::nullopt;
}

}  // namespace ov
