/*
 * Drives the VPN Settings page and the pages reached from it, with most tests on clearing the
 * rule-set cache. A clearing starts with a tap and a confirming alert, disconnects if connected,
 * deletes the matching entries, fetches a node list and ends in an alert, or silently if the
 * session is over. The fixture points the clearing at a temporary folder and records disconnects
 * through the shared CacheClearingCollaborators, which it must restore afterwards. The other tests
 * check the IPv6 and fake IP switches, the detour choice, the routing menu and the help page; the
 * last one calls the cleaner directly, without a page.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSignalSpy>

#include <cmath>

#include "orvane/generated/s.h"
#include "orvane/pages/account_setting/subpage/advanced_setting/advanced_setting_logic.h"
#include "orvane/pages/account_setting/subpage/advanced_setting/ruleset_cache_cleaner.h"
#include "orvane/pages/account_setting/subpage/detour_setting/detour_setting_logic.h"
#include "orvane/pages/passport/singbox_config_generator.h"
#include "orvane/utils/event_keys.h"
#include "tests/settings_pages/settings_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

// The request that follows the deletion. Tests set rules on this path to fail, refuse or hold the
// reply.
const QString kNodesPath = QStringLiteral("/app/customer/ovgetNodesgs");

// closedAt is in milliseconds since clock was started; -1 means that no disconnect was asked for.
struct CloseLog {
    QElapsedTimer clock;
    qint64 closedAt = -1;
};

// Takes a pointer, so the time lands in the fixture's own log. It never suspends: the time is
// noted as soon as the clearing calls it, and the pause that follows is counted from there.
QCoro::Task<void> recordClose(CloseLog *log) {
    log->closedAt = log->clock.elapsed();
    co_return;
}

// The parent folder must exist already. WriteOnly empties an existing file, and the bytes are
// flushed when the local QFile closes at the end of the function.
void writeFile(const QString &path, const QByteArray &bytes = "x") {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The VPN Settings page with its working directory in a temporary folder, disconnects recorded.
class VpnSettingsTest : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        signIn();
        // Copied before the replacements below, so that TearDown can put the earlier collaborators
        // back.
        saved = CacheClearingCollaborators::shared();
        const QString dir = work.path();
        CacheClearingCollaborators::shared().workingDir = [dir] { return std::optional<QString>(dir); };
        // Captures the fixture itself, so it must not stay installed once the fixture is gone.
        CacheClearingCollaborators::shared().closeVPN = [this] { return recordClose(&closes); };
        // Long enough to be measured by the test that checks the wait between disconnecting and
        // deleting.
        CacheClearingCollaborators::shared().afterDisconnect = std::chrono::milliseconds(150);
        // Started before any page opens, since elapsed() has no meaning on a timer that was never
        // started.
        closes.clock.start();
    }
    // The pages are torn down while the replacements still work; only then do the saved
    // collaborators return, before closes and the temporary folders are destroyed.
    void TearDown() override {
        SettingsFixture::TearDown();
        CacheClearingCollaborators::shared() = saved;
    }

    // ruleset/, ruleset_download/, x__MACOSX/, a.cache.db (go); a file "ruleset", a folder
    // "cache.db", a link to an outside folder named like a rule-set folder (stay).
    void makeCacheFixture() {
        QDir root(work.path());
        for (const char *folder : {"ruleset", "ruleset_download", "x__MACOSX", "cache.db", "ui"}) root.mkpath(folder);
        writeFile(root.filePath("ruleset/geosite-cn.srs"));
        writeFile(root.filePath("ruleset_download/part.srs"));
        writeFile(root.filePath("a.cache.db"));
        writeFile(root.filePath("cache.db/inside"));
        QDir(outside.path()).mkpath("kept");
        // Shows whether a deletion followed the link: removing the link alone would leave this
        // file in place.
        writeFile(outside.filePath("kept/precious.srs"));
        ASSERT_TRUE(QFile::link(outside.path(), root.filePath("link_ruleset")));
    }
    QStringList entries() const {
        // Hidden and system entries are listed too, so a leftover can't go unseen, and sorting by
        // name lets tests compare the whole list.
        return QDir(work.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System,
                                           QDir::Name);
    }
    // The node list as the service sends it: compact JSON, enciphered. Comparing it with the
    // preference shows that the reply is stored in its enciphered form.
    QString serviceNodeData() const {
        return service->cipher().encipher(
            QString::fromUtf8(QJsonDocument(service->data().value("nodes").toArray()).toJson(QJsonDocument::Compact)));
    }
    // Returns right after the confirming tap, while the clearing still runs. Callers must wait for
    // its outcome themselves.
    void clearThroughThePage() {
        open(Routes::advancedsetting);
        ASSERT_TRUE(waitForPageUpdates());
        tapNamed("clearCacheRow");
        ASSERT_EQ(alertText(), S::current().ruleset_clear_alert());
        tapAlert("alertRight");
    }
    bool finishedWith(const QString &text) {
        // Both conditions are needed, because the alert can already show while the loading box is
        // still fading out.
        return waitUntil([this, text] { return alertText() == text && !find("loadingBox"); });
    }

    QTemporaryDir work;
    QTemporaryDir outside;
    CacheClearingCollaborators saved;
    CloseLog closes;
};

}  // namespace

TEST_F(VpnSettingsTest, ClearingDeletesExactlyTheCacheEntriesAndTakesAFreshNodeList) {
    makeCacheFixture();
    // A known old value, so that the comparison at the end can only hold if a new list was stored.
    QCoro::waitFor(prefs::nodeList.set("old"));
    clearThroughThePage();
    ASSERT_TRUE(finishedWith(S::current().ruleset_clear_finiash()));
    // Of the entries made above, ruleset, ruleset_download, x__MACOSX and a.cache.db are gone. The
    // folder cache.db stays although a file with that ending would go, and the link stays although
    // its name ends in "ruleset".
    EXPECT_EQ(entries(), (QStringList{"cache.db", "link_ruleset", "ui"}));
    EXPECT_TRUE(QFile::exists(outside.filePath("kept/precious.srs")));
    EXPECT_TRUE(QFile::exists(work.filePath("cache.db/inside")));
    EXPECT_TRUE(host->methods().contains("copyRuleset"));
    EXPECT_EQ(prefs::nodeList.value(), serviceNodeData());
    EXPECT_EQ(closes.closedAt, -1);  // disconnected: nothing to close
}

// The success alert is the top of the screen from the moment it shows, also while the loading
// box before it still fades out.
TEST_F(VpnSettingsTest, TheSuccessAlertIsNeverBehindTheLoadingBox) {
    // Makes the fade long enough for the alert and the loading box to be on screen together.
    OverlaySettings::shared().fade = std::chrono::milliseconds(150);
    makeCacheFixture();
    clearThroughThePage();
    // Waits for the text alone. finishedWith() would also wait for the loading box to go and so
    // miss the overlap this test is about.
    ASSERT_TRUE(waitUntil([this] { return alertText() == S::current().ruleset_clear_finiash(); }));
    QElapsedTimer clock;
    clock.start();
    bool covered = false;
    bool alertGone = false;
    // Checked at every turn of the event loop until the loading box has faded out.
    waitUntil([&] {
        QWidget *layer = alert();
        // An alert that disappears ends the wait at once; the flag tells this apart from a normal
        // end.
        if (!layer) return alertGone = true;
        while (layer->parentWidget() != root) layer = layer->parentWidget();
        // Stacked above the alert's layer: the root's later children.
        const QObjectList &stack = root->children();
        // Qt paints later siblings over earlier ones, so only the children after the alert's layer
        // can hide it. The loop above climbed to that layer, the ancestor that is a direct child
        // of root.
        for (qsizetype i = stack.indexOf(layer) + 1; i < stack.size(); ++i) {
            auto *above = qobject_cast<QWidget *>(stack[i]);
            if (above && above->isVisible() && above->findChild<QWidget *>("loadingBox")) covered = true;
        }
        // Ends at the first overlap or once the box is gone, so the checks below can tell which it
        // was.
        return covered || !find("loadingBox");
    });
    EXPECT_FALSE(alertGone);
    EXPECT_FALSE(covered) << "covered by the loading box at " << clock.elapsed() << " ms";
    EXPECT_EQ(find("loadingBox"), nullptr);
}

TEST_F(VpnSettingsTest, AFileNamedRulesetStays) {
    // Only the type differs from the folder that is cleared: the name "ruleset" is matched for
    // folders, not for files.
    writeFile(work.filePath("ruleset"));
    clearThroughThePage();
    ASSERT_TRUE(finishedWith(S::current().ruleset_clear_finiash()));
    EXPECT_EQ(entries(), QStringList{"ruleset"});
}

TEST_F(VpnSettingsTest, ClearingWhileConnectedDisconnectsAndWaitsBeforeDeleting) {
    makeCacheFixture();
    // The stored state decides whether the clearing disconnects first; in the earlier test it was
    // not set, and closedAt stayed at -1.
    QCoro::waitFor(prefs::connected.set(true));
    clearThroughThePage();
    ASSERT_TRUE(waitUntil([this] { return closes.closedAt >= 0; }));
    qint64 goneAt = -1;
    ASSERT_TRUE(waitUntil([&] {
        // Noted at the first poll that finds the folder missing, so the measured time can be a
        // little late but not early.
        if (!QFile::exists(work.filePath("ruleset"))) goneAt = closes.clock.elapsed();
        return goneAt >= 0;
    }));
    // The pause is 150 ms; 10 ms of slack allow for timer rounding. A disconnect at 200 ms, for
    // example, means that the folder may not be seen missing before 340 ms.
    EXPECT_GE(goneAt - closes.closedAt, 140);
    EXPECT_TRUE(finishedWith(S::current().ruleset_clear_finiash()));
}

TEST_F(VpnSettingsTest, ABadNodeReplyKeepsTheOldCacheAndOffersRetry) {
    struct Row {
        const char *name;
        standins::ServiceReply reply;
    };
    // The replies fail at different stages: the text can't be deciphered, the data is no text at
    // all, the text deciphers but its port is not a number, and the service itself reports an
    // error.
    const QList<Row> rows{
        {"undecipherable text", standins::ServiceReply::ok(QStringLiteral("not a node list"))},
        {"data not a text", standins::ServiceReply::ok(QJsonObject{{"nodes", 1}})},
        {"a node that does not read", standins::ServiceReply::ok(service->cipher().encipher(R"([{"port":"x"}])"))},
        {"service error", standins::ServiceReply::failure(500, "Busy")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Written anew in each round, because the round before has deleted it.
        writeFile(work.filePath("b.cache.db"));
        QCoro::waitFor(prefs::nodeList.set("old"));
        service->setRule(kNodesPath, standins::PathRule{row.reply});
        clearThroughThePage();
        // The retry alert is told by its left button, the one that declines; the wait also lets
        // the loading box go first.
        ASSERT_TRUE(waitUntil([this] { return alert() && alert()->findChild<QWidget *>("alertLeft") && !find("loadingBox"); }));
        EXPECT_EQ(buttonText("alertRight"), S::current().retry());
        EXPECT_EQ(prefs::nodeList.value(), "old");
        EXPECT_FALSE(QFile::exists(work.filePath("b.cache.db")));  // what went stays gone
        // Declines the retry, so that the next round starts a clearing of its own under its own
        // rule.
        tapAlert("alertLeft");
        service->clearRules();
    }
}

TEST_F(VpnSettingsTest, ASignedOutReplyOnlyClosesTheLoadingBox) {
    service->setRule(kNodesPath, standins::PathRule{standins::ServiceReply::unauthorized()});
    QCoro::waitFor(prefs::nodeList.set("old"));
    clearThroughThePage();
    // The request count matters here: before the clearing gets going there is no loading box
    // either, and the wait would end too early.
    ASSERT_TRUE(waitUntil([this] { return service->requestCount(kNodesPath) >= 1 && !find("loadingBox"); }));
    ASSERT_TRUE(waitSettled());  // an alert would follow the closed box at once
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(prefs::nodeList.value(), "old");
}

// The node list the clearing asked for comes only after its user signed out and another signed
// in: it is neither stored nor built from, and no alert tells the new user of a clearing.
TEST_F(VpnSettingsTest, ANodeListThatComesAfterItsSessionEndedIsNeitherStoredNorBuilt) {
    // Stands in for the real generator and only counts, so a build started by the late reply would
    // show up as a number above 0.
    struct CountingBuild : SingboxConfigGenerator {
        int builds = 0;
        QCoro::Task<bool> generateSingboxConfig() override {
            ++builds;
            co_return true;
        }
    };
    const auto builds = std::make_shared<CountingBuild>();
    OVUser::shared().setConfigGenerator(builds);
    // Runs also when an ASSERT leaves the test early, so the counting generator can't remain in
    // the shared user object.
    const auto uninstall = qScopeGuard([] { OVUser::shared().setConfigGenerator(nullptr); });
    OVUser::shared().setToken(session->tokenText);
    // Stays in place through both sessions; any other value at the end means that the late reply
    // was stored.
    QCoro::waitFor(prefs::nodeList.set("old"));
    standins::PathRule held;
    // The reply is held back for one request, until release() is called. This fixes the order:
    // request, change of user, reply.
    held.hold = true;
    held.times = 1;
    service->setRule(kNodesPath, held);
    clearThroughThePage();
    // The request must have left under the first session before that session is ended below.
    ASSERT_TRUE(waitUntil([this] { return service->requestCount(kNodesPath) == 1; }));

    OVUser::shared().setToken(std::nullopt);
    signIn(QStringLiteral("80000002"));
    OVUser::shared().setToken(session->tokenText);
    // A result of 1 confirms that the held reply was still waiting and goes out only now, with the
    // second user signed in.
    ASSERT_EQ(service->release(kNodesPath), 1);
    ASSERT_TRUE(waitUntil([this] { return !find("loadingBox"); }));
    ASSERT_TRUE(waitSettled());  // a store, a build or an alert would have followed at once
    EXPECT_EQ(prefs::nodeList.value(), "old");
    EXPECT_EQ(builds->builds, 0);
    EXPECT_EQ(alert(), nullptr);
}

TEST_F(VpnSettingsTest, Ipv6AsksBeforeTurningOnAndWarnsInChinaMode) {
    OVSingBox::shared().settings().ipv6Enable = false;
    OVSingBox::shared().settings().backCNModeEnable = true;
    open(Routes::advancedsetting);
    ASSERT_TRUE(waitForPageUpdates());
    tapToggle("ipv6Row");
    EXPECT_EQ(alertText(), S::current().ipv6enabletext());
    tapAlert("alertLeft");
    EXPECT_FALSE(toggleOf("ipv6Row")->value());
    // Declining must write nothing at all, so the check is that the key is absent, not that it
    // reads false.
    EXPECT_FALSE(SpUtil::getDynamic("kenableIpv6StoreKey").isValid());

    tapToggle("ipv6Row");
    // China mode is on, so accepting turns IPv6 on and also brings a warning toast.
    const QStringList shown = toastsAfter([this] { tapAlert("alertRight"); });
    EXPECT_EQ(shown, QStringList{S::current().back_cn_mode_ipv6_alert()});
    EXPECT_TRUE(toggleOf("ipv6Row")->value());
    EXPECT_TRUE(SpUtil::getBool("kenableIpv6StoreKey"));

    tapToggle("ipv6Row");  // off: no question
    EXPECT_EQ(alert(), nullptr);
    // The default of true would show through if the key had not been written, so this proves a
    // stored false.
    EXPECT_FALSE(SpUtil::getBool("kenableIpv6StoreKey", true));

    tapToggle("fakeIpRow");
    EXPECT_FALSE(SpUtil::getBool("kenableFakeIpStoreKey4.2.8", true));
    tapToggle("fakeIpRow");
    EXPECT_TRUE(SpUtil::getBool("kenableFakeIpStoreKey4.2.8"));
}

TEST_F(VpnSettingsTest, DetourWhileDisconnectedContactsNothingAndConnectedSelectsOnce) {
    // The core is running although the app counts as disconnected. An empty request list below
    // therefore means that the page chose not to call it, not that nothing could answer.
    startCore();
    QCoro::waitFor(prefs::connected.set(false));
    open(Routes::advancedsetting);
    ASSERT_TRUE(waitForPageUpdates());
    EXPECT_EQ(subtitleOf("detourRow"), S::current().detour_auto());
    tapNamed("detourRow");
    ASSERT_EQ(currentRoute(), Routes::detourSetting);
    ASSERT_TRUE(waitForPageUpdates());
    tapNamed("detour_direct");
    // The page's first report is number 1; the choice brings number 2.
    ASSERT_TRUE(waitForPageUpdates(2));
    EXPECT_EQ(SpUtil::getString("kDetourSettingKey"), "direct");
    EXPECT_EQ(OVSingBox::shared().settings().detourSetting, "direct");
    EXPECT_TRUE(coreRequests.isEmpty());
    EXPECT_NE(find("detour_direct")->findChild<QWidget *>("settingCheck"), nullptr);

    QCoro::waitFor(prefs::connected.set(true));
    tapNamed("detour_iplc");
    ASSERT_TRUE(waitUntil([this] { return !coreRequests.isEmpty(); }));
    spin(60);  // nothing to await: checks that no second selection follows
    // The whole list is compared, so a second selection would fail here just as a wrong name
    // would.
    EXPECT_EQ(coreRequests, QStringList{R"(PUT /proxies/detour {"name":"iplc"})"});
    EXPECT_EQ(OVSingBox::shared().settings().detourSetting, "iplc");
    // The VPN Settings page below shows the new choice.
    auto *advanced = ControllerRegistry::shared().find<AdvancedSettingLogic>();
    ASSERT_NE(advanced, nullptr);
    EXPECT_EQ(advanced->detourSubtitle(), S::current().detour_on());
}

TEST_F(VpnSettingsTest, TheRoutingRulesMenuListsSixRowsAndOpensTheirRoutes) {
    open(Routes::routerules);
    QStringList order;
    // Takes the card's direct children whose names end in "Row", in creation order, so both the
    // number of rows and their order are fixed.
    for (QWidget *row : find("settingCard")->findChildren<QWidget *>(QRegularExpression("Row$"), Qt::FindDirectChildrenOnly))
        order << row->objectName();
    EXPECT_EQ(order, (QStringList{"domainDirectRow", "forcedProxyRow", "perAppProxyRow", "appForceProxyRow", "ipDirectRow",
                                  "ipForcedProxyRow"}));
    tapNamed("ipDirectRow");
    EXPECT_EQ(currentRoute(), Routes::ipDirect);
}

namespace {
// The relative luminance used by WCAG, from 0 for black to 1 for white: the three weights add up
// to 1. Each sRGB channel is first made linear, with a straight segment for values up to 0.03928.
double luminance(QColor c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
// Blends a translucent colour onto an opaque one. Black at alpha 0.6 over white gives 1 * (1 -
// 0.6) = 0.4 in each channel, a mid grey.
QColor over(QColor top, QColor below) {
    const double a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + below.redF() * (1 - a), top.greenF() * a + below.greenF() * (1 - a),
                            top.blueF() * a + below.blueF() * (1 - a));
}
}  // namespace

// The help texts read at a contrast of at least 4.5 to 1 on their card, in either theme.
TEST_F(VpnSettingsTest, TheHelpTextsAreReadableInBothThemes) {
    for (const ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        SCOPED_TRACE(mode == ThemeMode::dark ? "dark" : "light");
        OVThemeManager::shared().changeTheme(mode);
        openFresh(Routes::vpnsettinghelp);
        auto *text = find(QStringLiteral("helpSection_1"))->findChild<QLabel *>("helpDescription");
        ASSERT_NE(text, nullptr);
        QWidget *card = text->parentWidget();
        const QImage picture = card->grab().toImage();
        // The image is measured in device pixels, so the point is scaled: on a card 400 wide at
        // ratio 2, (200, 3) becomes (400, 6). Three pixels below the top edge lies the fill, not
        // the text.
        const QColor fill = picture.pixelColor(QPoint(card->width() / 2, 3) * picture.devicePixelRatio());
        // The text colour may be translucent, so what the eye sees is its blend with the fill.
        const QColor ink = over(text->palette().color(QPalette::WindowText), fill);
        const double a = luminance(ink), b = luminance(fill);
        // The brighter colour goes on top of the fraction, so the formula serves dark and light
        // alike. White on black gives 1.05 / 0.05 = 21, the highest possible ratio.
        EXPECT_GE((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05), 4.5) << ink.name().toStdString() << " on "
                                                                         << fill.name().toStdString();
        EXPECT_NE(fill.name(), OVThemeManager::shared().tokens().color_bg_2().name()) << "the card stands out";
    }
    OVThemeManager::shared().changeTheme(ThemeMode::light);
}

TEST_F(VpnSettingsTest, TheHelpPageShowsFiveSectionsInOrder) {
    open(Routes::advancedsetting);
    tapNamed("helpAction");
    ASSERT_EQ(currentRoute(), Routes::vpnsettinghelp);
    QStringList titles;
    for (int i = 1; i <= 5; ++i) {
        // The sections are looked up by number, so the titles come out in numbered order, whatever
        // the order of the widgets.
        QWidget *section = find(QStringLiteral("helpSection_%1").arg(i));
        ASSERT_NE(section, nullptr);
        titles << section->findChild<QLabel *>("helpTitle")->text();
    }
    EXPECT_EQ(titles, (QStringList{S::current().vpn_setting_help_local_dns_title(), S::current().vpn_setting_help_remote_dns_title(),
                                   S::current().vpn_setting_help_netprotocal_title(),
                                   S::current().vpn_setting_help_direct_domain_title(),
                                   S::current().vpn_setting_help_direct_app_title()}));
}

TEST(RulesetCacheCleaner, AMissingFolderDeletesNothingAndLinksStayWhateverTheyPointAt) {
    // A folder that doesn't exist counts as success with nothing to do, not as an error.
    EXPECT_TRUE(RulesetCacheCleaner::clear(QStringLiteral("/nonexistent/corvantis-work")).ok());
    QTemporaryDir work;
    QTemporaryDir outside;
    writeFile(outside.filePath("target.cache.db"));
    // The link's own name ends in ".cache.db", as does its target's. It must still stay, while the
    // plain file y.cache.db beside it goes.
    ASSERT_TRUE(QFile::link(outside.filePath("target.cache.db"), work.filePath("x.cache.db")));
    writeFile(work.filePath("y.cache.db"));
    const RulesetCacheClearing cleared = RulesetCacheCleaner::clear(work.path());
    EXPECT_TRUE(cleared.ok());
    // The result lists bare entry names, not full paths, and only what was really removed.
    EXPECT_EQ(cleared.deleted, QStringList{"y.cache.db"});
    // isSymLink() looks at the link itself and exists() at the file outside, so losing either of
    // them is noticed.
    EXPECT_TRUE(QFileInfo(work.filePath("x.cache.db")).isSymLink());
    EXPECT_TRUE(QFile::exists(outside.filePath("target.cache.db")));
}
