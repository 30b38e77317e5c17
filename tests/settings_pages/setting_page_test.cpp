/*
 * Drives the Setting page through its switches, the update row and the hidden debug entry, and
 * checks the widgets, the stored keys, the calls to the host and the requests to the core. Answers
 * or holds for the host are set before the page opens, because the page asks the host as it opens.
 * A scripted update service replaces the application's own unless a test puts that back. The
 * shared objects a test changes are restored afterwards, most of them in TearDown and a few at the
 * end of the test itself.
 */
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

#include "orvane/generated/s.h"
#include "orvane/pages/account_setting/subpage/vpn_setting/setting_upgrade.h"
#include "orvane/pages/account_setting/subpage/vpn_setting/vpn_setting_page_logic.h"
#include "orvane/pages/account_setting/widgets/setting_items.h"
#include "orvane/net_req/request_error.h"
#include "orvane/pages/upgrade/upgrade_service.h"
#include "orvane/utils/prefs.h"
#include "orvane/widgets/max_lines_label.h"
#include "tests/settings_pages/settings_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/scoped_shared.h"

using namespace ov;
using namespace ov::test;

namespace {

// An update service whose check answers what the test says.
struct ScriptedUpgrade : SettingUpgrade {
    enum class Answer { NoUpdate, Update, Unsuccessful, Unreachable } answer = Answer::NoUpdate;
    // Set by an Update answer and not cleared again, so later checks on the same object still
    // report a pending update.
    bool flag = false;
    int checks = 0;
    bool needUpgrade() const override { return flag; }
    // Drops the listener: a change of the flag is not announced, and the page has to act on the
    // result of the check it started.
    void addChangedListener(QObject *, std::function<void(bool)>) override {}
    // Awaits nothing, so the coroutine has run to its end when the caller gets the task. An
    // exception is kept in the task and comes out where the caller awaits it.
    QCoro::Task<std::optional<bool>> checkUpgrade(bool, bool) override {
        ++checks;
        switch (answer) {
        case Answer::Update:
            flag = true;
            co_return true;
        // Two failures the page must tell apart: for a refusal by the service the message is
        // already on screen, while a lost connection still needs one from the page.
        case Answer::Unsuccessful:
            throw OVUnSuccessException(QStringLiteral("shown already"), QStringLiteral("/app/tourist/ovneedUpdatene"));
        case Answer::Unreachable:
            throw RequestError::connection(QStringLiteral("/app/tourist/ovneedUpdatene"));
        case Answer::NoUpdate:
            break;
        }
        co_return false;
    }
};

class SettingPageTest : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        auto owner = std::make_unique<ScriptedUpgrade>();
        // The shared slot takes ownership, so this pointer is valid only while the script is
        // installed. A test that replaces the service must not use it afterwards.
        upgrade = owner.get();
        previousUpgrade = SettingUpgrade::replaceShared(std::move(owner));
        savedHold = VPNSettingHoldTimings::shared();
        // Short times keep a hold quick. They are set before any page opens and put back in
        // TearDown.
        VPNSettingHoldTimings::shared().holdDelay = std::chrono::milliseconds(10);
        VPNSettingHoldTimings::shared().tick = std::chrono::milliseconds(60);
    }
    void TearDown() override {
        // The base goes first: it deletes the pages and waits for their work to end, while the
        // scripted service they may still call exists. Only then is the earlier service put back.
        SettingsFixture::TearDown();
        SettingUpgrade::replaceShared(std::move(previousUpgrade));
        UpgradeService::shared().setTimeout(UpgradeService::kTimeout);
        VPNSettingHoldTimings::shared() = savedHold;
    }

    // Opens the Setting page and waits for what the host tells it first, unless the test holds
    // the host's answer.
    QWidget *openSetting() {
        QWidget *page = open(Routes::vpnSetting);
        // With nothing held, the first update shows that the host's answers have arrived. With a
        // held method that update may not come, so the wait is for the call to reach the host, and
        // the page stays in its state before the answer.
        if (host->held.isEmpty()) {
            EXPECT_TRUE(waitForPageUpdates());
        } else {
            EXPECT_TRUE(waitUntil([this] { return !host->waiting.isEmpty(); }));
        }
        return page;
    }
    // Press and release are separate, so that a test can let time pass while the button is down.
    void press(QWidget *w) { QTest::mousePress(w, Qt::LeftButton, {}, w->rect().center()); }
    void release(QWidget *w) { QTest::mouseRelease(w, Qt::LeftButton, {}, w->rect().center()); }

    ScriptedUpgrade *upgrade = nullptr;
    std::unique_ptr<SettingUpgrade> previousUpgrade;
    VPNSettingHoldTimings savedHold;
};

}  // namespace

