#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include "orvane/utils/pref.h"

// Every preference of the App, each declared once with its key in the store, its type and the
// value an absent key reads as. The key strings are what earlier versions stored: never change
// one, or users lose the value.
namespace ov::prefs {

// --- Session and connection ---

// The connected flag.
inline const Pref<bool> connected{QStringLiteral("system_proxy"), false};
// The enciphered launch time, sent with every request.
inline const Pref<QString> launchTime{QStringLiteral("login_ts"), {}};
// The user's consent to the privacy policy; the launch time is stored until it is given.
inline const Pref<bool> privacyAgreed{QStringLiteral("agree"), false};
// The user record, enciphered JSON; empty = signed out.
inline const Pref<QString> userRecord{QStringLiteral("klocalUserInfoSaveKey"), {}};
// JSON object: the names the user gave their devices, by device id.
inline const Pref<QString> deviceNames{QStringLiteral("keyDeviceDiyNameMap"), {}};
// The device on/off report not yet delivered, "on" or "off"; empty = nothing pending.
inline const Pref<QString> pendingDeviceOnOff{QStringLiteral("pendingDeviceOnOffOperationKey"), {}};
// The remembered sign-in's account (its password is in the system secret store).
inline const Pref<QString> rememberedAccount{QStringLiteral("kuserRememberAccountKey"), {}};
// Passwords earlier versions stored here, enciphered or plain: moved to the secret store, then removed.
inline const Pref<QString> rememberedEncryptedPassword{QStringLiteral("kuserRememberEncryptPasswordKey"), {}};
inline const Pref<QString> rememberedPlainPassword{QStringLiteral("kuserRememberPasswordKey"), {}};
// The user was told that the desktop's secret store could not keep a password.
inline const Pref<bool> passwordNotKeptTold{QStringLiteral("kdesktopPasswordNotKeptToldKey"), false};

// --- Nodes ---

// The node list as the service sent it (normally enciphered); empty = no cached list.
inline const Pref<QString> nodeList{QStringLiteral("keyNodeList"), {}};
// The node and mode last chosen, enciphered.
inline const Pref<QString> currentNode{QStringLiteral("curNode"), {}};
inline const Pref<QString> currentMode{QStringLiteral("curMode"), {}};
// The user said not to be asked again before switching to the global mode.
inline const Pref<bool> noGlobalSwitchTips{QStringLiteral("keyNoTipsSwitchGlobal"), false};
// TV layout: the best nodes of the last test, and each user's own node list (by user id).
inline const Pref<QString> tvBestNodeList{QStringLiteral("keyBestNodeList"), {}};
inline const PrefFamily<QString> tvCustomNodeList{QStringLiteral("keyTVCustomNodeList_"), {}};

// --- Engine settings (OVSingBox reads them at start and writes them through its setters) ---

// JSON of DNSSettingModel; empty = the built-in servers.
inline const Pref<QString> dnsSetting{QStringLiteral("dnsSettingStoreKey4.2.8"), {}};
inline const Pref<bool> uiEnable{QStringLiteral("kuiEnableStoreKey"), false};
inline const Pref<bool> localDnsEnable{QStringLiteral("kdnsEnableStoreKey"), false};
inline const Pref<bool> backCNMode{QStringLiteral("kbackCNModeEnableStoreKey"), false};
inline const Pref<bool> btMode{QStringLiteral("btModeEnableStoreKey"), false};
inline const Pref<bool> closeAllConnections{QStringLiteral("kcloseAllConnectsWhenSwitchingStoreKey"), true};
inline const Pref<bool> ipv6{QStringLiteral("kenableIpv6StoreKey"), false};
inline const Pref<bool> fakeIp{QStringLiteral("kenableFakeIpStoreKey4.2.8"), true};
inline const Pref<bool> alwaysOn{QStringLiteral("kappleAwaysOnKey"), false};
inline const Pref<bool> blockAds{QStringLiteral("kblockadsKey"), false};
inline const Pref<bool> connectWhenAppStarts{QStringLiteral("kdesktopConnectVPNWhenAppStartKey"), false};
inline const Pref<bool> launchAtLogin{QStringLiteral("kdesktopEnableBootKey"), false};
// TV forwarding; absent = on inside mainland China's time zone (read with valueOr).
inline const Pref<bool> tvDetour{QStringLiteral("kDetourSettingTvKey"), false};
// Stored for the other desktop platform; nothing here reads them.
inline const Pref<bool> windowsProxyMode{QStringLiteral("kWindowsProxyModeKey"), true};
inline const Pref<bool> windowsTunMode{QStringLiteral("kTunModeKey"), true};
inline const Pref<QString> dedicatedLineProtocol{QStringLiteral("kDedicatedLineProtocolKey426"), QStringLiteral("NEW_TCP")};
inline const Pref<QString> serverProtocol{QStringLiteral("kServerProtocolKey426"), QStringLiteral("NEW_TCP")};
// Forwarding: "auto", "iplc" or "direct".
inline const Pref<QString> detour{QStringLiteral("kDetourSettingKey"), QStringLiteral("auto")};
// The core in the working directory must be replaced by the bundled one.
inline const Pref<bool> coreNeedsUpdate{QStringLiteral("singboxcoreneedupdate3.4.8"), true};

// --- Rule lists ---

// Processes ticked to bypass the proxy / to always go through it, and those added by hand.
inline const Pref<QStringList> disallowedProcesses{QStringLiteral("disallowedDesktopProcessesKey"), {}};
inline const Pref<QStringList> forcedProxyProcesses{QStringLiteral("forcedProxyDesktopProcessesKey"), {}};
inline const Pref<QStringList> addedDisallowedProcesses{QStringLiteral("addedDesktopProcessesKey"), {}};
inline const Pref<QStringList> addedForcedProxyProcesses{QStringLiteral("addedForcedProxyDesktopProcessesKey"), {}};
// Domains and addresses that bypass the proxy / always go through it.
inline const Pref<QStringList> directDomains{QStringLiteral("keyDomainList"), {}};
inline const Pref<QStringList> proxyDomains{QStringLiteral("keyProxyDomainList"), {}};
// The forced-proxy domain list was seeded or edited once.
inline const Pref<bool> proxyDomainsEdited{QStringLiteral("keyIsEditProxyDomainList"), false};
inline const Pref<QStringList> directIps{QStringLiteral("keyIpDirectList"), {}};
inline const Pref<QStringList> proxyIps{QStringLiteral("keyIpProxyList"), {}};
// Mobile layout: the packages that bypass the proxy, and the installed-application list.
inline const Pref<QStringList> disabledAndroidPackages{QStringLiteral("disableAndroidAppKey"),
                                                       {QStringLiteral("com.tencent.mm"), QStringLiteral("com.eg.android.AlipayGphone")}};
inline const Pref<QString> installedAppsCache{QStringLiteral("app_info_list"), {}};

// --- Appearance and pages ---

// The language tag the user chose; empty = follow the device language.
inline const Pref<QString> language{QStringLiteral("klocalLanguageStoreKey"), {}};
// Theme mode: 0 system, 1 light, 2 dark.
inline const Pref<qint64> themeMode{QStringLiteral("kThemeManagerThemeSaveKey"), 0};
// The community page has not been opened yet.
inline const Pref<bool> communityUnread{QStringLiteral("keyCommunityRead"), true};
// The home page was never shown.
inline const Pref<bool> firstInHome{QStringLiteral("first_in_home"), true};
// When the node list was last reloaded after a connect / a disconnect, in ms since the epoch.
inline const Pref<qint64> nodesReloadedOnConnect{QStringLiteral("keyVPNOpenTime"), 0};
inline const Pref<qint64> nodesReloadedOnDisconnect{QStringLiteral("keyVPNCloseTime"), 0};
// When a home pop-up notice was last shown, in seconds since the epoch; named "_<notice id>".
inline const PrefFamily<qint64> noticeShownAt{QStringLiteral("keyHomePopNoticeShownAt"), 0};
// The version the user last rated.
inline const Pref<QString> ratedVersion{QStringLiteral("keyRateVersion"), {}};
// "<time>,<version>" of the last "later" on the update dialog.
inline const Pref<QString> upgradeLaterMark{QStringLiteral("keyPreLaterUpdate"), {}};
// The portal: its tips are shown, its hidden categories (JSON array of ids), and each
// category's cached entries (JSON array) by parent id.
inline const Pref<bool> portalShowTips{QStringLiteral("overTheWallNavigationKey"), true};
inline const Pref<QString> portalHiddenCategories{QStringLiteral("over_the_wall_navigation_hide_list"), {}};
inline const PrefFamily<QString> portalCategoryCache{QStringLiteral("over_the_wall_navigation_"), {}};

// Texts of up to tens of megabytes, left in their files when the store is read at the start and
// read when their readers ask, on a worker (Pref::read()).
inline QSet<QString> readOnDemandKeys() { return {userRecord.key(), nodeList.key()}; }

}  // namespace ov::prefs
