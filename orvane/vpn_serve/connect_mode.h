#pragma once

#include <QString>

#include <optional>

namespace ov {

// How traffic is routed. Stored by member name; `wireguard` is only ever read back.
enum class ConnectMode { smart, global, wireguard };

QString connectModeName(ConnectMode mode);
// The member with this exact name, or none.
std::optional<ConnectMode> connectModeFromName(const QString &name);

}  // namespace ov