TEST_F(SettingPageTest, ShowsTheEnginesValuesInTheirFixedOrder) {
    OVSingBox::shared().settings().backCNModeEnable = false;
    OVSingBox::shared().settings().blockAdsEnable = true;
    host->answers.insert("showBootOption", true);
    host->answers.insert("getLaunchAtStartupStatus", true);
    openSetting();
    QStringList order;
    // Takes the card's direct children whose names end in "Row", which leaves out the dividers and
    // whatever lies inside a row. The order compared is that of the children, not their positions
    // on screen.
    for (QWidget *row : find("vpnCard")->findChildren<QWidget *>(QRegularExpression("Row$"), Qt::FindDirectChildrenOnly))
        order << row->objectName();
    EXPECT_EQ(order, (QStringList{"vpnSettingRow", "backCNModeRow", "autoStartRow", "alwaysConnectedRow", "blockAdsRow",
                                  "closeAllConnectionsRow", "btModeRow"}));
    EXPECT_FALSE(toggleOf("backCNModeRow")->value());
    EXPECT_TRUE(toggleOf("blockAdsRow")->value());
    EXPECT_TRUE(toggleOf("autoStartRow")->value());
    EXPECT_EQ(subtitleOf("checkUpdateRow"), "V" + OVReqUtils::packageVersion());
    EXPECT_EQ(subtitleOf("languageRow"), "English");
    EXPECT_EQ(subtitleOf("themeRow"), S::current().theme_switch_system());
}

// The switches the engine keeps show their stored values from the first frame on, while the host
// has not answered yet.
TEST_F(SettingPageTest, TheFirstFrameShowsTheStoredSwitchesBeforeTheHostAnswers) {
    EngineSettings &settings = OVSingBox::shared().settings();
    settings.backCNModeEnable = false;
    settings.closeAllConnectsEnable = false;
    settings.awaysOnEnable = true;
    settings.blockAdsEnable = true;
    settings.btModeEnable = true;
    host->held << "showBootOption";
    openSetting();
    // Shows that the page has asked and is still without an answer, so the values below cannot
    // come from the host.
    ASSERT_TRUE(host->methods().contains("showBootOption"));
    EXPECT_FALSE(toggleOf("backCNModeRow")->value());
    EXPECT_FALSE(toggleOf("closeAllConnectionsRow")->value());
    EXPECT_TRUE(toggleOf("alwaysConnectedRow")->value());
    EXPECT_TRUE(toggleOf("blockAdsRow")->value());
    EXPECT_TRUE(toggleOf("btModeRow")->value());
    // Answers the held call and awaits its effect, so the test does not end with the page still
    // waiting.
    host->release(false);
    EXPECT_TRUE(waitForPageUpdates());
}

TEST_F(SettingPageTest, WithoutTheBootOptionTheAutoStartRowIsAbsent) {
    host->answers.insert("showBootOption", QVariant());  // null counts as false
    openSetting();
    EXPECT_EQ(find("autoStartRow"), nullptr);
    EXPECT_NE(find("alwaysConnectedRow"), nullptr);
}

