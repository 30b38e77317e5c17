/*
 * Checks the password rule, the address taken from a node tag, the device identity, the support
 * link and the language checks, mostly with tables of inputs and expected results. Tests of the
 * device record and of opened links put fakes into shared objects through scope guards, whose
 * destructors put a real source or the former opener back. Coroutines are run to their end with
 * QCoro::waitFor. The language test loads locales into the shared message lookup, so it leaves
 * that state changed for what runs after it.
 */
#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QUrlQuery>

#include "orvane/generated/composite_message_lookup.h"
#include "orvane/utils/device_info.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/password_validator.h"
#include "orvane/utils/url_opener.h"

using namespace ov;

namespace {

// The fields can be changed after the fake is handed over. The version "22.04" is not in
// three-number form, so a record that passed it on unchanged would fail.
struct FakeDevice : DeviceInfoSource {
    QString model = "Fake Model";
    QString version = "22.04";
    QByteArray id = "0123456789abcdef0123456789abcdef";
    QString modelName() const override { return model; }
    QString systemVersion() const override { return version; }
    QByteArray machineId() const override { return id; }
};

// An empty closed is not the same as false: with a record, false shows the activity and empty does
// not.
struct FakeAccount : SignedInAccount {
    bool record = false;
    std::optional<bool> closed;
    bool hasAccountRecord() const override { return record; }
    std::optional<bool> bannerClosed() const override { return closed; }
};

// Swaps in a recorder for the shared URL opener while alive.
struct RecordedLinks : UrlOpener {
    QList<QUrl> opened;
    std::unique_ptr<UrlOpener> previous;
    // Reports success without opening anything, so the caller goes on as if a browser had started.
    bool openUrl(const QUrl &url) override {
        opened.append(url);
        return true;
    }
};
struct LinkRecorder {
    // Must be declared before previous: members are initialised in this order, and the recorder
    // has to exist when the next line hands it over.
    RecordedLinks *links = new RecordedLinks;
    // The shared opener slot owns the recorder from here on. links is a plain pointer for reading
    // the list and is valid while this guard lives.
    std::unique_ptr<UrlOpener> previous = UrlOpener::replaceShared(std::unique_ptr<UrlOpener>(links));
    // Puts the former opener back. The recorder comes out of the slot and is freed at once, and
    // its list of links goes with it.
    ~LinkRecorder() { UrlOpener::replaceShared(std::move(previous)); }
};

// Puts a fake device source in place while alive.
struct DeviceScope {
    // Owned by the shared OVCommonUtils once the constructor has run; the pointer is kept so that
    // a test can change the fake's fields.
    FakeDevice *device = new FakeDevice;
    DeviceScope() { OVCommonUtils::shared().setDeviceInfoSource(std::unique_ptr<DeviceInfoSource>(device)); }
    // Installs a new LinuxDeviceInfo, not the source that was there before, so these scopes must
    // not be nested.
    ~DeviceScope() { OVCommonUtils::shared().setDeviceInfoSource(std::make_unique<LinuxDeviceInfo>()); }
};

}  // namespace

// A valid password has at least seven UTF-16 code units, does not start with a character in
// U+4E00..U+9FA5 and holds no line terminator, not even at its end. The rows sit on both sides of
// each limit: six letters fail and seven pass, U+9FA5 fails and U+9FA6 passes.
TEST(PasswordValidator, Rule) {
    const std::pair<QString, bool> cases[] = {
        {"abcdefg", true},
        {"abcdef", false},
        {"", false},
        {QStringLiteral("中bcdefg"), false},          // first character in U+4E00..U+9FA5
        {QStringLiteral("a中中中中中中"), true},        // only the first character is tested
        {QStringLiteral("\u9fa5bcdefg"), false},      // last of the range
        {QStringLiteral("\u9fa6bcdefg"), true},       // just outside
        {QStringLiteral("\u4dffbcdefg"), true},
        {"abc\ndefg", false},
        {"abc\rdefg", false},                         // QRegularExpression accepts this one
        {QStringLiteral("abc\u2028defg"), false},     // and this one
        {QStringLiteral("abc\u2029defg"), false},
        {"abcdefg\n", false},
        {"\tabcdef", true},                           // a tab is no line terminator
        {"       ", true},
        {QStringLiteral("😀😀😀😀"), true},            // 8 code units; QRegularExpression counts 4
        {QStringLiteral("😀😀😀"), false},             // 6 code units
        {QStringLiteral("😀abcde"), true},             // 7 code units
    };
    for (const auto &[text, valid] : cases)
        EXPECT_EQ(PasswordValidator::isValidPassword(text), valid) << text.toStdString();
}

