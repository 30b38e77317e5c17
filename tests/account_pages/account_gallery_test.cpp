// Renders the Mine page in its four user-card states and the account pages offscreen against
// the stand-in, in the light and dark themes and in Chinese, into PNGs under
// <build>/gallery/account for review.
#include <QDir>
#include <QLineEdit>
#include <QPainter>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/pages/account_setting/account_setting_page.h"
#include "orvane/pages/account_setting/subpage/bind_email/bind_email_page.h"
#include "orvane/pages/account_setting/subpage/bind_email/bind_email_page_logic.h"
#include "orvane/pages/account_setting/subpage/change_password/change_password_page.h"
#include "orvane/pages/account_setting/subpage/change_password/change_password_page_logic.h"
#include "orvane/pages/account_setting/subpage/set_password_and_email/set_password_and_email_page.h"
#include "orvane/pages/passport/widgets/ov_text_form_field.h"
#include "orvane/pages/device_manage/device_manage_page.h"
#include "orvane/pages/device_manage/device_manage_page_logic.h"
#include "orvane/pages/home/home_page_logic.h"
#include "orvane/pages/mine/ov_mine_page.h"
#include "orvane/pages/share/ov_share_page.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/ov_language_utils.h"
#include "orvane/widgets/common_alert_widget.h"
#include "orvane/widgets/network_image.h"
#include "tests/account_pages/account_fixture.h"
#include "tests/support/gallery_rail_stub.h"

using namespace ov;
using namespace ov::test;

namespace {

// save() uses the value as an index into its list of file name endings, so both have to keep the
// same order.
enum class Look { Light, Dark, Chinese };

class AccountGallery : public AccountFixture, public ::testing::WithParamInterface<Look> {
protected:
    static constexpr int kRail = 70;

    void SetUp() override {
        AccountFixture::SetUp();
        // Theme and language are set before a test builds its page, so the page is created with
        // them.
        OVThemeManager::shared().changeTheme(GetParam() == Look::Dark ? ThemeMode::dark : ThemeMode::light);
        if (GetParam() == Look::Chinese) S::load(Locale{"zh", std::nullopt, "CN"});
        auto *rail = new RailStub(root);
        rail->setGeometry(0, 0, kRail, root->height());
        rail->show();
    }
    void TearDown() override {
        // Some tests register this controller and others do not; removing it here covers both,
        // including a test that stopped at a failed assertion.
        ControllerRegistry::shared().remove<HomePageLogic>();
        S::load(Locale{"en", std::nullopt, std::nullopt});
        OVThemeManager::shared().changeTheme(ThemeMode::system);
        AccountFixture::TearDown();
    }

    template <typename Page>
    Page *showPage(Page *page) {
        // setParent() hides a widget, so show() has to follow. `root` now owns the page; a test
        // that shows several deletes each one itself, or they would overlap in the picture.
        page->setParent(root);
        page->setGeometry(kRail, 0, root->width() - kRail, root->height());
        page->show();
        return page;
    }

    // `route` pushed on the Mine tab's navigator, so the page shows its back arrow.
    template <typename Page>
    Page *pushPage(const QString &route) {
        // The fixture's TearDown deletes this navigator, and the page with it.
        navigator = DesktopMineRoutes::list().makeNavigator(root);
        navigator->setGeometry(kRail, 0, root->width() - kRail, root->height());
        navigator->show();
        Routes::toNamed(route);
        Page *page = nullptr;
        // The lambda assigns `page` as it polls. If the wait runs out the result is null, so
        // callers check it before use.
        waitUntil([&] { return (page = root->findChild<Page *>()) != nullptr; });
        return page;
    }

    // Waits until no network picture on screen is loading and what the page posted has run.
    void settle() {
        // A failed assertion in a helper returns from the helper alone; the calling test carries
        // on and is reported as failed.
        ASSERT_TRUE(waitUntil([this] {
            for (auto *image : root->findChildren<NetworkImage *>())
                if (image->isLoading()) return false;
            return host->loading() == nullptr;
        }));
        ASSERT_TRUE(waitSettled());
    }