// A tap slides the switch it hit, and nothing else on the page moves: no new content, no jump.
TEST_F(SettingPageTest, ASwitchTapSlidesItsOwnSwitchAndThePageStaysPut) {
    auto *page = qobject_cast<SettingsPageView *>(openSetting());
    ASSERT_NE(page, nullptr);
    QScrollBar *bar = page->findChild<QScrollArea *>()->verticalScrollBar();
    // Scrolled to the end, because at offset 0 a jump back to the top would go unnoticed.
    bar->setValue(bar->maximum());
    const int offset = bar->value();
    ASSERT_GT(offset, 0) << "the page scrolls";
    QSignalSpy rebuilt(page, &SettingsPageView::contentRebuilt);
    // Turns null if the switch is deleted. A rebuilt page would then fail the comparison below
    // instead of leaving a dangling pointer.
    QPointer<AppSettingItemSwitch> toggle = toggleOf("closeAllConnectionsRow");
    ASSERT_TRUE(toggle && toggle->value());

    // Clicked directly, not through tapToggle(): that helper scrolls the row into view and runs
    // pending events, and either could move the page this test wants still.
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
    // The default passed is the opposite of the value expected, so a key that was never written
    // fails too. The other reads of stored switches here work the same way.
    EXPECT_FALSE(SpUtil::getBool("kcloseAllConnectsWhenSwitchingStoreKey", true));
    ASSERT_EQ(toggleOf("closeAllConnectionsRow"), toggle.data()) << "the same switch";
    EXPECT_FALSE(toggle->value());
    // The value flips at once while the knob follows in an animation: just after the click it is
    // still above 0.0, and it must reach 0.0 within two seconds.
    EXPECT_GT(toggle->knobPosition(), 0.0) << "the knob starts from where it was";
    EXPECT_TRUE(waitUntil([&] { return toggle && toggle->knobPosition() == 0.0; }, 2000)) << "and slides over";
    EXPECT_EQ(bar->value(), offset);
    EXPECT_EQ(rebuilt.count(), 0);
}

// A theme chosen on the page above builds this page again where it was scrolled to.
TEST_F(SettingPageTest, TheScrollPositionSurvivesAThemeChangedOnThePageAbove) {
    QWidget *page = openSetting();
    QScrollBar *bar = page->findChild<QScrollArea *>()->verticalScrollBar();
    bar->setValue(bar->maximum());
    const int offset = bar->value();
    ASSERT_GT(offset, 0) << "the page scrolls";
    tapNamed("themeRow");
    ASSERT_EQ(currentRoute(), Routes::setTheme);
    tapNamed("theme_2");
    ASSERT_TRUE(OVThemeManager::shared().isDarkMode());
    Navigator::withId(Routes::kRootNavigatorId)->pop();
    ASSERT_TRUE(waitUntil([&] { return currentRoute() == Routes::vpnSetting && page->isVisible(); }));
    // The scroll area is looked up again, because building the page anew may have replaced the one
    // found before.
    EXPECT_EQ(page->findChild<QScrollArea *>()->verticalScrollBar()->value(), offset);
    // The theme manager is shared, so the dark theme would otherwise carry over into later tests.
    OVThemeManager::shared().changeTheme(ThemeMode::system);
}

// The launch-at-login row comes into its place in the card when the host offers it.
TEST_F(SettingPageTest, TheLaunchAtLoginRowComesInPlaceWhenTheHostOffersIt) {
    host->held << "showBootOption";
    auto *page = qobject_cast<SettingsPageView *>(openSetting());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(find("autoStartRow"), nullptr);
    auto *card = find<SettingCard>("vpnCard");
    ASSERT_NE(card, nullptr);
    // Watched from after the first build, so any count means that the host's answer rebuilt the
    // page instead of adding the row in place.
    QSignalSpy rebuilt(page, &SettingsPageView::contentRebuilt);

    host->release(true);
    ASSERT_TRUE(waitForPageUpdates());
    ASSERT_NE(find("autoStartRow"), nullptr);
    EXPECT_EQ(find<SettingCard>("vpnCard"), card);
    EXPECT_EQ(card->rows().indexOf(find("autoStartRow")), card->rows().indexOf(find("backCNModeRow")) + 1);
    // Dividers stand only between rows: seven rows have six. A row put in without its divider, or
    // with two, breaks the count.
    EXPECT_EQ(card->findChildren<QWidget *>("settingDivider").size(), card->rows().size() - 1);
    EXPECT_EQ(rebuilt.count(), 0);
}

