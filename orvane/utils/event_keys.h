#pragma once

#include <QString>

// The texts fired on the app-wide event bus. Two of them are also preference keys of the same
// name; firing an event never writes the preference.
namespace ov::EventKeys {

// The user record or its account information changed.
inline const QString kOVUserInfoChangedNotification = QStringLiteral("kOVUserInfoChangedNotification");
// A user signed in or out.
inline const QString kovPassportLoginStatusChanged = QStringLiteral("kovPassportLoginStatusChanged");
// The connection state changed; listeners read "system_proxy".
inline const QString kvpnStatusChangedNotificationKey = QStringLiteral("kvpnStatusChangedNotificationKey");
// The VPN must be closed.
inline const QString kvpnShouldCloseNotificationKey = QStringLiteral("kvpnShouldCloseNotificationKey");
// The VPN must be opened.
inline const QString kvpnShouldOpenNotificationKey = QStringLiteral("kvpnShouldOpenNotificationKey");
// The language changed.
inline const QString klocalLanguageStoreKey = QStringLiteral("klocalLanguageStoreKey");
// The community page has been opened.
inline const QString keyCommunityRead = QStringLiteral("keyCommunityRead");
// The selected DNS servers changed.
inline const QString selectdnschanged = QStringLiteral("selectdnschanged");

}  // namespace ov::EventKeys
