/*
 * Holds the texts under which the engine settings are stored, grouped by the type of value each
 * one has. The constants are inline, so the whole program shares one object per key. A text here
 * is what finds a value that was saved earlier: change it and the saved value is no longer found,
 * and the setting looks as if it had not been made.
 */
#pragma once

#include <QString>

// Preference keys of the engine settings (OVSingBox). The settings pages write some of them
// through OVSingBox's setters and read them back from OVSingBox.
namespace ov::EngineKeys {

// Text: JSON of DNSSettingModel.
inline const QString dnsSettingStoreKey = QStringLiteral("dnsSettingStoreKey4.2.8");
// Flags.
inline const QString kuiEnableStoreKey = QStringLiteral("kuiEnableStoreKey");
inline const QString kdnsEnableStoreKey = QStringLiteral("kdnsEnableStoreKey");
inline const QString kbackCNModeEnableStoreKey = QStringLiteral("kbackCNModeEnableStoreKey");
inline const QString btModeEnableStoreKey = QStringLiteral("btModeEnableStoreKey");
inline const QString kcloseAllConnectsWhenSwitchingStoreKey = QStringLiteral("kcloseAllConnectsWhenSwitchingStoreKey");
inline const QString kenableIpv6StoreKey = QStringLiteral("kenableIpv6StoreKey");
// The stored text ends in a suffix that the constant's name lacks, as with dnsSettingStoreKey, so
// use the constant and do not retype its name.
inline const QString kenableFakeIpStoreKey = QStringLiteral("kenableFakeIpStoreKey4.2.8");
inline const QString kappleAwaysOnKey = QStringLiteral("kappleAwaysOnKey");
inline const QString kblockadsKey = QStringLiteral("kblockadsKey");
inline const QString kdesktopConnectVPNWhenAppStartKey = QStringLiteral("kdesktopConnectVPNWhenAppStartKey");
inline const QString kdesktopEnableBootKey = QStringLiteral("kdesktopEnableBootKey");
// A flag, unlike kDetourSettingKey below, which holds a text: the names differ by two letters, and
// a mix-up would read a value of the wrong type.
inline const QString kDetourSettingTvKey = QStringLiteral("kDetourSettingTvKey");
inline const QString kWindowsProxyModeKey = QStringLiteral("kWindowsProxyModeKey");
inline const QString kTunModeKey = QStringLiteral("kTunModeKey");
// Texts.
inline const QString kDedicatedLineProtocolKey426 = QStringLiteral("kDedicatedLineProtocolKey426");
inline const QString kServerProtocolKey426 = QStringLiteral("kServerProtocolKey426");
inline const QString kDetourSettingKey = QStringLiteral("kDetourSettingKey");
// Lists of texts.
inline const QString disallowedDesktopProcessesKey = QStringLiteral("disallowedDesktopProcessesKey");
inline const QString forcedProxyDesktopProcessesKey = QStringLiteral("forcedProxyDesktopProcessesKey");

}  // namespace ov::EngineKeys
