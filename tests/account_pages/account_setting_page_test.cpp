// The My Account page: the device count, the password row, signing out and deleting.
#include <QJsonArray>
#include <QLabel>
#include <QRegularExpression>

#include "orvane/pages/account_setting/account_setting_page.h"
#include "orvane/pages/account_setting/account_setting_page_logic.h"
#include "orvane/pages/home/home_page_logic.h"
#include "orvane/widgets/max_lines_label.h"
#include "tests/account_pages/account_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

class AccountPageTest : public AccountFixture {
protected:
    void TearDown() override {
        // The registry is shared by the whole process, so a home controller registered by one test
        // would still supply its local device to the next. It goes before the base class takes its
        // own state down.
        ControllerRegistry::shared().remove<HomePageLogic>();
        AccountFixture::TearDown();
    }

    // The Mine tab with My Account pushed on it.
    AccountSettingPage *openPage() {
        openMineTab();
        Routes::toNamed(Routes::accountSetting);
        // EXPECT is used because the ASSERT macros need a function returning void, and this one
        // returns the page. After a failed wait the caller therefore still runs.
        EXPECT_TRUE(waitUntil([this] { return find<QWidget>("accountPasswordRow") != nullptr; }));
        EXPECT_TRUE(waitSettled());
        return find<AccountSettingPage>("accountSettingPage");
    }

    QString deviceCount() const {
        // The label holds rich text. Each run from "<" to the next ">" is dropped, so a number
        // wrapped in a span followed by "/5" reads as "3/5".
        QString text = find<QLabel>("accountDeviceCount")->text();
        text.remove(QRegularExpression("<[^>]*>"));
        return text;
    }
    QString passwordTitle() const {
        return find<QWidget>("accountPasswordRow")->findChild<MaxLinesLabel *>("settingTitle")->text();
    }
    bool passwordDot() const { return find<QWidget>("accountPasswordRow")->findChild<QWidget *>("settingRedDot") != nullptr; }
};

TEST_F(AccountPageTest, TheDeviceCountAddsAConnectedDeviceTheRecordLacks) {
    QJsonObject account = accountOf("80000001");
    account.insert("onlineDeviceAllow", 5);
    service->updateAccount(account);
    signInAs("80000001");
    HomePageLogic *home = ControllerRegistry::shared().put(std::make_unique<HomePageLogic>(HomeServices{}));
    // The local device is recorded before the page opens, so the first count includes it: two
    // listed devices plus this one give 3, against the allowance of 5.
    home->state().localDevice.deviceId = deviceId;
    openPage();
    EXPECT_EQ(deviceCount(), "3/5");

    // The record learns this device: a refresh recounts while the page is open.
    QJsonArray devices = account.value("userDeviceDetailList").toArray();
    devices.append(QJsonObject{{"deviceInfo", "This PC"}, {"deviceId", deviceId}, {"deviceType", "11"}});
    account.insert("userDeviceDetailList", devices);
    // This device is now listed and must count once, so the first number stays 3. The allowance
    // drops from 5 to 4 to make the recount visible; with 5 kept, the wait below would pass on the
    // old text.
    account.insert("onlineDeviceAllow", 4);
    service->updateAccount(account);
    QCoro::waitFor(OVUser::shared().fetchUserInfo());
    ASSERT_TRUE(waitUntil([this] { return deviceCount() == "3/4"; })) << deviceCount().toStdString();

    tap(find<QWidget>("accountDeviceRow"));
    EXPECT_EQ(currentRoute(), Routes::deviceManage);
}

TEST_F(AccountPageTest, WithoutARecordTheCountIsZeroOfZero) {
    openPage();
    EXPECT_EQ(deviceCount(), "0/0");
}

TEST_F(AccountPageTest, ThePasswordRowByAccount) {
    const struct {
        QString user;
        QString title;
        bool dot;
        bool signOut;
    } cases[] = {
        {"80000002", "Sign Up", true, false},
        {"80000001", "Change Password", false, true},
        {"", "Set Password", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.user.toStdString());
        resetUser();
        if (!c.user.isEmpty()) signInAs(c.user);
        delete navigator;
        openPage();
        EXPECT_EQ(passwordTitle(), c.title);
        EXPECT_EQ(passwordDot(), c.dot);
        EXPECT_EQ(find<QWidget>("accountSignOut") != nullptr, c.signOut);
    }
}

