// The referral page: figures, link, code and a friend's code, against the stand-in.
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>

#include "orvane/net_req/ov_all_req.h"
#include "orvane/pages/share/ov_share_logic.h"
#include "orvane/pages/share/ov_share_page.h"
#include "orvane/widgets/elided_label.h"
#include "tests/account_pages/account_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

// The last argument picks the form: false gives the register page, true the api/referral path with
// a platform parameter added. Comparing fully encoded text shows each escape as it is sent.
TEST(ShareLink, EncodesItsValuesAndStaysPlainForPlainCodes) {
    EXPECT_EQ(OVShareLogic::shareUrl("http://web.test/", "80000001", "en", false).toString(QUrl::FullyEncoded),
              "http://web.test/register?inviteCode=80000001&lang=en");
    EXPECT_EQ(OVShareLogic::shareUrl("http://web.test/", "80000001", "zh-Hant-HK", true).toString(QUrl::FullyEncoded),
              "http://web.test/api/referral?inviteCode=80000001&lang=zh-Hant-HK&platform=12");
    // Left plain, the "&lang=" in this code would start a second parameter and the "#" would cut
    // off the rest as a fragment. Encoded, "&" becomes %26, "=" %3D, "+" %2B, the space %20 and
    // "#" %23.
    EXPECT_EQ(OVShareLogic::shareUrl("http://web.test/", "a&lang=x+y #z", "en", false).toString(QUrl::FullyEncoded),
              "http://web.test/register?inviteCode=a%26lang%3Dx%2By%20%23z&lang=en");
    // An empty code keeps its key in the link instead of dropping the parameter.
    EXPECT_EQ(OVShareLogic::shareUrl("http://web.test/", "", "en", false).toString(QUrl::FullyEncoded),
              "http://web.test/register?inviteCode=&lang=en");
}

class SharePageTest : public AccountFixture {
protected:
    // Replaces the whole rewardInfo object and leaves the other account fields alone. Call it
    // before openPage(), as the page loads its figures when it opens.
    void setReward(const QString &user, const QJsonObject &reward) {
        QJsonObject account = accountOf(user);
        account.insert("rewardInfo", reward);
        service->updateAccount(account);
    }

    // The page once both figure loads (on ready and on show) have been answered and shown.
    OVSharePage *openPage() {
        // The listener is attached before show(), so that no load is missed. The counter is shared
        // because the listener can still be called after this function has returned.
        auto *page = new OVSharePage;
        auto loaded = std::make_shared<int>(0);
        page->logic().listen(page, OVShareLogic::kRewardUpdate, [loaded] { ++*loaded; });
        show(page);
        // Going on after the first answer would let the second one arrive in the middle of a test.
        EXPECT_TRUE(waitUntil([loaded] { return *loaded >= 2; }));
        EXPECT_TRUE(waitSettled());
        return page;
    }

    QString text(const char *card, const char *name) const {
        QWidget *w = find<QWidget>(card);
        auto *label = w ? w->findChild<ElidedLabel *>(name) : nullptr;
        return label ? label->text() : QString("<none>");
    }
};

