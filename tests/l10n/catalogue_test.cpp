/*
 * Compares the compiled-in catalogues with what they are expected to hold, at two levels. The
 * first tests take raw MessageLookup objects from the registry, where a key that a catalogue lacks
 * shows up as missing; the later ones go through S, where the same key shows its English text. S
 * has one current locale shared by the whole program, so each of those tests calls S::load before
 * it reads S::current(). The gap lists and the fallback tests describe the same keys and have to
 * change together.
 */
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include "orvane/generated/message_catalogues.h"
#include "orvane/generated/message_keys.h"
#include "orvane/generated/s.h"

using namespace ov;
using namespace ov::l10n;

namespace {

// Takes a catalogue straight from the registry, without the locale resolution that S::load goes
// through: the name is "zh_CN", not "zh_Hans_CN". It must be a registered name, because the entry
// is dereferenced to load it.
const MessageLookup &catalogue(QStringView name) {
    const CatalogueLoader *entry = findExact(name);
    EXPECT_NE(entry, nullptr) << name.toString().toStdString();
    return entry->load();
}

// Asks one catalogue for every key index from 0 to kMessageKeyCount - 1 and collects the names of
// those it has no entry for. The result is right only while the MessageKey values run from 0
// without gaps and kMessageKeyNames has the same order; otherwise a gap would be listed under
// another key's name.
QSet<QString> lackedKeys(const MessageLookup &lookup) {
    QSet<QString> lacked;
    for (std::size_t i = 0; i < kMessageKeyCount; ++i) {
        if (!lookup.find(static_cast<MessageKey>(i))) lacked.insert(QString::fromStdU16String(std::u16string(kMessageKeyNames[i])));
    }
    return lacked;
}

TEST(Catalogues, RegistryHoldsTheNineLanguagesInOrder) {
    QStringList names;
    for (const CatalogueLoader &entry : messageCatalogues()) names.append(QStringView(entry.name).toString());
    EXPECT_EQ(names, (QStringList{"de", "en", "es", "fr", "ja", "ko", "ru", "zh_CN", "zh_Hant_HK"}));
    // Adding or removing a key means changing 440 here, and a new key also belongs in the gap list
    // of each language that has no text for it yet.
    EXPECT_EQ(kMessageKeyCount, 440u);
}

// The sets must match in both directions: a key that newly goes missing fails, and so does a
// listed key that gains a translation. Translating edit for zh_Hant_HK, for example, means taking
// it out of that list.
TEST(Catalogues, CoverageMatchesTheListedGaps) {
    EXPECT_TRUE(lackedKeys(catalogue(u"en")).isEmpty());
    EXPECT_EQ(lackedKeys(catalogue(u"zh_CN")), (QSet<QString>{"no_more_data", "vpn_setting_help_common_faq2"}));
    EXPECT_EQ(lackedKeys(catalogue(u"zh_Hant_HK")),
              (QSet<QString>{"edit", "no_more_data", "refresh_qrcode", "scan_qrcode_success"}));
    EXPECT_EQ(lackedKeys(catalogue(u"de")), (QSet<QString>{"no_more_data"}));
    EXPECT_TRUE(lackedKeys(catalogue(u"es")).isEmpty());
    EXPECT_EQ(lackedKeys(catalogue(u"fr")), (QSet<QString>{"common_cipied", "servers"}));
    EXPECT_EQ(lackedKeys(catalogue(u"ja")), (QSet<QString>{"common_cipied"}));
    EXPECT_EQ(lackedKeys(catalogue(u"ko")), (QSet<QString>{"common_cipied", "refresh_qrcode", "scan_qrcode_success"}));
    EXPECT_EQ(lackedKeys(catalogue(u"ru")), (QSet<QString>{"mdmerror"}));
}

TEST(Catalogues, EveryEntryHasTheKindOfItsEnglishEntry) {
    const MessageLookup &english = catalogue(u"en");
    for (const CatalogueLoader &entry : messageCatalogues()) {
        const MessageLookup &lookup = entry.load();
        for (std::size_t i = 0; i < kMessageKeyCount; ++i) {
            const auto key = static_cast<MessageKey>(i);
            if (const Message *m = lookup.find(key)) {
                // The English entry is dereferenced unchecked, which relies on English lacking no
                // key, as the coverage test requires. Keys that the other catalogue lacks never
                // get here.
                EXPECT_EQ(m->kind, english.find(key)->kind) << i;
            }
        }
    }
}

struct ResolutionCase {
    Locale locale;
    QString currentName;
    QString homeConnect;
};

TEST(Catalogues, ResolutionTable) {
    // The reported name and the catalogue that supplies the text are checked separately, as they
    // can differ. zh_Hans_CN keeps its full name but reads the zh_CN texts; zh_Hant_TW also keeps
    // its name, yet matches neither Chinese catalogue and shows English. In the last row the empty
    // country removes the script as well, which leaves plain zh and again English.
    const ResolutionCase cases[] = {
        {{"en", std::nullopt, QString("US")}, "en_US", "TAP TO CONNECT"},
        {{"en", std::nullopt, std::nullopt}, "en", "TAP TO CONNECT"},
        {{"zh", std::nullopt, QString("CN")}, "zh_CN", QString::fromUtf8("点击连接")},
        {{"zh", QString("Hans"), QString("CN")}, "zh_Hans_CN", QString::fromUtf8("点击连接")},
        {{"zh", QString("Hant"), QString("HK")}, "zh_Hant_HK", QString::fromUtf8("點擊連接")},
        {{"zh", QString("Hant"), QString("TW")}, "zh_Hant_TW", "TAP TO CONNECT"},
        {{"zh", std::nullopt, QString("TW")}, "zh_TW", "TAP TO CONNECT"},
        {{"zh", std::nullopt, std::nullopt}, "zh", "TAP TO CONNECT"},
        {{"zh", QString("Hant"), QString("")}, "zh", "TAP TO CONNECT"},
    };
    for (const ResolutionCase &c : cases) {
        S::load(c.locale);
        EXPECT_EQ(S::currentLocaleName(), c.currentName);
        EXPECT_EQ(S::current().home_connect(), c.homeConnect) << c.currentName.toStdString();
    }
}

TEST(Catalogues, MissingKeysFallBackToEnglish) {
    S::load({"zh", QString("Hant"), QString("HK")});
    EXPECT_EQ(S::current().refresh_qrcode(), "Refresh the QR code");
    EXPECT_EQ(S::current().scan_qrcode_success(), "Scan Code Successfully");
    EXPECT_EQ(S::current().no_more_data(), "No More Data");
    S::load({"zh", std::nullopt, QString("CN")});
    // zh_CN does have the two QR texts that zh_Hant_HK has just shown in English, so a gap is
    // filled from English and not from the other Chinese catalogue.
    EXPECT_EQ(S::current().refresh_qrcode(), QString::fromUtf8("刷新二维码"));
    EXPECT_EQ(S::current().scan_qrcode_success(), QString::fromUtf8("扫描二维码成功"));
    EXPECT_TRUE(S::current().vpn_setting_help_common_faq2().startsWith("The connection is slow?"));
}

struct ChineseCase {
    Locale locale;
    const char *hours;
    const char *limit5;
    const char *locale_;
};

TEST(Catalogues, ChineseBuildersAndPlurals) {
    const ChineseCase cases[] = {
        {{"zh", std::nullopt, QString("CN")}, "小时",
         "您已达到VPN帐户的最大设备限制（5台设备），为继续使用请关闭一台设备", "zh-CN"},
        {{"zh", QString("Hant"), QString("HK")}, "小時",
         "您已達到VPN帳戶的最大設備限制（5臺設備），為繼續使用請關閉一臺設備", "zh-Hant-HK"},
    };
    for (const ChineseCase &c : cases) {
        S::load(c.locale);
        const S &s = S::current();
        // Chinese has a single plural form, so zero, one, larger and fractional counts must give
        // the same word.
        for (double count : {0.0, 1.0, 2.0, 24.0, 1.5}) {
            EXPECT_EQ(s.hours(count), QString::fromUtf8(c.hours)) << count;
            EXPECT_EQ(s.peoples(count), QString::fromUtf8("人")) << count;
        }
        EXPECT_EQ(s.home_connecting_limit("5"), QString::fromUtf8(c.limit5));
        EXPECT_EQ(s.mineId("42"), QString::fromUtf8("ID：42"));
        EXPECT_EQ(s.locale(), c.locale_);
        const QStringList states{s.home_connect(), s.home_connected(), s.home_connecting(), s.home_disconnecting()};
        // A set drops duplicates, so size 4 proves that no two connection states share a text; one
        // row copied over another would give 3.
        EXPECT_EQ(QSet<QString>(states.begin(), states.end()).size(), 4);
    }
    S::load({"zh", std::nullopt, QString("CN")});
    EXPECT_EQ(S::current().domain_del(0), QString::fromUtf8("删除 0 项"));
    EXPECT_EQ(S::current().domain_del_dec(3), QString::fromUtf8("确定删除3项域名？"));
    EXPECT_EQ(S::current().ip_del_dec(12), QString::fromUtf8("确定删除12项IP？"));
    EXPECT_EQ(S::current().mineEmail("a@b.c"), QString::fromUtf8("邮箱: a@b.c"));
    EXPECT_EQ(S::current().shareInputInvitationCode_after("bob"), QString::fromUtf8("邀请人：bob"));
    S::load({"zh", QString("Hant"), QString("HK")});
    EXPECT_EQ(S::current().domain_del(7), QString::fromUtf8("刪除 7 項"));
    // An empty argument still leaves the label with its colon and trailing space.
    EXPECT_EQ(S::current().mineEmail(""), QString::fromUtf8("郵箱: "));
}

TEST(Catalogues, ChineseTextsByteForByte) {
    S::load({"zh", std::nullopt, QString("CN")});
    const S &s = S::current();
    EXPECT_EQ(s.no_network_tips(), QString::fromUtf8("当前网络不可用 请检查网络设置"));
    EXPECT_EQ(s.singbox_openvpnfailedreason_vpnconflict(),
              QString::fromUtf8("开启VPN失败,可能由于VPN冲突导致,请关闭其他VPN后重试"));
    EXPECT_EQ(s.system_failed_reason(),
              QString::fromUtf8("由于系统限制，您需要手动授权给\"Corvantis VPN Tunnel\" 完全磁盘访问权限后才可使用系统扩展。"));
    EXPECT_EQ(s.alert_admin_rights(),
              QString::fromUtf8("奥凡 VPN 需要管理员权限来安装服务, 否则无法进行网络配置。安装后请保持服务在\"系统设置\"->\"通用\"->"
                                "\"登录项\"->\"允许在后台\"开启。如果多次弹出此提示，请重启电脑后重试"));
    EXPECT_EQ(s.applicationName(), QString::fromUtf8("奥凡 VPN"));
    EXPECT_EQ(s.device_management_subtitle1(), QString::fromUtf8("活期账户支持"));
    EXPECT_TRUE(s.vpn_setting_help_remote_dns_desc().startsWith(QString::fromUtf8("\u2981 描述：")));
    EXPECT_TRUE(s.vpn_setting_help_remote_dns_desc().contains(QString::fromUtf8("\n\u2981 推荐场景：")));

    S::load({"zh", QString("Hant"), QString("HK")});
    // Fetched after the second load, and s is not read from here on, so that each reference is
    // used only under the locale it was taken for.
    const S &t = S::current();
    // This row has a space before the quoted name where the simplified one has none; the full
    // comparison keeps that difference.
    EXPECT_EQ(t.system_failed_reason(),
              QString::fromUtf8("由於系統限制，您需要手動授權給 \"Corvantis VPN Tunnel\" 完全磁碟訪問權限後才可使用系統擴展。"));
    EXPECT_EQ(t.mdmerror(), QString::fromUtf8("此裝置受企業或組織的MDM控管，VPN已被禁用，請聯繫管理員協助"));
    EXPECT_EQ(t.ip_anomaly_alert_content(),
              QString::fromUtf8("檢測到您當前IP地址異常，為了您能正常使用奧凡 VPN，請聯繫客服或到奧凡 VPN官網註冊並購買。"));
    EXPECT_EQ(t.use_mobile_scan(), QString::fromUtf8("請使用手機端Corvantis VPN App掃碼二維碼"));
    // The traditional row is the short per-app title, in simplified characters, as the catalogue gives it.
    EXPECT_EQ(t.per_app_proxy_tips(), QString::fromUtf8("按应用程序代理"));
    EXPECT_TRUE(t.vpn_setting_help_remote_dns_desc().contains(QString::fromUtf8("\n\u2981 推薦場景：")));
}

}  // namespace