TEST(OVCommonUtils, ResolveNodeRealIP) {
    const std::pair<QString, QString> cases[] = {
        {"1.2.3.4_anytls_443_hk", "1.2.3.4:443"},
        {"1.2.3.4_trojan_443", "1.2.3.4:443"},
        {"1.2.3.4_ss_8388", "1.2.3.4:8388"},
        {"10.0.0.1_xhttp_8443", "10.0.0.1:8443"},
        {"node_a", "node_a"},
        {"h_anytls__x", "h:_x"},                      // "_" first in the port part: not cut
        {"h_anytls_", "h:"},
        {"a_anytls_1_xhttp_2", "a:1"},                // "_anytls_" is looked for first
        {"a_xhttp_1_xhttp_2", "a:1"},
        {"x_trojan_y_anytls_443", "x:y:443"},
        {"example.com_ss_8388_extra", "example.com:8388_extra"},
        {"", ""},
    };
    for (const auto &[tag, expected] : cases) EXPECT_EQ(OVCommonUtils::resolveNodeRealIP(tag), expected) << tag.toStdString();
}

TEST(DeviceIdentity, AppSpecificIdIsDerivedNeverTheMachineId) {
    // HMAC-SHA256(key = machine id bytes, message = the application UUID), as version-4 UUID:
    // printf 39150cf6694c4a18b5d58707344a45ac | xxd -r -p |
    //   openssl dgst -sha256 -mac HMAC -macopt hexkey:0123456789abcdef0123456789abcdef
    const QString expected = "2C2D0DC3-561E-4C4A-88E5-47129AF2D7EB";
    EXPECT_EQ(DeviceIdentity::appSpecificId("0123456789abcdef0123456789abcdef"), expected);
    // The id is decoded from hex to bytes before it is used as the key, so the case of its letters
    // makes no difference.
    EXPECT_EQ(DeviceIdentity::appSpecificId("0123456789ABCDEF0123456789ABCDEF"), expected);
    // No machine id gives no derived id, instead of one that all machines without an id would
    // share.
    EXPECT_EQ(DeviceIdentity::appSpecificId(""), QString());
    // Another machine, another id; an id that is not hex still gives a stable UUID.
    EXPECT_NE(DeviceIdentity::appSpecificId("fedcba9876543210fedcba9876543210"), expected);
    const QString odd = DeviceIdentity::appSpecificId("not-a-systemd-id");
    EXPECT_EQ(odd, DeviceIdentity::appSpecificId("not-a-systemd-id"));
    // The 4 that opens the third group and the 8, 9, A or B that opens the fourth are the version
    // and variant of a version-4 UUID; they must be set over the digest's own bits.
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$").match(odd).hasMatch());
}

// Each of the first three dot-separated parts gives its leading digits as a number, or 0 when it
// has none. So "22.04" gives 22, 4 and a missing 0, "6.1-rc2" stops at the hyphen, "1..2" has an
// empty middle part, and a fourth part is dropped.
TEST(DeviceIdentity, ThreeNumberVersion) {
    const std::pair<QString, QString> cases[] = {
        {"14.5.0", "14.5.0"}, {"12", "12.0.0"},      {"22.04", "22.4.0"},  {"14.5.1.2", "14.5.1"},
        {"12.", "12.0.0"},    {"6.1-rc2", "6.1.0"},  {"", "0.0.0"},        {"n/a", "0.0.0"},
        {"rolling", "0.0.0"}, {"007.0.10", "7.0.10"}, {"1..2", "1.0.2"},
    };
    for (const auto &[version, expected] : cases)
        EXPECT_EQ(DeviceIdentity::threeNumberVersion(version), expected) << version.toStdString();
}