TEST_F(AccountPageTest, AGuestGetsTheSignUpSheetAndAnAccountTheChangePasswordPage) {
    signInAs("80000002");
    openPage();
    tap(find<QWidget>("accountPasswordRow"));
    // Comparing the whole list checks two things at once: the sheet was shown exactly once, and
    // with the flag true.
    ASSERT_TRUE(waitUntil([this] { return sheet->shown == QList<bool>{true}; }));
    EXPECT_EQ(currentRoute(), Routes::accountSetting);

    tap(find<QWidget>("accountSwitchRow"));
    ASSERT_TRUE(waitUntil([this] { return sheet->shown.size() == 2; }));
    sheetSettled();
    EXPECT_EQ(currentRoute(), Routes::accountSetting) << "a dismissed switch leaves the page open";

    resetUser();
    signInAs("80000001");
    delete navigator;
    openPage();
    tap(find<QWidget>("accountPasswordRow"));
    EXPECT_EQ(currentRoute(), Routes::changePassword);
}

TEST_F(AccountPageTest, SignOutConfirmedWithTheServiceDownStillSignsOutAndReturnsToMine) {
    signInAs("80000001");
    openPage();
    tap(find<QWidget>("accountSignOut"));
    ASSERT_TRUE(waitUntil([this] { return find<QWidget>("alertLeft") != nullptr; }));
    EXPECT_TRUE(texts(find<QWidget>("commonAlert")).contains("Sign Out?"));
    tap(find<QWidget>("alertLeft"));
    // A sign-out sent by mistake gets time to take effect here; without the wait, the two checks
    // below could pass too early.
    roundTrip();
    EXPECT_TRUE(OVUser::shared().isLoggedIn()) << "cancel changes nothing";
    EXPECT_EQ(currentRoute(), Routes::accountSetting);

    // The cancel half needs the running service, so it comes first. From here on the checks read
    // the route, the user and the host, not the service.
    service.reset();  // the service is down
    tap(find<QWidget>("accountSignOut"));
    ASSERT_TRUE(waitUntil([this] { return find<QWidget>("alertRight") != nullptr; }));
    tap(find<QWidget>("alertRight"));
    ASSERT_TRUE(waitUntil([this] { return currentRoute() == "/"; }, 8000));
    EXPECT_FALSE(OVUser::shared().isLoggedIn());
    EXPECT_EQ(host->loading(), nullptr);
}

TEST_F(AccountPageTest, DeleteAccountShowsInStoreBuildsOnlyAndRemovesTheAccount) {
    signInAs("80000001");
    AccountSettingPage *page = openPage();
    EXPECT_EQ(find<QWidget>("accountDeleteRow"), nullptr);
    page->logic().setStoreBuild(true);
    page->logic().setDeletePause(std::chrono::milliseconds(10));
    // The build flag and the pause are changed on a page that is already open, so the list is told
    // to refresh before the row is looked up. The 10 ms pause keeps the deletion well inside the
    // 8000 ms wait.
    page->logic().update({AccountSettingPageLogic::kRefreshList});
    ASSERT_NE(find<QWidget>("accountDeleteRow"), nullptr);
    tap(find<QWidget>("accountDeleteRow"));
    ASSERT_TRUE(waitUntil([this] { return find<QWidget>("alertRight") != nullptr; }));
    tap(find<QWidget>("alertRight"));
    ASSERT_TRUE(waitUntil([this] { return !sheet->shown.isEmpty(); }, 8000)) << "the sign-in sheet follows";
    EXPECT_EQ(currentRoute(), "/");
    EXPECT_FALSE(OVUser::shared().isLoggedIn());
    // An empty object means that the service no longer holds the account, so the deletion reached
    // it and was not just a local sign-out.
    EXPECT_TRUE(accountOf("80000001").isEmpty());
}

}  // namespace
