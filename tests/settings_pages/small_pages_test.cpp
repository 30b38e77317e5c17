#include <QJsonDocument>

#include "orvane/generated/s.h"
#include "orvane/net_req/request_collaborators.h"
#include "orvane/pages/account_setting/subpage/app_setting/app_setting_page_logic.h"
#include "orvane/utils/device_locale.h"
#include "orvane/utils/event_keys.h"
#include "tests/settings_pages/settings_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

// Answers with the tag a test gives it, so the result doesn't hang on the language of the machine
// running the tests.
struct FixedDeviceLocale : DeviceLocale {
    QString tag;
    explicit FixedDeviceLocale(QString t) : tag(std::move(t)) {}
    QString preferredTag() const override { return tag; }
};

// Reads the language at each call instead of keeping a copy, so a request sent after a change of
// language carries the new one.
struct LiveInputs : HeaderInputs {
    QString languageTag() const override { return OVLanguageUtils::shared().currentLanguage(); }
    bool isDarkMode() const override { return false; }
    QString adagent() const override { return {}; }
};

class SmallPagesTest : public SettingsFixture {
protected:
    // The pages go first, while the replaced locale and header inputs are still installed; then
    // the shared state returns to its defaults.
    void TearDown() override {
        SettingsFixture::TearDown();
        OVLanguageUtils::shared().setDeviceLocale(std::make_unique<SystemDeviceLocale>());
        OVReqUtils::shared().setHeaderInputs(nullptr);
        S::load(OVLanguageUtils::transTagToLocale(QStringLiteral("en")));
        OVThemeManager::shared().changeTheme(ThemeMode::system);
    }
    // The object names of the rows that carry the check mark.
    QStringList checkedRows(const QString &prefix) const {
        QStringList found;
        // The caret ties the prefix to the start of the object name. A row counts as checked when
        // a "settingCheck" child exists below it, whether or not that child is visible.
        for (QWidget *row : root->findChildren<QWidget *>(QRegularExpression("^" + prefix)))
            if (row->findChild<QWidget *>("settingCheck")) found << row->objectName();
        return found;
    }
};

}  // namespace

TEST_F(SmallPagesTest, TheLanguagePageMarksTheDeviceLanguageOrEnglish) {
    struct Row {
        const char *device;
        QString checked;
    };
    // Portuguese is not offered, so English gets the mark. "zh-Hant-TW" goes by its script to the
    // traditional entry, "zh-SG" to the simplified one, and "de-AT" to plain German despite its
    // region.
    const QList<Row> rows{
        {"pt-BR", "language_en"},
        {"zh-Hant-TW", "language_zh-Hant-HK"},
        {"zh-SG", "language_zh-CN"},
        {"de-AT", "language_de"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.device);
        // Installed before the page opens, because the page works out its mark from the device
        // locale.
        OVLanguageUtils::shared().setDeviceLocale(std::make_unique<FixedDeviceLocale>(row.device));
        openFresh(Routes::setLanguage);
        ASSERT_TRUE(waitForPageUpdates());
        EXPECT_EQ(checkedRows("language_"), QStringList{row.checked});
    }
}

TEST_F(SmallPagesTest, ChoosingFrenchStoresItFiresOnceAndTheNextRequestSpeaksFrench) {
    OVLanguageUtils::shared().setDeviceLocale(std::make_unique<FixedDeviceLocale>("en-US"));
    OVReqUtils::shared().setHeaderInputs(std::make_shared<LiveInputs>());
    int events = 0;
    EventSubscription subscription = EventBus::shared().listen([&events](const QString &event) {
        if (event == EventKeys::klocalLanguageStoreKey) ++events;
    });
    open(Routes::setLanguage);
    ASSERT_TRUE(waitForPageUpdates());
    QStringList names;
    // Direct children only, in creation order, so the list below also fixes the order of the rows
    // on the card.
    for (QWidget *row : find("settingCard")->findChildren<QWidget *>(QRegularExpression("^language_"), Qt::FindDirectChildrenOnly))
        names << row->findChild<MaxLinesLabel *>("settingTitle")->text();
    EXPECT_EQ(names, (QStringList{"English", "Deutsch", "Español", "Français", "日本語", "한국어", "русский", "简体中文", "繁體中文"}));

    tapNamed("language_fr");
    // The event marks the choice as carried out, so the stored value, the mark and the title are
    // read only after it.
    ASSERT_TRUE(waitUntil([&events] { return events == 1; }));
    EXPECT_EQ(prefs::language.value(), "fr");
    EXPECT_EQ(checkedRows("language_"), QStringList{"language_fr"});
    EXPECT_EQ(find<QLabel>("pageTitle")->text(), S::current().set_language());  // re-texted

    // Drops the calls made so far, so the count of one below concerns this request alone.
    host->calls.clear();
    QCoro::waitFor(OVReqUtils::shared().get(QStringLiteral("/app/tourist/ovneedUpdatene")));
    const QList<engine::MethodCall> requests = host->callsOf("apiRequest");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().arguments.toMap().value("headers").toMap().value("Accept-Language").toString(), "fr");

    tapNamed("language_fr");  // again: stored and fired again
    ASSERT_TRUE(waitUntil([&events] { return events == 2; }));
}