TEST(LinuxDeviceInfo, ModelFromDmiElseThePrettyName) {
    QTemporaryDir dir;
    const QString path = dir.filePath("product_name");
    // The file does not exist yet, so the name comes from the system's pretty name.
    EXPECT_EQ(LinuxDeviceInfo(path).modelName(), QSysInfo::prettyProductName());  // not readable
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(" \n");
    // The file stays open for the next write, so the bytes must leave QFile's buffer before
    // another reader can see them.
    file.flush();
    EXPECT_EQ(LinuxDeviceInfo(path).modelName(), QSysInfo::prettyProductName());  // blank
    // This goes after the blank line already written, so the file now holds " \n" and then the
    // name. The expected result has neither, so blanks are removed at both ends.
    file.write("ThinkPad X1 Carbon\n");
    file.close();
    EXPECT_EQ(LinuxDeviceInfo(path).modelName(), QString("ThinkPad X1 Carbon"));
}

TEST(OVCommonUtils, DeviceRecordAndId) {
    {
        DeviceScope scope;
        // The fake's "22.04" comes out in three-number form.
        const QVariantMap expected{{"deviceInfo", "Fake Model"}, {"deviceType", "2"}, {"systemVersion", "22.4.0"}};
        EXPECT_EQ(QCoro::waitFor(OVCommonUtils::shared().ovGetCurrentDeviceInfo()), expected);
        // The fake has the same machine id as the DeviceIdentity test above, hence the same
        // derived id.
        EXPECT_EQ(QCoro::waitFor(OVCommonUtils::shared().ovGetDevId()), QString("2C2D0DC3-561E-4C4A-88E5-47129AF2D7EB"));
        // Changed through the pointer the guard kept. The empty result below shows that
        // ovGetDevId() reads the source again on each call and does not keep the earlier id.
        scope.device->id.clear();
        EXPECT_EQ(QCoro::waitFor(OVCommonUtils::shared().ovGetDevId()), QString());
    }
    // This machine: three numbers, and the raw machine id never shows.
    const QVariantMap record = QCoro::waitFor(OVCommonUtils::shared().ovGetCurrentDeviceInfo());
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+$").match(record.value("systemVersion").toString()).hasMatch());
    EXPECT_EQ(record.value("deviceType"), QVariant("2"));
    EXPECT_FALSE(record.value("deviceInfo").toString().isEmpty());
    const QByteArray machineId = QSysInfo::machineUniqueId();
    const QString id = QCoro::waitFor(OVCommonUtils::shared().ovGetDevId());
    // A system may have no machine id, and then there is nothing to compare. Otherwise the size is
    // that of a UUID: 32 hex digits and 4 hyphens.
    if (!machineId.isEmpty()) {
        EXPECT_EQ(id.size(), 36);
        EXPECT_FALSE(id.contains(QString::fromLatin1(machineId), Qt::CaseInsensitive));
    }
}

TEST(OVCommonUtils, ShowInviteCommissionActivity) {
    struct Case {
        bool record;
        std::optional<bool> closed;
        bool shown;
    };
    // One row is shown: there is an account record and closed holds false. An empty closed hides
    // the activity even with a record.
    const Case cases[] = {
        {false, std::nullopt, false}, {false, false, false}, {true, std::nullopt, false},
        {true, false, true},          {true, true, false},
    };
    for (const Case &c : cases) {
        FakeAccount account;
        account.record = c.record;
        account.closed = c.closed;
        EXPECT_EQ(OVCommonUtils::showInviteCommissionActivity(account), c.shown);
    }
    EXPECT_FALSE(OVCommonUtils::isReviewStorePackage());
}

