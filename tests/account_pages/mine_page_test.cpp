// The Mine page: its user card by account, the action cards and their red dots.
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>

#include "orvane/app/shell_collaborators.h"
#include "orvane/configs/ov_configs.h"
#include "orvane/generated/s.h"
#include "orvane/net_req/ov_all_req.h"
#include "orvane/pages/mine/ov_mine_page.h"
#include "orvane/utils/event_keys.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/sp_util.h"
#include "orvane/widgets/elided_label.h"
#include "tests/account_pages/account_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

// An update check the test drives.
struct UpgradeSwitch : ShellCollaborators {
    bool value = false;
    std::function<void()> listener;
    // A QPointer goes null when its object is destroyed, so report() does not call a listener
    // whose owner is gone.
    QPointer<QObject> owner;
    // Counts registrations and never goes down, so a controller that registers twice shows as 2
    // even though one listener is kept.
    int listeners = 0;
    bool needUpgrade() const override { return value; }
    void addUpgradeListener(QObject *o, std::function<void()> l) override {
        ++listeners;
        owner = o;
        listener = std::move(l);
    }
    // The value is stored before the listener runs, because a listener that calls needUpgrade()
    // must already get the new answer. Without a listener or a living owner only the value
    // changes.
    void report(bool v) {
        value = v;
        if (owner && listener) listener();
    }
};

class MinePageTest : public AccountFixture {
protected:
    // A tap on the community card writes its flag to the store, where it would outlast the test.
    // The removal is waited for, so a page opened later starts with no stored flag and shows the
    // dot.
    void SetUp() override {
        AccountFixture::SetUp();
        QCoro::waitFor(SpUtil::remove(prefs::communityUnread.key()));
        logic().setConfigs(&configs);
    }

    // Looked up on each call rather than kept as a reference, since some tests remove the
    // controller from the registry and go on with a new one.
    OVMinePageLogic &logic() { return OVMinePageLogic::obtain(); }

    // The Mine tab, once its controller has read the user.
    void openMine() {
        // A failed ASSERT in here returns from openMine() only; the calling test still runs on.
        openMineTab();
        ASSERT_TRUE(waitUntil([this] { return find<QWidget>("mineUserCard") != nullptr; }));
        // The card can exist before the controller has taken over the sign-in state. Comparing the
        // two flags serves guests, signed-in users and signed-out runs alike.
        ASSERT_TRUE(waitUntil([this] { return logic().state().isLoggedIn == OVUser::shared().isLoggedIn(); }));
        ASSERT_TRUE(waitSettled());
    }

    // A missing label and an empty one both give an empty string, so one comparison covers "not
    // there" as well. Use has() where the difference matters.
    QString elided(const char *name) const {
        auto *label = find<ElidedLabel>(name);
        return label ? label->text() : QString();
    }
    bool has(const char *name) const { return find<QWidget>(name) != nullptr; }
    // The search stays inside the named card, because the dots of different cards share one object
    // name. A missing card counts as having no dot.
    bool cardDot(const char *card) const {
        QWidget *row = find<QWidget>(card);
        return row && row->findChild<QWidget *>("mineCardDot") != nullptr;
    }

    OvConfigs configs;  // a fresh run's community flag
};

