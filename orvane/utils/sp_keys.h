#pragma once

#include <QString>

namespace ov {

// Preference keys. The builders carry a user id; the constants are the keys the foundation
// owns or reads. Absent keys read as the typed defaults unless noted.
class SPKeys {
public:
    // Where the TV layout keeps a user's custom node list.
    static QString tvCustomNodeListKey(const QString &userId) {
        return QStringLiteral("keyTVCustomNodeList_") + userId;
    }

    // Text: the language tag the user chose; absent = follow the device language.
    static inline const QString klocalLanguageStoreKey = QStringLiteral("klocalLanguageStoreKey");
    // Whole number: theme mode 0 system, 1 light, 2 dark.
    static inline const QString kThemeManagerThemeSaveKey = QStringLiteral("kThemeManagerThemeSaveKey");
    // Text: the device on/off report not yet delivered, "on" or "off"; empty = nothing pending.
    static inline const QString pendingDeviceOnOffOperationKey = QStringLiteral("pendingDeviceOnOffOperationKey");
    // Flag, absent = true: the community page has not been opened yet.
    static inline const QString keyCommunityRead = QStringLiteral("keyCommunityRead");
    // Text: the node list as the service sent it (normally enciphered); empty = no cached list.
    static inline const QString keyNodeList = QStringLiteral("keyNodeList");
    // Flag: the connected flag.
    static inline const QString system_proxy = QStringLiteral("system_proxy");
    // Text: the enciphered launch time.
    static inline const QString login_ts = QStringLiteral("login_ts");
};

}  // namespace ov