TEST(OVCommonUtils, SupportChatOpensTheFaqWithEncodedValues) {
    // Two bases are given, and the links compared in full below start with the first.
    const QStringList web{"https://web.example/", "https://web2.example/"};
    FakeAccount signedOut;
    FakeAccount signedIn;
    signedIn.record = true;
    {
        LinkRecorder recorder;
        OVCommonUtils::ovSupportChat(false, "", signedOut, web, "en");
        // With the flag set and an account record the name gets "v_" in front, so "alice" becomes
        // "v_alice"; the signed-out "guest" goes in unchanged.
        OVCommonUtils::ovSupportChat(true, "alice", signedIn, web, "zh-Hant-HK");
        OVCommonUtils::ovSupportChat(false, "guest", signedOut, web, "en");
        OVCommonUtils::ovSupportChat(true, QStringLiteral("a&b#c d+é=?"), signedIn, web, "en");
        // A reference into the recorder, so it must be read before the guard's scope ends. The
        // size is asserted next because the checks after it use fixed indexes.
        const QList<QUrl> &opened = recorder.links->opened;
        ASSERT_EQ(opened.size(), 4);
        EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded), QString("https://web.example/faq?lang=en&userId="));
        EXPECT_EQ(opened[1].toString(QUrl::FullyEncoded), QString("https://web.example/faq?lang=zh-Hant-HK&userId=v_alice"));
        EXPECT_EQ(opened[2].toString(QUrl::FullyEncoded), QString("https://web.example/faq?lang=en&userId=guest"));
        // The name cannot add query items or a fragment, and comes back whole.
        const QUrlQuery query(opened[3]);
        // Unencoded, the "&" in the name would start a third item and the "#" would cut off the
        // rest as a fragment.
        EXPECT_EQ(query.queryItems().size(), 2);
        // The "+" has to come back as a plus sign and not as a space.
        EXPECT_EQ(query.queryItemValue("userId", QUrl::FullyDecoded), QStringLiteral("v_a&b#c d+é=?"));
        EXPECT_FALSE(opened[3].hasFragment());
    }
    {
        // A new recorder, so the list starts empty and holds nothing from the calls above.
        LinkRecorder recorder;
        OVCommonUtils::ovSupportChat(true, "alice", signedIn, {}, "en");  // no web base: nothing opens
        EXPECT_TRUE(recorder.links->opened.isEmpty());
    }
}

// Both checks compare the whole locale name, not just the language: "de" counts as long and
// "de_DE" does not, while "zh" and "zh_CN" count as Chinese but "zh_TW" and "zh_Hant_HK" do not.
TEST(OVCommonUtils, LanguageChecksReadTheCataloguesLocaleName) {
    auto &lookup = l10n::CompositeMessageLookup::shared();
    struct Case {
        Locale locale;
        const char *name;  // the catalogue's current locale name after loading it
        bool isLong;
        bool isZh;
    };
    const Case cases[] = {
        {{"ru", std::nullopt, std::nullopt}, "ru", true, false},
        {{"fr", std::nullopt, std::nullopt}, "fr", true, false},
        {{"es", std::nullopt, std::nullopt}, "es", true, false},
        {{"de", std::nullopt, std::nullopt}, "de", true, false},
        {{"de", std::nullopt, "DE"}, "de_DE", false, false},  // exactly the four names
        {{"en", std::nullopt, std::nullopt}, "en", false, false},
        {{"ja", std::nullopt, std::nullopt}, "ja", false, false},
        {{"zh", std::nullopt, std::nullopt}, "zh", false, true},
        {{"zh", std::nullopt, "CN"}, "zh_CN", false, true},
        {{"zh", "Hant", "HK"}, "zh_Hant_HK", false, false},
        {{"zh", std::nullopt, "TW"}, "zh_TW", false, false},
    };
    for (const Case &c : cases) {
        lookup.load(c.locale);
        // The checks below depend on the name the lookup holds now, so a load that ended on
        // another name must stop the test before they run.
        ASSERT_EQ(lookup.currentLocaleName(), QString(c.name));
        EXPECT_EQ(OVCommonUtils::isLongLanguage(), c.isLong) << c.name;
        EXPECT_EQ(OVCommonUtils::ovISCurrentLanguageZH(), c.isZh) << c.name;
    }
    // The lookup is shared and keeps its last locale, so the test ends on en_US and not on the
    // last row's zh_TW.
    lookup.load({"en", std::nullopt, "US"});
    EXPECT_FALSE(OVCommonUtils::isLongLanguage());
    EXPECT_FALSE(OVCommonUtils::ovISCurrentLanguageZH());
}