TEST_F(MinePageTest, TheUserCardFollowsTheAccountAGuestFirst) {
    // An empty field means that its widget must be absent. For 80000001 the empty link rules out
    // the prompt and the user dot, while the filled e-mail calls for the e-mail text and its edit
    // button.
    const struct {
        QString user;  // empty: not signed in
        QString id;
        QString link;  // empty: no prompt line
        QString email;
    } cases[] = {
        {"", "", "", ""},
        {"80000002", "ID：80000002", "Please Register! ", ""},
        {"80000004", "ID：80000004", "Please Register! ", ""},  // a guest with an e-mail still registers
        {"80000003", "ID：80000003", "Please Bind Email", ""},
        {"80000001", "ID：80000001", "", "Email: demo@corvantis.test"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.user.toStdString());
        resetUser();
        if (!c.user.isEmpty()) signInAs(c.user);
        // Every row starts from nothing: the pages go first, then their controller. Otherwise the
        // next row could read the state left by the previous account.
        delete navigator;
        ControllerRegistry::shared().remove<OVMinePageLogic>();
        // Objects given to deleteLater() would otherwise live until the event loop runs again, and
        // find() could meet an old widget under the same name.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The controller from SetUp() is gone, so its successor has to be given the flags again.
        logic().setConfigs(&configs);
        openMine();
        EXPECT_EQ(has("mineLoginText"), c.user.isEmpty());
        EXPECT_EQ(elided("mineIdText"), c.id);
        auto *prompt = find<QLabel>("mineEmailPrompt");
        EXPECT_EQ(prompt != nullptr, !c.link.isEmpty());
        if (prompt) {
            EXPECT_TRUE(prompt->text().contains(c.link.toHtmlEscaped())) << prompt->text().toStdString();
            EXPECT_TRUE(prompt->text().contains("To ensure the security of your account"));
        }
        EXPECT_EQ(has("mineUserDot"), !c.link.isEmpty());
        EXPECT_EQ(elided("mineEmailText"), c.email);
        EXPECT_EQ(has("mineEditEmail"), !c.email.isEmpty());
    }
    EXPECT_EQ(elided("mineLoginText"), QString());
}

// Both prompts send the same "bind" anchor, so the account alone decides what opens: the sheet for
// a guest, the bind page for a registered user without an e-mail.
TEST_F(MinePageTest, TheRegisterLinkOpensTheSignUpSheetAndTheBindLinkTheBindPage) {
    signInAs("80000004");
    openMine();
    emit find<QLabel>("mineEmailPrompt")->linkActivated("bind");
    // The whole list is compared, so this also proves that the sheet was shown just once. The
    // value here is true; the sign-in asked for by a card gives false.
    ASSERT_TRUE(waitUntil([this] { return sheet->shown == QList<bool>{true}; }));
    EXPECT_EQ(currentRoute(), "/");

    resetUser();
    signInAs("80000003");
    // The page stays open while the account changes. Without this wait the next find() could
    // return the prompt of the guest before.
    ASSERT_TRUE(waitUntil([this] { return elided("mineIdText") == "ID：80000003"; })) << "the user-info event rebuilds the card";
    emit find<QLabel>("mineEmailPrompt")->linkActivated("bind");
    EXPECT_EQ(currentRoute(), Routes::bindEmail);
    EXPECT_EQ(sheet->shown.size(), 1);
}