// Each text line of the page gets the height its wrapped text needs, and a row's texts do not
// overlap, whether the launch-at-login row was there at once or came in place later, in languages
// with short and with long texts.
TEST_F(SettingPageTest, EveryTextHasItsRoomInEachLanguage) {
    const char *languages[] = {"en", "zh-CN", "ru", "de"};
    for (const char *tag : languages) {
        for (const bool offeredLater : {false, true}) {
            SCOPED_TRACE(std::string(tag) + (offeredLater ? ", launch row offered later" : ""));
            S::load(OVLanguageUtils::transTagToLocale(QString::fromLatin1(tag)));
            // The status is answered at once in both rounds, so they differ only in when the row
            // is offered.
            host->answers.insert("getLaunchAtStartupStatus", true);
            if (offeredLater) {
                host->held << "showBootOption";
            } else {
                host->answers.insert("showBootOption", true);
            }
            // A new navigator for each round, so the page is built wholly in the language just
            // loaded. openSetting() would go on using the old one.
            QWidget *page = openFresh(Routes::vpnSetting);
            if (offeredLater) {
                ASSERT_TRUE(waitUntil([this] { return !host->waiting.isEmpty(); }));
                host->release(true);
            }
            ASSERT_TRUE(waitForPageUpdates());
            ASSERT_NE(find("autoStartRow"), nullptr);
            // The texts that lack room, once the layout the new row asked for has run.
            const auto crowded = [page] {
                QStringList found;
                for (auto *card : page->findChildren<SettingCard *>()) {
                    for (QWidget *row : card->rows()) {
                        const QList<MaxLinesLabel *> texts = row->findChildren<MaxLinesLabel *>();
                        const QString at = row->objectName() + ": ";
                        for (MaxLinesLabel *text : texts) {
                            // The height needed is worked out for the width the label has now, so
                            // a text that wraps to more lines than it was given shows up here.
                            if (text->height() < text->heightForWidth(text->width())) found << at + text->text() + " (too low)";
                            // A label's geometry is relative to its parent, so it is shifted by
                            // the parent's place in the row. A label at (4, 30) inside a box at
                            // (16, 8) lies at (20, 38) in the row.
                            if (!row->rect().contains(text->geometry().translated(text->parentWidget()->mapTo(row, QPoint()))))
                                found << at + text->text() + " (outside its row)";
                        }
                        // Compares each text with the one before it in child order. Starting at 1
                        // lets a row with a single text pass without a pair.
                        for (int i = 1; i < texts.size(); ++i) {
                            const QRect above = QRect(texts[i - 1]->mapTo(row, QPoint()), texts[i - 1]->size());
                            const QRect below = QRect(texts[i]->mapTo(row, QPoint()), texts[i]->size());
                            if (above.intersects(below)) found << at + texts[i]->text() + " (over the text above)";
                        }
                    }
                }
                return found;
            };
            // The result is left unused: the wait only gives the layout time to settle, and the
            // comparison after it names the texts that still lack room.
            waitUntil([&] { return crowded().isEmpty(); });
            EXPECT_EQ(crowded(), QStringList());
            host->held.clear();
            // The host looks at scripted answers before held methods. An answer left from the
            // first round would be sent at once in the second, and its call would never show up as
            // waiting.
            host->answers.remove("showBootOption");
        }
    }
    S::load(OVLanguageUtils::transTagToLocale(QStringLiteral("en")));
}

TEST_F(SettingPageTest, ChinaModeOnInGlobalModeWarnsSelectsProxyAndTurnsIpv6Off) {
    // Signed in, because without a token the tap leads to the sign-in instead of the change.
    OVUser::shared().setToken(QStringLiteral("token"));
    OVSingBox::shared().settings().backCNModeEnable = false;
    // Switched on first, so that finding it off at the end shows a real change.
    OVSingBox::shared().setIpv6Enable(true);
    vpnManager().setCurMode(ConnectMode::global);
    startCore();
    openSetting();

    tapToggle("backCNModeRow");
    // The switch is looked up on every poll and checked for null, since the page may be building
    // its rows again at that moment.
    ASSERT_TRUE(waitUntil([this] { return toggleOf("backCNModeRow") && toggleOf("backCNModeRow")->value(); }));
    EXPECT_EQ(alertText(), S::current().backcn_enable_alert_content() + "\n\n" + S::current().back_cn_mode_global2());
    EXPECT_EQ(alert()->findChild<QWidget *>("alertLeft"), nullptr);
    // Comparing with a list of one entry checks the request and also that it was sent only once.
    EXPECT_EQ(coreRequests.filter("/proxies/cn3"), QStringList{R"(PUT /proxies/cn3 {"name":"proxy"})"});
    EXPECT_TRUE(SpUtil::getBool("kbackCNModeEnableStoreKey"));
    EXPECT_FALSE(SpUtil::getBool("kenableIpv6StoreKey", true));
    EXPECT_FALSE(OVSingBox::shared().settings().ipv6Enable);
    vpnManager().setCurMode(ConnectMode::smart);
}