TEST_F(SmallPagesTest, ChoosingAThemeMovesTheMarkAndStoresItsIndex) {
    open(Routes::setTheme);
    ASSERT_TRUE(waitForPageUpdates());
    EXPECT_EQ(checkedRows("theme_"), QStringList{"theme_0"});
    // Counted before the tap, so the wait below needs one more report and can't be met by the
    // page's first one.
    const int updates = pageUpdates();
    tapNamed("theme_2");
    ASSERT_TRUE(waitForPageUpdates(updates + 1));
    EXPECT_EQ(checkedRows("theme_"), QStringList{"theme_2"});
    // The number in the row name is the stored index; 2 is the dark theme, as the next check
    // shows.
    EXPECT_EQ(prefs::themeMode.value(), 2);
    EXPECT_TRUE(OVThemeManager::shared().isDarkMode());
}

TEST_F(SmallPagesTest, ProxyModeKeepsOneModeOn) {
    open(Routes::windowsProxyMode);
    ASSERT_TRUE(waitForPageUpdates());
    tapToggle("tunModeRow");
    EXPECT_FALSE(toggleOf("tunModeRow")->value());
    // The default is true, so a missing key would fail here: false must really have been written.
    EXPECT_FALSE(SpUtil::getBool("kTunModeKey", true));
    // With TUN already off, turning the system proxy off as well would leave no mode. The tap is
    // refused with a toast, the switch stays on, and nothing is stored under its key.
    const QStringList shown = toastsAfter([this] { tapToggle("systemProxyRow"); });
    EXPECT_EQ(shown, QStringList{S::current().windows_tun_proxy_switch()});
    EXPECT_TRUE(toggleOf("systemProxyRow")->value());
    EXPECT_FALSE(SpUtil::getDynamic("kWindowsProxyModeKey").isValid());
    tapToggle("tunModeRow");  // back on: always accepted
    EXPECT_TRUE(SpUtil::getBool("kTunModeKey"));
}

TEST_F(SmallPagesTest, TheDebugPageSwitchesTheWebUiAndOpensOnlyWebLinks) {
    open(Routes::debugPage);
    ASSERT_TRUE(waitForPageUpdates());
    EXPECT_EQ(find<QLabel>("pageTitle")->text(), "Debug Page");
    auto *toggle = find<AppSettingItemSwitch>("uiSwitch");
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(toggle->value());
    // One tap must change both the stored flag and the running settings object.
    tapNamed("uiSwitch");
    EXPECT_TRUE(SpUtil::getBool("kuiEnableStoreKey"));
    EXPECT_TRUE(OVSingBox::shared().settings().uiEnable);
    EXPECT_EQ(find<QLabel>("baseUrlLink")->text(), service->baseUrl());

    tapNamed("webUiLink");
    EXPECT_EQ(links->opened, QStringList{"http://127.0.0.1:19827/ui"});
    // openLink reports false for other schemes and for an empty link. The count of opened links
    // stays at 1, so nothing was passed on either.
    EXPECT_FALSE(AppSettingPageLogic::openLink("file:///etc/passwd"));
    EXPECT_FALSE(AppSettingPageLogic::openLink("javascript:alert(1)"));
    EXPECT_FALSE(AppSettingPageLogic::openLink(""));
    EXPECT_EQ(links->opened.size(), 1);
}

TEST_F(SmallPagesTest, TheTunnelLogShowsTextAnswersOnly) {
    struct Row {
        QVariant answer;
        QString shown;
    };
    // A null string, a text of two lines, a number and a map: only the texts may reach the label.
    const QList<Row> rows{{QString(), ""}, {QStringLiteral("line 1\nline 2"), "line 1\nline 2"}, {42, ""}, {QVariantMap{}, ""}};
    for (const Row &row : rows) {
        host->answers.insert("readTunnelLog", row.answer);
        // Calls add up over the rows, so each round waits for one read more than it started with.
        const qsizetype reads = host->callsOf("readTunnelLog").size();
        openFresh(Routes::tunnelLog);
        ASSERT_TRUE(waitUntil([&] { return host->callsOf("readTunnelLog").size() > reads; }));
        // A null QString still has the type QString, so the first row waits for an update too. The
        // number and the map bring no update to wait for.
        if (row.answer.typeId() == QMetaType::QString) {
            ASSERT_TRUE(waitForPageUpdates());
        } else {
            // The answer has come and what it started has run: it changed nothing.
            ASSERT_TRUE(waitDelivered(messenger));
            ASSERT_TRUE(waitSettled());
        }
        EXPECT_EQ(find<QLabel>("pageTitle")->text(), "Tunnel Log");
        EXPECT_EQ(find<QLabel>("tunnelLogText")->text(), row.shown);
    }
}