TEST_F(MinePageTest, ANullUserNameShowsTheIdAloneAndCopiesNothing) {
    signInAs("80000001");
    // A copy of the record with only the name taken out, so everything else about the account
    // stays as signed in.
    OVUserInfo info = *OVUser::shared().userInfo();
    info.userName = std::nullopt;
    OVUser::shared().setUserInfo(info);
    openMine();
    EXPECT_EQ(elided("mineIdText"), "ID：");
    // A marker text rather than an empty clipboard, so that even copying an empty string would be
    // noticed.
    QGuiApplication::clipboard()->setText("before");
    tap(find<QWidget>("mineCopyId"));
    ASSERT_TRUE(waitSettled());  // a copy and its toast come with the tap
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    EXPECT_EQ(shownToasts.shown(), QStringList());

    OVUser::shared().setUserInfo(*OVUser::shared().userInfo());
    // Fetching again brings the name back from the service in place of the null set above, and the
    // open card follows without being reopened.
    QCoro::waitFor(OVUser::shared().fetchUserInfo());
    ASSERT_TRUE(waitUntil([this] { return elided("mineIdText") == "ID：80000001"; }));
    tap(find<QWidget>("mineCopyId"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "80000001");
    EXPECT_TRUE(waitUntil([this] { return shownToasts.take("Copied"); }));
}

TEST_F(MinePageTest, SigningOutWhileShownBringsBackTheSignInPrompt) {
    signInAs("80000001");
    openMine();
    ASSERT_TRUE(has("mineIdText"));
    QCoro::waitFor(OVPassport::shared().signOut(false));
    // The page hears of the sign-out through its own update, which may come after signOut() has
    // finished.
    ASSERT_TRUE(waitUntil([this] { return has("mineLoginText"); }));
    EXPECT_FALSE(has("mineIdText"));
    EXPECT_FALSE(logic().state().userInfo.userName.has_value()) << "the record is cleared";
}

// Without a browser Support puts its address on the clipboard and says so.
TEST_F(MinePageTest, SupportWithoutABrowserCopiesTheAddressAndSaysSo) {
    openMine();
    // The link opener now reports failure but still records the address it was asked for, which is
    // checked below.
    links->opens = false;
    QGuiApplication::clipboard()->clear();
    tap(find<QWidget>("mineCardSupport"));
    ASSERT_TRUE(waitUntil([this] { return find<QWidget>("commonAlert") != nullptr; }));
    EXPECT_TRUE(texts(find<QWidget>("commonAlert")).contains(S::current().link_open_failed_copied()));
    // Nobody is signed in, so the userId parameter is present with no value.
    EXPECT_EQ(links->opened, QStringList{webBase() + "faq?lang=en&userId="});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), webBase() + "faq?lang=en&userId=");
    EXPECT_EQ(host->loading(), nullptr);
}

TEST_F(MinePageTest, CardsOpenTheirPagesAskingForSignInWhereNeeded) {
    openMine();
    tap(find<QWidget>("mineCardShare"));
    // Share needs an account, so a signed-out tap brings up the sheet first. The route is read
    // only after the sheet has settled, as a page opened on its dismissal would come late.
    ASSERT_TRUE(waitUntil([this] { return sheet->shown == QList<bool>{false}; }));
    sheetSettled();
    EXPECT_EQ(currentRoute(), "/") << "a dismissed sign-in opens nothing";
    tap(find<QWidget>("mineCardAccount"));
    sheetSettled();
    EXPECT_EQ(currentRoute(), "/");

    // Support needs no account. Comparing the whole list also shows that the two taps before it
    // opened no link.
    tap(find<QWidget>("mineCardSupport"));
    EXPECT_EQ(links->opened, QStringList{webBase() + "faq?lang=en&userId="});
    EXPECT_EQ(host->loading(), nullptr);

    tap(find<QWidget>("mineCardSetting"));
    EXPECT_EQ(currentRoute(), Routes::vpnSetting);
    navigator->pop(QVariant());
    // The next tap needs the Mine page on top again, so the popped route must be gone first.
    waitUntil([this] { return currentRoute() != Routes::vpnSetting; });

    signInAs("80000001");
    tap(find<QWidget>("mineCardShare"));
    ASSERT_TRUE(waitUntil([this] { return currentRoute() == Routes::share; }));
    navigator->pop(QVariant());
    waitUntil([this] { return currentRoute() != Routes::share; });
    tap(find<QWidget>("mineCardAccount"));
    ASSERT_TRUE(waitUntil([this] { return currentRoute() == Routes::accountSetting; }));
}