TEST_F(SettingPageTest, ChinaModeOffShowsNoAlertAndLeavesIpv6Alone) {
    OVUser::shared().setToken(QStringLiteral("token"));
    OVSingBox::shared().settings().backCNModeEnable = true;
    openSetting();
    tapToggle("backCNModeRow");
    ASSERT_TRUE(waitUntil([this] { return toggleOf("backCNModeRow") && !toggleOf("backCNModeRow")->value(); }));
    EXPECT_EQ(alert(), nullptr);
    EXPECT_FALSE(SpUtil::getBool("kbackCNModeEnableStoreKey", true));
    // An invalid value means the key was never written, which is stricter than reading false:
    // storing the old value again would fail here.
    EXPECT_FALSE(SpUtil::getDynamic("kenableIpv6StoreKey").isValid());
}

TEST_F(SettingPageTest, ChinaModeWhileSignedOutOpensTheSignInAndKeepsItsValue) {
    OVSingBox::shared().settings().backCNModeEnable = false;
    openSetting();
    tapToggle("backCNModeRow");
    EXPECT_EQ(gate->requests, 1);
    EXPECT_FALSE(toggleOf("backCNModeRow")->value());
    EXPECT_FALSE(SpUtil::getDynamic("kbackCNModeEnableStoreKey").isValid());
}

TEST_F(SettingPageTest, LaunchAtLoginStoresBothKeysOnlyWhenTheHostAgreed) {
    host->answers.insert("showBootOption", true);
    host->answers.insert("getLaunchAtStartupStatus", false);
    // The host refuses first. It must still have been asked, with the new value, but neither the
    // switch nor the two keys may follow.
    host->answers.insert("enableLaunchAtStartup", false);
    openSetting();
    tapToggle("autoStartRow");
    ASSERT_EQ(host->callsOf("enableLaunchAtStartup").size(), 1);
    EXPECT_EQ(host->callsOf("enableLaunchAtStartup").first().arguments.toMap(), (QVariantMap{{"enable", true}}));
    EXPECT_FALSE(toggleOf("autoStartRow")->value());
    EXPECT_FALSE(SpUtil::getDynamic("kdesktopEnableBootKey").isValid());
    EXPECT_FALSE(SpUtil::getDynamic("kdesktopConnectVPNWhenAppStartKey").isValid());

    // Replaces the refusal with consent for the second tap; the same action now reaches the
    // switch, both keys and the engine setting.
    host->answers.insert("enableLaunchAtStartup", true);
    tapToggle("autoStartRow");
    ASSERT_TRUE(waitUntil([this] { return toggleOf("autoStartRow") && toggleOf("autoStartRow")->value(); }));
    EXPECT_TRUE(SpUtil::getBool("kdesktopEnableBootKey"));
    EXPECT_TRUE(SpUtil::getBool("kdesktopConnectVPNWhenAppStartKey"));
    EXPECT_TRUE(OVSingBox::shared().settings().connectVPNWhenAppStart);
}

TEST_F(SettingPageTest, PlainSwitchesStoreTheirKeysAndBlockAdsWarnsOnlyWhenTurnedOn) {
    openSetting();
    tapToggle("blockAdsRow");
    EXPECT_TRUE(SpUtil::getBool("kblockadsKey"));
    EXPECT_EQ(alertText(), S::current().blockads_help());
    // Closed before the second tap, so that finding no alert afterwards shows that turning the
    // switch off raises none.
    tapAlert("alertRight");
    tapToggle("blockAdsRow");
    EXPECT_FALSE(SpUtil::getBool("kblockadsKey", true));
    EXPECT_EQ(alert(), nullptr);

    tapToggle("alwaysConnectedRow");
    EXPECT_TRUE(SpUtil::getBool("kappleAwaysOnKey"));
    tapToggle("closeAllConnectionsRow");
    EXPECT_FALSE(SpUtil::getBool("kcloseAllConnectsWhenSwitchingStoreKey", true));
    tapToggle("btModeRow");
    ASSERT_TRUE(waitUntil([this] { return toggleOf("btModeRow") && toggleOf("btModeRow")->value(); }));
    EXPECT_TRUE(SpUtil::getBool("btModeEnableStoreKey"));
}