    void save(const QString &name) {
        const QString dir = QStringLiteral(OV_GALLERY_DIR "/account");
        QDir().mkpath(dir);
        const char *look[] = {"light", "dark", "zh"};
        // For example, "mine_guest" in the dark look becomes mine_guest_dark.png. A picture from
        // an earlier run is overwritten.
        const QString file = QStringLiteral("%1/%2_%3.png").arg(dir, name, look[int(GetParam())]);
        ASSERT_TRUE(root->grab().save(file)) << file.toStdString();
    }
};

TEST_P(AccountGallery, MineInItsFourCardStates) {
    // An empty user name stands for the signed-out card.
    const std::pair<QString, QString> states[] = {
        {"", "mine_signed_out"}, {"80000002", "mine_guest"}, {"80000003", "mine_no_email"}, {"80000001", "mine_email"}};
    for (const auto &[user, name] : states) {
        resetUser();
        if (!user.isEmpty()) signInAs(user);
        // The page's logic lives in a registry and not in the page, so it is removed between
        // states to keep one user's card from carrying over. The posted call then runs pending
        // deleteLater() requests, which ordinary event processing can leave waiting.
        ControllerRegistry::shared().remove<OVMinePageLogic>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto *page = showPage(new OVMinePage);
        // The card follows the session with a delay; a picture taken earlier could show the wrong
        // state.
        ASSERT_TRUE(waitUntil([&] { return page->logic().state().isLoggedIn == !user.isEmpty(); }));
        settle();
        save(name);
        delete page;
    }
}

TEST_P(AccountGallery, MyAccount) {
    signInAs("80000001");
    showPage(new AccountSettingPage);
    settle();
    save("my_account");
}

TEST_P(AccountGallery, MyDevice) {
    signInAs("80000003");
    // Registered before the page is built, with this device's details filled in by hand because no
    // home page runs here.
    HomePageLogic *home = ControllerRegistry::shared().put(std::make_unique<HomePageLogic>(HomeServices{}));
    UserDeviceDetailList &local = home->state().localDevice;
    local.deviceId = deviceId;
    local.deviceInfo = "ThinkPad X1 Carbon";
    local.deviceType = "11";
    local.spare2 = "12.0.0";
    auto *page = showPage(new DeviceManagePage);
    ASSERT_TRUE(waitUntil([page] { return !page->logic().state().currentDeviceId.isEmpty(); }));
    settle();
    save("my_device");
    delete page;

    resetUser();
    page = showPage(new DeviceManagePage);
    // The second picture is taken signed out and without the home controller. `home` and `local`
    // must not be used from here on.
    ControllerRegistry::shared().remove<HomePageLogic>();
    ASSERT_TRUE(waitUntil([page] { return !page->logic().state().currentDeviceId.isEmpty(); }));
    page->logic().getOnLineDeviceCount();
    settle();
    save("my_device_empty");
}

TEST_P(AccountGallery, Referral) {
    signInAs("80000001");
    auto *page = showPage(new OVSharePage);
    ASSERT_TRUE(waitUntil([this] { return find<QWidget>("shareEnterCode") != nullptr; }));
    settle();
    save("referral");
    delete page;
    // Both objects are copies, so the reward goes back into the account and the account into the
    // service. This precedes signInAs(), which loads the record with the new count of 53.
    QJsonObject account = accountOf("80000002");
    QJsonObject reward = account.value("rewardInfo").toObject();
    reward.insert("rewardsCount", 53);
    account.insert("rewardInfo", reward);
    service->updateAccount(account);
    resetUser();
    signInAs("80000002");
    page = showPage(new OVSharePage);
    // This account shows an inviter where the first one showed the code entry, so the wait looks
    // for a different widget.
    ASSERT_TRUE(waitUntil([this] { return find<QWidget>("shareInviter") != nullptr; }));
    settle();
    save("referral_invited");
    // The Chinese run ends here; a Russian picture from it would be saved under a name ending in
    // "_zh".
    if (GetParam() == Look::Chinese) return;
    // The figures in the longest language.
    delete page;
    S::load(OVLanguageUtils::transTagToLocale(QStringLiteral("ru")));
    page = showPage(new OVSharePage);
    ASSERT_TRUE(waitUntil([this] { return find<QWidget>("shareInviter") != nullptr; }));
    settle();
    save("referral_invited_ru");
}

// The two input dialogs with their hints, in the longest languages.
TEST_P(AccountGallery, InputDialogsInTheLongestLanguages) {
    // The loop below sets its own languages, so the Chinese run would repeat the light one under
    // another name.
    if (GetParam() == Look::Chinese) GTEST_SKIP() << "light and dark only";
    // Registered once for the whole loop: the rounds change the language and the user, while the
    // device stays the same.
    HomePageLogic *home = ControllerRegistry::shared().put(std::make_unique<HomePageLogic>(HomeServices{}));
    home->state().localDevice.deviceId = deviceId;
    home->state().localDevice.deviceInfo = "ThinkPad X1 Carbon";
    for (const char *tag : {"ru", "de", "fr"}) {
        // The language changes before the page is created. The tag also goes into the file name,
        // as in referral_code_dialog_de_light.png.
        S::load(OVLanguageUtils::transTagToLocale(QString::fromLatin1(tag)));
        resetUser();
        signInAs("80000001");  // invited by nobody: the code entry shows
        auto *share = showPage(new OVSharePage);
        ASSERT_TRUE(waitUntil([this] { return find<QWidget>("shareEnterCode") != nullptr; }));
        settle();
        tap(find<QWidget>("shareEnterCode"));
        ASSERT_TRUE(waitUntil([this] { return find<QWidget>("shareCodeInput") != nullptr; }));
        settle();
        save(QStringLiteral("referral_code_dialog_") + tag);
        // The dialog is closed and its events are run before the page that opened it is deleted.
        CommonAlertWidget::dissmiss();
        ASSERT_TRUE(waitSettled());
        delete share;

        resetUser();
        signInAs("80000003");
        auto *devices = showPage(new DeviceManagePage);
        ASSERT_TRUE(waitUntil([this] { return find<QWidget>("deviceNoteEdit") != nullptr; }));
        settle();
        tap(find<QWidget>("deviceNoteEdit"));
        ASSERT_TRUE(waitUntil([this] { return find<QWidget>("deviceNoteInput") != nullptr; }));
        // The input is emptied so that its hint shows in the picture.
        find<QLineEdit>("textEditField")->clear();
        settle();
        save(QStringLiteral("device_name_dialog_") + tag);
        CommonAlertWidget::dissmiss();
        ASSERT_TRUE(waitSettled());
        delete devices;
    }
}

// Types into an input and leaves it, so its check marks it.
void typeAndLeave(OVTextFormField *field, const QString &text) {
    // A missing field ends this helper but not the test.
    ASSERT_NE(field, nullptr);
    field->lineEdit()->setFocus();
    field->setText(text);
    field->lineEdit()->clearFocus();
}

TEST_P(AccountGallery, ChangePassword) {
    signInAs("80000001");
    auto *page = pushPage<ChangePasswordPage>(Routes::changePassword);
    ASSERT_NE(page, nullptr);
    settle();
    save("change_password");
    // The entries are chosen to be marked: the new password has five characters and the repeat
    // differs from it. The first picture was saved before them, with the form untouched.
    typeAndLeave(find<OVTextFormField>("changePasswordCurrent"), "corvantis-demo");
    typeAndLeave(find<OVTextFormField>("changePasswordNew"), "short");
    typeAndLeave(find<OVTextFormField>("changePasswordAgain"), "other-one");
    page->logic().toggleLogoutAllDevices();
    settle();
    save("change_password_marked");
}

TEST_P(AccountGallery, BindEmail) {
    signInAs("80000003");
    auto *page = pushPage<BindEmailPage>(Routes::bindEmail);
    ASSERT_NE(page, nullptr);
    settle();
    save("bind_email");
    // The domain has no dot, so this is the entry for the marked picture; the next one completes
    // it to let the mail be requested.
    typeAndLeave(find<OVTextFormField>("bindEmailField"), "name@example");
    settle();
    save("bind_email_marked");
    typeAndLeave(find<OVTextFormField>("bindEmailField"), "name@example.org");
    // Started without waiting for its end, so that the test can go on to look for the alert's
    // button and take the picture while the alert is open.
    startDetached(page->logic().verifyBtnTapped(), "gallery");
    ASSERT_TRUE(waitUntil([this] { return find<QWidget>("alertRight") != nullptr; }));
    settle();
    save("bind_email_sent");
}

TEST_P(AccountGallery, SetPasswordAndEmail) {
    signInAs("80000002");
    ASSERT_NE(pushPage<SetPasswordAndEmailPage>(Routes::setPwdAndEmail), nullptr);
    settle();
    save("set_password_and_email");
    // The two passwords differ in their last character alone.
    typeAndLeave(find<OVTextFormField>("setPwdPassword"), "new-secret-1");
    typeAndLeave(find<OVTextFormField>("setPwdAgain"), "new-secret-2");
    typeAndLeave(find<OVTextFormField>("setPwdEmail"), "demo@corvantis.test");
    // The e-mail's mark may come later than the focus change, so the picture waits for it.
    ASSERT_TRUE(waitUntil([this] { return find<OVTextFormField>("setPwdEmail")->isError(); }));
    settle();
    save("set_password_and_email_marked");
}

// Each test above runs three times, once per look.
INSTANTIATE_TEST_SUITE_P(Looks, AccountGallery, ::testing::Values(Look::Light, Look::Dark, Look::Chinese));

}  // namespace