TEST_F(SharePageTest, BonusHoursUnderADayAreHoursThenDaysAndTheRest) {
    signInAs("80000001");
    // From 24 hours on the bonus is split into days and a rest: 49 gives 2 days and 1 hour, 50
    // gives 2 days and 2 hours, and 24 gives 1 day with no hours label at all. Below that 0 and 1
    // take "hour", and a negative figure stays on the hours card as it is.
    const struct {
        int hours;
        QString number;  // hours card, or days
        QString unit;    // "" for the day card
        QString rest;    // the day card's hours; "<none>" when absent
        QString restUnit;
    } cases[] = {
        {0, "0", "hour", "", ""},        {1, "1", "hour", "", ""},       {23, "23", "hours", "", ""},
        {24, "1", "", "<none>", "<none>"}, {49, "2", "", "1", "hour"}, {50, "2", "", "2", "hours"},
        {-3, "-3", "hours", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hours);
        setReward("80000001", {{"sonsCount", 3}, {"rewardsCount", c.hours}, {"hasUpper", false}});
        service->clearRequests();
        auto *page = openPage();
        EXPECT_EQ(text("shareReferred", "cardNumber"), "3");
        EXPECT_EQ(text("shareReferred", "cardUnit"), "ppl");
        // An empty unit marks the day card. For the hours card the rest columns are not looked at.
        if (!c.unit.isEmpty()) {
            EXPECT_EQ(text("shareBonus", "cardNumber"), c.number);
            EXPECT_EQ(text("shareBonus", "cardUnit"), c.unit);
        } else {
            EXPECT_EQ(text("shareBonus", "cardDays"), c.number);
            // The day label does not change with the number; it reads "Day" for 2 days too.
            EXPECT_EQ(text("shareBonus", "cardDayLabel"), "Day");
            EXPECT_EQ(text("shareBonus", "cardHours"), c.rest);
            EXPECT_EQ(text("shareBonus", "cardHoursLabel"), c.restUnit);
        }
        // The next row opens its own page, and find() must not come upon the cards of this one.
        delete page;
    }
}

// The two halves of the figures box line up: their captions and figures on one height, each
// line centred in its half, whichever card the bonus takes.
TEST_F(SharePageTest, TheTwoFiguresLineUpWhicheverCardTheBonusTakes) {
    signInAs("80000001");
    // One value for each form of the bonus: hours only, whole days, and days with hours left over.
    for (const int hours : {5, 24, 49}) {
        SCOPED_TRACE(hours);
        setReward("80000001", {{"sonsCount", 3}, {"rewardsCount", hours}, {"hasUpper", false}});
        auto *page = openPage();
        QWidget *left = find<QWidget>("shareReferred");
        QWidget *right = find<QWidget>("shareBonus");
        ASSERT_TRUE(left && right);
        // The labels sit in different parents, so their places are compared in page coordinates. A
        // label the card lacks gives a null rectangle.
        const auto rectOf = [page](QWidget *half, const char *name) {
            auto *label = half->findChild<ElidedLabel *>(name);
            return label ? QRect(label->mapTo(page, QPoint(0, 0)), label->size()) : QRect();
        };
        const bool days = hours >= 24;
        const QRect leftFigure = rectOf(left, "cardNumber");
        const QRect rightFigure = rectOf(right, days ? "cardDays" : "cardNumber");
        EXPECT_EQ(rectOf(left, "cardTitle").top(), rectOf(right, "cardTitle").top());
        EXPECT_EQ(leftFigure.top(), rightFigure.top());
        // Each half's line (its figures and units) sits in the middle of the half.
        for (QWidget *half : {left, right}) {
            // Starts as a null rectangle, which takes on the first label united with it. Absent
            // labels are skipped as invalid, so the line spans just what the half shows.
            QRect line;
            for (const char *name : {"cardNumber", "cardUnit", "cardDays", "cardDayLabel", "cardHours", "cardHoursLabel"})
                if (const QRect r = rectOf(half, name); r.isValid()) line |= r;
            const int middle = half->mapTo(page, half->rect().center()).x();
            // Centres are whole pixels and get rounded, hence the tolerance of 2.
            EXPECT_NEAR(line.center().x(), middle, 2) << half->objectName().toStdString();
            const QRect title = rectOf(half, "cardTitle");
            EXPECT_NEAR(title.center().x(), middle, 2) << half->objectName().toStdString();
        }
        delete page;
    }
}

TEST_F(SharePageTest, FiguresLoadOnReadyAndOnShowNeverFromARebuild) {
    signInAs("80000001");
    openPage();
    EXPECT_EQ(service->requestCount(OVAllReq::kRewardInfoPath), 2);
    appearance->setDark(true);  // the page rebuilds in the dark theme
    // Gives a third load, if the rebuild had started one, time to reach the service before the
    // count is read again.
    roundTrip();
    EXPECT_EQ(service->requestCount(OVAllReq::kRewardInfoPath), 2);
    appearance->setDark(false);
}