TEST_F(SettingPageTest, TheUpdateRowReportsEachOutcome) {
    struct Row {
        ScriptedUpgrade::Answer answer;
        QString toast;
        bool dot;
    };
    // Update comes last because the script keeps its flag once set: in any round after it the red
    // dot would be there already.
    const QList<Row> rows{
        {ScriptedUpgrade::Answer::NoUpdate, S::current().upgradeAlreadyTheLatestVersion(), false},
        {ScriptedUpgrade::Answer::Unreachable, S::current().networkErrorMsg(), false},
        {ScriptedUpgrade::Answer::Unsuccessful, QString(), false},  // the request layer said it
        {ScriptedUpgrade::Answer::Update, QString(), true},
    };
    openSetting();
    for (const Row &row : rows) {
        SCOPED_TRACE(int(row.answer));
        upgrade->answer = row.answer;
        // Taken before the tap. In the rounds that show no message there is no toast to wait for,
        // and only the higher count tells that the check has run.
        const int checks = upgrade->checks;
        const QStringList shown = toastsAfter([this] { tapNamed("checkUpdateRow"); }, [&](const QStringList &seen) {
            // The scripted check answers at once: its outcome is shown by the time it counts.
            return upgrade->checks > checks && (row.toast.isEmpty() || !seen.isEmpty());
        });
        EXPECT_EQ(shown, row.toast.isEmpty() ? QStringList() : QStringList{row.toast});
        EXPECT_EQ(find("settingRedDot") != nullptr, row.dot);
    }
    EXPECT_EQ(upgrade->checks, 4);
}

// The application's own update check behind the row, against the service stand-in: an equal
// version says so; a newer one shows the home page's update dialog, the dot comes with the report
// and "Later" ends the check without a second message.
TEST_F(SettingPageTest, TheUpdateRowRunsTheApplicationsUpdateCheck) {
    // Brings back the application's own check and drops the script, so the fixture's pointer to it
    // is not used in this test.
    SettingUpgrade::replaceShared(nullptr);
    // Removed before the test and again at its end, so the mark read below was written by this
    // test's own tap on "Later".
    QCoro::waitFor(SpUtil::remove(prefs::upgradeLaterMark.key()));
    const QString path = QStringLiteral("/app/tourist/ovneedUpdatene");
    service->offerVersion(standins::ServiceStandin::VersionOffer::None);
    openSetting();

    EXPECT_EQ(toastsAfter([this] { tapNamed("checkUpdateRow"); }),
              QStringList{S::current().upgradeAlreadyTheLatestVersion()});
    EXPECT_EQ(service->requestCount(path), 1);
    EXPECT_EQ(find("updateDialog"), nullptr);
    EXPECT_EQ(find("settingRedDot"), nullptr);

    service->offerVersion(standins::ServiceStandin::VersionOffer::Optional);
    // The dialog, not a toast, ends this wait. Toasts seen on the way are kept and joined with
    // those of the next step, so one check at the end covers both.
    QStringList shown = toastsAfter([this] { tapNamed("checkUpdateRow"); },
                                    [this](const QStringList &) { return find("updateDialog") != nullptr; });
    ASSERT_TRUE(waitUntil([this] { return find("updateDialog") != nullptr; }));
    EXPECT_EQ(service->requestCount(path), 2);
    auto *version = find("updateDialog")->findChild<ElidedLabel *>("updateVersion");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), "V4.6.0");
    ASSERT_TRUE(waitUntil([this] { return find("settingRedDot") != nullptr; })) << "the report reaches the page";
    EXPECT_TRUE(UpgradeService::shared().needUpgrade());

    shown += toastsAfter([this] { tapNamed("updateLater"); }, [this](const QStringList &) {
        // Lets a closed dialog awaiting deferred deletion go, so that the look-up no longer finds
        // it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return find("updateDialog") == nullptr;
    });
    EXPECT_TRUE(waitUntil([this] { return find("updateDialog") == nullptr; }));
    EXPECT_EQ(shown, QStringList()) << "an update was offered: no \"latest version\" message";
    EXPECT_NE(find("settingRedDot"), nullptr);
    EXPECT_TRUE(SpUtil::getString(prefs::upgradeLaterMark.key()).endsWith(",4.6.0"));
    QCoro::waitFor(SpUtil::remove(prefs::upgradeLaterMark.key()));
}