TEST_F(MinePageTest, TheCommunityDotGoesAtTheFirstTapAndStaysOffInTheNextRun) {
    openMine();
    ASSERT_TRUE(waitUntil([this] { return cardDot("mineCardCommunity"); }));
    tap(find<QWidget>("mineCardCommunity"));
    EXPECT_EQ(currentRoute(), Routes::community);
    ASSERT_TRUE(waitUntil([this] { return !cardDot("mineCardCommunity"); }));
    // SetUp() removed the entry, so it is invalid until the tap's write has arrived. The second
    // run below must not start before that, or it would find no flag.
    ASSERT_TRUE(waitUntil([] { return SpUtil::getDynamic(prefs::communityUnread.key()).isValid(); }));
    EXPECT_EQ(SpUtil::getDynamic(prefs::communityUnread.key()), QVariant(false));

    // The next run: a new controller and a community flag read from the store again.
    delete navigator;
    ControllerRegistry::shared().remove<OVMinePageLogic>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // With fresh flags in memory, the dot can stay off only because of the false kept in the
    // store.
    OvConfigs nextRun;
    logic().setConfigs(&nextRun);
    openMine();
    ASSERT_TRUE(waitSettled());  // the flag read from the store
    EXPECT_FALSE(cardDot("mineCardCommunity"));
    tap(find<QWidget>("mineCardCommunity"));
    EXPECT_EQ(currentRoute(), Routes::community) << "later taps only open the page";
}

TEST_F(MinePageTest, AnUpdateFoundLaterLightsTheSettingDotAndStartingTwiceFollowsEachSourceOnce) {
    auto owned = std::make_unique<UpgradeSwitch>();
    // The raw pointer is taken before ownership moves to the shared slot, and it stays good until
    // the previous collaborators are put back at the end.
    UpgradeSwitch *upgrades = owned.get();
    auto previous = ShellCollaborators::replaceShared(std::move(owned));
    // The ready hook's start follows the user before the sign-in changes it.
    ASSERT_TRUE(waitUntil([upgrades] { return upgrades->listeners == 1; }));
    signInAs("80000001");
    openMine();
    // A second start of the same controller must not register again, so the count stays at 1.
    QCoro::waitFor(logic().initial());  // as the right pane does besides the ready hook
    EXPECT_EQ(upgrades->listeners, 1);
    EXPECT_FALSE(cardDot("mineCardSetting"));
    // The dot has to light up from the listener alone; nothing reopens the page.
    upgrades->report(true);
    ASSERT_TRUE(waitUntil([this] { return cardDot("mineCardSetting"); }));
    // The sign-in's own change reloaded the notices; that request must be in before counting.
    ASSERT_TRUE(waitUntil([this] { return service->requestCount(OVAllReq::kNoticesPath) >= 1; }));

    // One user change reloads the notices once.
    // The notices load of the page's start has reached the service first (slow under the
    // sanitizers).
    ASSERT_TRUE(waitUntil([this] { return service->requestCount(OVAllReq::kNoticesPath) >= 1; }));
    roundTrip();  // any other load under way is in too
    service->clearRequests();
    EventBus::shared().fire(EventKeys::kOVUserInfoChangedNotification);
    ASSERT_TRUE(waitUntil([this] { return service->requestCount(OVAllReq::kNoticesPath) >= 1; }));
    // The wait above ends at the first request. The round trip gives a second, unwanted one time
    // to arrive, so that a user change followed twice would count 2.
    roundTrip();
    EXPECT_EQ(service->requestCount(OVAllReq::kNoticesPath), 1);
    // This hands back the UpgradeSwitch and nothing keeps it, so upgrades must not be used after
    // this line.
    ShellCollaborators::replaceShared(std::move(previous));
}

TEST_F(MinePageTest, RateUsShowsInStoreBuildsOnly) {
    openMine();
    EXPECT_FALSE(has("mineCardRateUs"));
    logic().setStoreBuild(true);
    logic().setStoreReviewLink("https://store.example/review");
    // The row depends on values set after the cards were built, so the cards part has to be
    // updated before it can appear.
    logic().update({OVMinePageLogic::kCardsUpdate});
    ASSERT_TRUE(has("mineCardRateUs"));
    tap(find<QWidget>("mineCardRateUs"));
    EXPECT_EQ(links->opened, QStringList{"https://store.example/review"});
}

}  // namespace