TEST_F(SharePageTest, CodeAndLinkGoToTheClipboard) {
    signInAs("80000001");
    openPage();
    EXPECT_EQ(text("shareCodeCard", "shareCode"), "80000001");
    tap(find<QWidget>("shareCopyCode"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "80000001");
    EXPECT_TRUE(waitUntil([this] { return shownToasts.take("Invitation code copied to clipboard"); }));
    tap(find<QWidget>("shareInviteNow"));
    // This is the register form of the link, with the signed-in user's own name as the code.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), webBase() + "register?inviteCode=80000001&lang=en");
    EXPECT_TRUE(waitUntil([this] { return shownToasts.take("Invitation link has been copied to the clipboard."); }));
}

TEST_F(SharePageTest, AnUnknownInviterShowsTheInviterLineWithoutTheButton) {
    signInAs("80000003");  // "hasUpper" null
    openPage();
    // A null "hasUpper" is not taken as "no inviter": the button to enter a code is left out, and
    // the inviter line stands without a name.
    EXPECT_EQ(find<QWidget>("shareEnterCode"), nullptr);
    EXPECT_EQ(text("shareCodeCard", "shareInviter"), "Inviter:");
    EXPECT_EQ(text("shareReferred", "cardNumber"), "0");
}

TEST_F(SharePageTest, ARefusedCodeKeepsTheDialogAndItsTextAndAGoodOneShowsTheInviter) {
    signInAs("80000004");
    openPage();
    tap(find<QWidget>("shareEnterCode"));
    ASSERT_TRUE(waitUntil([this] { return find<QWidget>("shareCodeInput") != nullptr; }));
    // With nothing typed the dialog answers by itself, and no request goes out.
    tap(find<QWidget>("alertRight"));
    ASSERT_TRUE(waitUntil([this] { return shownToasts.take("Input code here"); }));
    EXPECT_EQ(service->requestCount(OVAllReq::kFillInviteCodePath), 0);

    auto *field = find<QWidget>("shareCodeInput")->findChild<QLineEdit *>();
    field->setFocus();
    // Key events pass through the field as typing does, so handlers for edited text run, which
    // setText() would not trigger.
    QTest::keyClicks(field, "99999999");
    tap(find<QWidget>("alertRight"));
    ASSERT_TRUE(waitUntil([this] { return toasts->toasts.contains("Invalid invite code"); }));
    ASSERT_TRUE(waitSettled());  // the refusal that was said would have closed it
    ASSERT_NE(find<QWidget>("shareCodeInput"), nullptr) << "the dialog stays";
    EXPECT_EQ(find<QWidget>("shareCodeInput")->findChild<QLineEdit *>()->text(), "99999999");
    EXPECT_EQ(host->loading(), nullptr);

    // Closed and opened again: the text is still there.
    tap(find<QWidget>("alertLeft"));
    ASSERT_TRUE(waitUntil([this] { return find<QWidget>("shareCodeInput") == nullptr; }));
    tap(find<QWidget>("shareEnterCode"));
    ASSERT_TRUE(waitUntil([this] { return find<QWidget>("shareCodeInput") != nullptr; }));
    // The field has to be looked up again, since the earlier pointer belongs to the dialog that
    // was closed.
    field = find<QWidget>("shareCodeInput")->findChild<QLineEdit *>();
    EXPECT_EQ(field->text(), "99999999");

    // The refused code was kept, so typing without clearing would give 9999999980000001.
    field->clear();
    QTest::keyClicks(field, "80000001");
    tap(find<QWidget>("alertRight"));
    ASSERT_TRUE(waitUntil([this] { return find<QWidget>("shareCodeInput") == nullptr; }));
    // The inviter line is waited for on its own, as it may change only after the dialog has
    // closed.
    ASSERT_TRUE(waitUntil([this] { return text("shareCodeCard", "shareInviter") == "Inviter:80000001"; }));
    EXPECT_EQ(find<QWidget>("shareEnterCode"), nullptr);
    // The service's own record is checked too, so the inviter is known to be stored and not merely
    // shown.
    EXPECT_EQ(accountOf("80000004").value("rewardInfo").toObject().value("referUserName").toString(), "80000001");
}

}  // namespace