// A service slower than the check's limit: the row says the network failed at the limit, and
// the host has ended the request by then too (its failure reply arrives; no retry follows).
TEST_F(SettingPageTest, AnUpdateCheckThatRunsOutOfTimeEndsItsRequestInTheHost) {
    SettingUpgrade::replaceShared(nullptr);
    // The limit of 300 ms is a tenth of the service's 3000 ms delay, so the limit runs out long
    // before a reply can come.
    UpgradeService::shared().setTimeout(std::chrono::milliseconds(300));
    const QString path = QStringLiteral("/app/tourist/ovneedUpdatene");
    standins::PathRule slow;
    slow.delayMs = 3000;
    service->setRule(path, slow);
    openSetting();

    QElapsedTimer clock;
    clock.start();
    tapNamed("checkUpdateRow");
    ASSERT_TRUE(waitUntil([this] { return !shownToasts.shown().isEmpty(); }, 2000));
    const qint64 failedAt = clock.elapsed();
    EXPECT_EQ(shownToasts.shown(), QStringList{S::current().networkErrorMsg()});
    // The lower bound leaves ten milliseconds of slack for the timer. The upper one lies far below
    // the 3000 ms delay, so the message must come from the limit and not from the late reply.
    EXPECT_GE(failedAt, 290);
    EXPECT_LT(failedAt, 1000);
    // The message came before 1000 ms, so this wait ends by about 1700 ms, still well before the
    // service would reply. Only ending the request early can satisfy it.
    EXPECT_TRUE(waitUntil([this] { return toasts->dismissals == 1; }, 700)) << "the host answers at the limit";
    spin(400);  // nothing to await: checks that no retry in the host reaches the service
    EXPECT_EQ(service->requestCount(path), 1);
    EXPECT_EQ(find("updateDialog"), nullptr);
}

TEST_F(SettingPageTest, HoldingTheSquareThreeTicksOpensTheDebugPageTwoTicksDoNot) {
    openSetting();
    QWidget *square = find("debugEntrySquare");
    ASSERT_NE(square, nullptr);
    auto &logic = static_cast<VPNSettingPageLogic &>(*ControllerRegistry::shared().find<VPNSettingPageLogic>());

    // Installed once the page is open, so opening runs on real time. From here on the hold moves
    // only as far as the test advances the clock.
    ScopedShared<Clock, FakeClock> clock;
    const std::chrono::milliseconds hold = VPNSettingHoldTimings::shared().effectiveHoldDelay();
    const std::chrono::milliseconds tick = VPNSettingHoldTimings::shared().tick;
    press(square);
    // Two ticks of 60 ms after the hold delay, one short of the three that open the debug page.
    clock->advance(hold + 2 * tick);
    EXPECT_EQ(logic.tickCount(), 2);
    release(square);
    // Ten more ticks would be plenty if the count went on after the release. The page must stay
    // and the count be back at zero.
    clock->advance(10 * tick);
    EXPECT_EQ(currentRoute(), Routes::vpnSetting);
    EXPECT_EQ(logic.tickCount(), 0);

    press(square);
    // Starts again from zero: the two ticks of the first hold do not count, and the full three are
    // needed. Opening the page may take further turns of the event loop, hence the wait on the
    // route.
    clock->advance(hold + 3 * tick);
    ASSERT_TRUE(clock->runUntil([this] { return currentRoute() == Routes::debugPage; }));
    release(square);
    EXPECT_EQ(logic.tickCount(), 0);
}
