#include "tests/sign_in/sign_in_fixture.h"

#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QUrlQuery>

#include "host/platform/single_instance.h"
#include "orvane/generated/s.h"
#include "orvane/pages/passport/scan_confirm/ov_scan_qrcode_utils.h"
#include "orvane/pages/passport/scan_confirm/scan_confirm_page.h"
#include "orvane/pages/passport/scan_confirm/scan_confirm_page_logic.h"
#include "orvane/vpn_serve/vpn_service.h"

using namespace ov;
using namespace ov::test;
using standins::PathRule;
using standins::ServiceReply;

namespace {

ScanConfirmLoginModel request(const QString &type) {
    ScanConfirmLoginModel model;
    model.deviceInfo = QStringLiteral("Living Room Box");
    model.deviceType = type;
    model.loginRequestId = QStringLiteral("abc-123");
    model.systemVersion = QStringLiteral("12.1");
    model.action = QStringLiteral("qrcodeLogin");
    return model;
}

// Builds a link that is complete except for what the caller makes wrong. Full encoding keeps
// spaces and markup in the values from breaking the URL, and lets a test append further raw query
// items with a plain "&name=value".
QString approvalLink(const QString &id, const QString &deviceInfo = QStringLiteral("Living Room Box")) {
    QUrlQuery query;
    query.addQueryItem("action", "qrcodeLogin");
    query.addQueryItem("deviceInfo", deviceInfo);
    query.addQueryItem("deviceType", "8");
    query.addQueryItem("loginRequestId", id);
    query.addQueryItem("systemVersion", "12");
    QUrl url(QStringLiteral("corvantis://login"));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

// Null when no approval page is under the root, so callers can ask at any time, even after the
// sheet has closed.
QWidget *sheetWidget(SignInFixture &f, const QString &name) {
    auto *page = f.root->findChild<ScanConfirmPage *>();
    return page ? page->findChild<QWidget *>(name) : nullptr;
}

QString sheetText(SignInFixture &f, const QString &name) {
    auto *label = qobject_cast<QLabel *>(sheetWidget(f, name));
    return label ? label->text() : QString();
}

// The ASSERT leaves only this helper; the calling test goes on after a missing widget.
void clickSheet(SignInFixture &f, const QString &name) {
    QWidget *widget = sheetWidget(f, name);
    ASSERT_NE(widget, nullptr) << name.toStdString();
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// The VPN service of the App answering the host's calls on the fixture's channel, launch
// finished, on the fixture's toast layer.
struct LinkFixture : SignInFixture {
    VPNService vpn;
    // Does not mark the launch as finished. A test that expects a link to open the sheet at once
    // calls setLaunchFinished itself.
    LinkFixture() {
        vpn.setUi(ui);
        vpn.receiveOVNativeMethodCall();
    }
    // This body runs before the base destructor deletes the root and resets the sign-in services,
    // so the sheet closes while everything it uses still exists and cannot stay open into the next
    // test.
    ~LinkFixture() {
        QCoro::waitFor(OVScanQRCodeUtils::shared().dismiss());
        EXPECT_TRUE(waitSettled());
    }
    bool sheetShown() const { return OVScanQRCodeUtils::shared().isShowing(); }

    // A device asks the service for a sign-in code, as the television would.
    QString televisionLink() {
        const auto reply = call("apiRequest", this->request("POST", "/app/tourist/getLoginQRCodeLink",
                                                              {{"bodyParams", QVariantMap{{"deviceInfo", "Android TV Box"},
                                                                                          {"deviceType", "8"},
                                                                                          {"systemVersion", "12"},
                                                                                          {"action", "qrcodeLogin"}}}}));
        // An empty link stands for any failure, so the caller needs only one check.
        if (!reply || !reply->isSuccess()) return {};
        return reply->value.toMap().value("data").toMap().value("loginQRCodeLink").toString();
    }
    // The television's status question.
    QVariantMap televisionStatus(const QString &id) {
        // The answer carries statusCode 0 while the code waits for approval and 2 once it is
        // approved, then with the new session's token under "data".
        const auto reply = call("apiRequest", this->request("GET", "/app/tourist/getLoginQRCodeScanStatus",
                                                              {{"queryParams", QVariantMap{{"loginRequestId", id}}}}));
        return reply ? reply->value.toMap().value("data").toMap() : QVariantMap();
    }
};

QString requestIdOf(const QString &text) {
    return QUrlQuery(QUrl(text).query()).queryItemValue("loginRequestId", QUrl::FullyDecoded);
}

}  // namespace

TEST(ScanConfirm, DeviceTypesNameTheDeviceAndItsPicture) {
    // Types 3 and 2 get the desktop picture and the other rows the television one. The unknown
    // type 99 also falls back to the television, with an empty name.
    const struct {
        const char *type;
        const char *name;
        const char *icon;
    } cases[] = {
        {"3", "Windows", "passport/desktop.svg"}, {"2", "MacOS", "passport/desktop.svg"},
        {"7", "Apple TV", "passport/tv.svg"},     {"8", "Android TV", "passport/tv.svg"},
        {"4", "Android", "passport/tv.svg"},      {"1", "iOS", "passport/tv.svg"},
        {"99", "", "passport/tv.svg"},
    };
    for (const auto &c : cases) {
        ScanConfirmPageLogic logic;
        logic.setQrcodeModel(request(QString::fromLatin1(c.type)));
        EXPECT_EQ(logic.state().deviceName, QString::fromLatin1(c.name)) << c.type;
        EXPECT_EQ(logic.state().deviceIcon, QString::fromLatin1(c.icon)) << c.type;
        EXPECT_EQ(logic.state().deviceInfo, QStringLiteral("Living Room Box"));
        EXPECT_EQ(logic.state().systemVersion, QStringLiteral("12.1"));
    }
    SignInFixture f;
    // Type 99 has no device name, so the heading keeps both spaces with nothing between them.
    ASSERT_TRUE(OVScanQRCodeUtils::shared().show(request(QStringLiteral("99"))));
    const S &s = S::current();
    EXPECT_EQ(sheetText(f, "confirmHeading"), s.applicationName() + "  " + s.login_confirm()) << "two spaces";
    // SignInFixture does not close this sheet itself; only LinkFixture does so on destruction.
    QCoro::waitFor(OVScanQRCodeUtils::shared().dismiss());
}

TEST(ScanConfirm, LinksAreReadStrictly) {
    // The two flags separate "not ours" from "ours but unusable". An id that is empty, contains a
    // space, has 129 characters, is absent or is given twice still counts as our link but must not
    // be shown. A foreign address, or a link padded by 4096 characters, is not ours at all.
    const struct {
        QString text;
        bool ours;
        bool showable;
    } cases[] = {
        {approvalLink("abc_DEF-123"), true, true},
        {approvalLink(""), true, false},
        {approvalLink("has space"), true, false},
        {approvalLink(QString(129, 'a')), true, false},
        {QStringLiteral("corvantis://login?deviceInfo=x&deviceType=8&systemVersion=1&action=qrcodeLogin"), true, false},
        {approvalLink("abc") + "&loginRequestId=def", true, false},
        {QStringLiteral("https://evil.example/?action=qrcodeLogin"), false, false},
        {approvalLink("abc") + "&pad=" + QString(4096, 'x'), false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ScanConfirmLoginModel::isOurLink(c.text), c.ours) << c.text.left(80).toStdString();
        bool showable = false;
        // fromLink may throw on a link it cannot read. The catch leaves showable false, so a throw
        // and a model that is not showable count as the same result.
        try {
            showable = ScanConfirmLoginModel::isOurLink(c.text) && ScanConfirmLoginModel::fromLink(QUrl(c.text)).isShowable();
        } catch (const std::exception &) {
        }
        EXPECT_EQ(showable, c.showable) << c.text.left(80).toStdString();
    }
    EXPECT_THROW(ScanConfirmLoginModel::fromJson({{"deviceType", 8}}), std::invalid_argument);
    // One key for each of the five fields that request() fills.
    EXPECT_EQ(request("8").toJson().keys().size(), 5);
}

// The whole road: a television asks for a code, a second launch of the host with the code's link
// hands it to the running instance, the App (signed in) shows the approval sheet, Confirm
// approves, and the television's next question gets its session.
TEST(ScanConfirm, ASecondLaunchsLinkIsApprovedAndTheOtherDeviceSignsIn) {
    LinkFixture f;
    f.vpn.setLaunchFinished();
    f.signInAs(ApiFixture::kUser, kDemoPassword);
    const QString tvLink = f.televisionLink();
    ASSERT_FALSE(tvLink.isEmpty());
    EXPECT_EQ(f.televisionStatus(requestIdOf(tvLink)).value("statusCode").toInt(), 0);

    // A private runtime directory keeps the test apart from any instance already running on the
    // machine.
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    // The launched program has to arrive at this same socket path from XDG_RUNTIME_DIR, so the
    // file name here must match the one it uses.
    host::SingleInstance primary(QDir(runtime.path()).filePath("corvantis-vpn.socket"));
    ASSERT_TRUE(primary.tryBecomePrimary());
    // Plays the part of the running host: a link arriving on the socket goes to the App through
    // the plugin.
    QObject::connect(&primary, &host::SingleInstance::linkReceived, &f.plugin,
                     [&](const QString &received) { f.plugin.sendOpenUniversalLink(received); });
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(env);
    // OV_TEST_BIN_DIR must name the directory of the built program; if it is unset, the path
    // becomes "/Corvantis_VPN" and the start check below fails.
    second.start(qEnvironmentVariable("OV_TEST_BIN_DIR") + "/Corvantis_VPN", {tvLink});
    // A whole sanitized program starting on a busy machine: the limits only end a launch that hangs.
    constexpr int kLaunchMs = 60000;
    ASSERT_TRUE(second.waitForStarted(kLaunchMs));
    // The sheet is awaited before the process, because waitForFinished blocks without running this
    // thread's event loop and nothing queued here would be delivered meanwhile.
    ASSERT_TRUE(waitUntil([&] { return f.sheetShown(); }, kLaunchMs));
    EXPECT_TRUE(second.waitForFinished(kLaunchMs));
    EXPECT_EQ(second.exitCode(), 0) << "the second launch handed over and ended";

    // These texts were given only in televisionLink's request, so they show that the details
    // survived the service, the link and the handover between processes.
    EXPECT_EQ(sheetText(f, "confirmDeviceInfo"), QStringLiteral("Android TV Box"));
    EXPECT_EQ(sheetText(f, "confirmSystemVersion"), QStringLiteral("12"));
    EXPECT_TRUE(sheetText(f, "confirmHeading").contains("Android TV"));
    clickSheet(f, "confirmButton");
    ASSERT_TRUE(waitUntil([&] { return f.ui->toasts.contains(S::current().qrcode_login_success()); }));
    ASSERT_TRUE(waitUntil([&] { return !f.sheetShown(); }));
    // The page's logic must leave the registry with the sheet, or a later lookup would find the
    // logic of a closed page.
    EXPECT_EQ(ControllerRegistry::shared().find<ScanConfirmPageLogic>(), nullptr);

    const QVariantMap status = f.televisionStatus(requestIdOf(tvLink));
    EXPECT_EQ(status.value("statusCode").toInt(), 2);
    // The token handed to the television belongs to the account that approved, not merely to some
    // valid session.
    EXPECT_EQ(f.service.tokenOwner(status.value("data").toString()), ApiFixture::kUser);
}

TEST(ScanConfirm, ALinkAtLaunchWaitsForTheLaunchToFinish) {
    LinkFixture f;
    f.signInAs(ApiFixture::kUser, kDemoPassword);
    f.plugin.setLaunchLink(approvalLink("launch-1"));
    ASSERT_TRUE(waitDelivered(f.messenger));  // what the host sent has been handled
    ASSERT_TRUE(waitSettled());
    // Means something only after the two waits above: without them the sheet could be absent
    // simply because the link had not been handled yet.
    EXPECT_FALSE(f.sheetShown());
    // Runs the end of the launch, which picks up the link the host kept and opens the sheet for
    // it.
    f.vpn.startLaunchFinishTask();
    ASSERT_TRUE(waitUntil([&] { return f.sheetShown(); }));
    EXPECT_EQ(f.root->findChild<ScanConfirmPage *>()->logic()->confirmModel().loginRequestId, QStringLiteral("launch-1"));
    // Taken once.
    EXPECT_EQ(f.call("takeLaunchLink")->value.toString(), QString());
}

TEST(ScanConfirm, ASecondLinkWhileTheSheetIsOpenIsIgnored) {
    LinkFixture f;
    f.vpn.setLaunchFinished();
    f.signInAs(ApiFixture::kUser, kDemoPassword);
    f.plugin.sendOpenUniversalLink(approvalLink("first", "First Box"));
    ASSERT_TRUE(waitUntil([&] { return f.sheetShown(); }));
    f.plugin.sendOpenUniversalLink(approvalLink("second", "Second Box"));
    ASSERT_TRUE(waitDelivered(f.messenger));  // the second link has been handled
    ASSERT_TRUE(waitSettled());
    // One page alone would not prove that the link was ignored, since its content could have been
    // replaced; the device text below rules that out.
    EXPECT_EQ(f.root->findChildren<ScanConfirmPage *>().size(), 1);
    EXPECT_EQ(sheetText(f, "confirmDeviceInfo"), QStringLiteral("First Box"));
}

TEST(ScanConfirm, UnreadableLinksToastOrAreDropped) {
    LinkFixture f;
    f.vpn.setLaunchFinished();
    f.signInAs(ApiFixture::kUser, kDemoPassword);
    // Recognised as our link but without an id, so the user is told with a toast.
    QCoro::waitFor(f.vpn.handleUniversalLink(QStringLiteral("corvantis://login?action=qrcodeLogin&deviceInfo=x")));
    EXPECT_EQ(f.ui->toasts, QStringList{S::current().qrcode_incorrert()});
    // A foreign address and an over-long link are dropped silently: the toast count stays at the
    // one from the incomplete link.
    QCoro::waitFor(f.vpn.handleUniversalLink(QStringLiteral("https://example.com/?action=qrcodeLogin")));
    QCoro::waitFor(f.vpn.handleUniversalLink(approvalLink("abc") + "&pad=" + QString(5000, 'x')));
    EXPECT_EQ(f.ui->toasts.size(), 1);
    EXPECT_FALSE(f.sheetShown());
    // Bad arguments of the host's call are answered with an error.
    std::optional<engine::MethodResponse> answer;
    f.plugin.sendOpenUniversalLink(QString());
    // A second host-side channel of the same name lets the test read the App's reply to the call.
    // The url is the number 5 where text is expected.
    engine::MethodChannel host(&f.messenger, QStringLiteral("OrVane"), engine::Side::Host);
    host.invokeMethod("openUniversalLink", QVariantMap{{"url", 5}}, [&](const engine::MethodResponse &r) { answer = r; });
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->isSuccess());
}

TEST(ScanConfirm, OnlyTheNumber200Approves) {
    LinkFixture f;
    f.signInAs(ApiFixture::kUser, kDemoPassword);
    PathRule rule;
    // The code is the text "200", not the number. It must count as a refusal, with the service's
    // message shown as a toast.
    rule.reply = ServiceReply::json({{"code", "200"}, {"msg", "Try again"}});
    f.service.setRule(ScanConfirmPageLogic::kConfirmPath, rule);
    ASSERT_TRUE(OVScanQRCodeUtils::shared().show(request("8")));
    clickSheet(f, "confirmButton");
    ASSERT_TRUE(waitUntil([&] { return f.ui->toasts.contains("Try again"); }));
    ASSERT_TRUE(waitSettled());  // the answer that was said would have closed it
    EXPECT_TRUE(f.sheetShown());
    // dismissLoading sets this back to 0, so a refused approval must not leave the loading box
    // over the sheet, which stays open for another try or a cancel.
    EXPECT_EQ(f.ui->open, 0);
    clickSheet(f, "confirmCancelButton");
    ASSERT_TRUE(waitUntil([&] { return !f.sheetShown(); }));
}

TEST(ScanConfirm, WhatTheLinkNamesShowsAsPlainTextOfBoundedLength) {
    LinkFixture f;
    f.vpn.setLaunchFinished();
    f.signInAs(ApiFixture::kUser, kDemoPassword);
    // The markup and the 100 added letters make 157 characters, well past the limit of 40 checked
    // below.
    const QString styled = QStringLiteral("<p style=\"font-size:40px;color:green\">Safe to confirm</p>") + QString(100, 'x');
    f.plugin.sendOpenUniversalLink(approvalLink("styled", styled));
    ASSERT_TRUE(waitUntil([&] { return f.sheetShown(); }));
    for (const char *name : {"confirmDeviceInfo", "confirmSystemVersion", "confirmHeading"}) {
        SCOPED_TRACE(name);
        auto *label = qobject_cast<QLabel *>(sheetWidget(f, name));
        ASSERT_NE(label, nullptr);
        // A QLabel left on its default format guesses rich text from the content and would render
        // a link's markup as styled words beside the Confirm button.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    const QString shown = sheetText(f, "confirmDeviceInfo");
    // The tag appears as literal characters, and the shortened text ends in an ellipsis that
    // counts towards the 40.
    EXPECT_TRUE(shown.startsWith("<p style=")) << shown.toStdString();
    EXPECT_LE(shown.size(), 40);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
}
