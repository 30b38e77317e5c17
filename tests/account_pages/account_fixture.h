#pragma once

#include <QTimer>

#include <memory>

#include "orvane/net_req/req_user_service.h"
#include "orvane/pages/mine/ov_mine_page_logic.h"
#include "orvane/pages/passport/ov_passport.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/pages/passport/ov_user_request_session.h"
#include "orvane/pages/passport/passport_sheet.h"
#include "orvane/route/navigator.h"
#include "orvane/route/routes.h"
#include "orvane/route/shell_tabs.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/ov_common_utils.h"
#include "tests/content_pages/content_fixture.h"

namespace ov::test {

// The sign-in sheet, recorded: each opening notes whether it was the sign-up page; it closes
// at once without a session unless the test set an account to sign in as.
struct RecordedSheet : PassportSheet {
    QList<bool> shown;
    std::function<void()> onClosed;
    bool mounted = false;
    void show(bool registerPage, std::function<void()> closed) override {
        shown << registerPage;
        onClosed = std::move(closed);
        mounted = true;
        QTimer::singleShot(0, [this] { close(); });
    }
    void close() override {
        mounted = false;
        if (onClosed) std::exchange(onClosed, nullptr)();
    }
    bool isMounted() const override { return mounted; }
};

// The Mine tab as the main window shows it: selected, its navigator on the Mine page.
struct MineTab : ShellTabs {
    void toDesktopHomePage() override {}
    void toDesktopNodesPage() override {}
    void toDesktopProfilePage() override {}
    void toDesktopNoticePage() override {}
    void toNamed(const QString &route) override { Routes::toNamed(route); }
    int selectedIndex() const override { return 2; }
};

// The account pages against the in-process service stand-in, with the process's user record as
// the session, the sign-in service on a recorded sheet and this device's id known.
class AccountFixture : public ContentFixture {
protected:
    void SetUp() override {
        ContentFixture::SetUp();
        NavigatorSettings::shared().transition = std::chrono::milliseconds::zero();
        resetUser();
        OVReqUtils::shared().setSession(std::make_shared<OVUserRequestSession>(OVUser::shared()));
        OVUser::shared().setUserService(std::make_shared<ReqUserService>(OVReqUtils::shared()));
        OVPassport &passport = OVPassport::shared();
        passport.setSheet(sheet);
        passport.setSettleDelay(std::chrono::milliseconds(10));
        passport.setSignOutDelay(std::chrono::milliseconds(10));
        deviceId = QCoro::waitFor(OVCommonUtils::shared().ovGetDevId());
        ShellTabs::setLocator([this] { return &tabs; });
    }

    void TearDown() override {
        delete navigator;
        ShellTabs::setLocator({});
        ContentFixture::TearDown();
        ControllerRegistry::shared().remove<OVMinePageLogic>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        OVPassport::shared().setSheet(nullptr);
        OVUser::shared().setUserService(nullptr);
        resetUser();
    }

    static void resetUser() {
        OVUser &user = OVUser::shared();
        user.setToken(std::nullopt);
        user.setUserId(std::nullopt);
        user.setUserInfo(std::nullopt);
        user.setIsSetPwd(false);
    }

    // Signs in as `user` on this device and loads the record as the sign-in would.
    void signInAs(const QString &user) {
        const QString token = service->issueToken(user, deviceId);
        OVUser::shared().setToken(token);
        OVUser::shared().setUserId(user);
        QCoro::waitFor(OVUser::shared().fetchSetPassword());
        QCoro::waitFor(OVUser::shared().fetchUserInfo());
        ASSERT_TRUE(OVUser::shared().userInfo().has_value());
    }

    // The Mine tab's navigator on the Mine page, over the whole window.
    Navigator *openMineTab() {
        navigator = DesktopMineRoutes::list().makeNavigator(root);
        navigator->setGeometry(root->rect());
        navigator->show();
        return navigator;
    }

    // Waits until the sign-in the recorded sheet answered has settled and what its caller did
    // with the outcome has run.
    void sheetSettled() {
        ASSERT_TRUE(waitUntil([] { return !OVPassport::shared().isShowing(); }));
        ASSERT_TRUE(waitSettled());
    }

    QString currentRoute() const { return navigator ? navigator->currentRoute() : QString(); }

    // The account's record as the stand-in holds it.
    QJsonObject accountOf(const QString &user) const { return service->account(user); }

    std::shared_ptr<RecordedSheet> sheet = std::make_shared<RecordedSheet>();
    MineTab tabs;
    QString deviceId;
    QPointer<Navigator> navigator;
};

}  // namespace ov::test
