/*
 * Drives CommonAlertWidget through a real window and checks what a user would see: its texts, its
 * place, its buttons and its ways of closing. The tests hold no pointer from show(); they look the
 * open alert up in the overlay host by its tag and then find its parts by object name. Clicks are
 * sent at window positions, so mask and buttons are reached in the same way. Several tests call
 * show() again without closing first, since a new alert takes the place of the open one.
 */
#include <QLineEdit>

#include "orvane/generated/s.h"
#include "orvane/pages/account_setting/widgets/text_edit.h"
#include "orvane/utils/ov_language_utils.h"
#include "orvane/widgets/common_alert_widget.h"
#include "orvane/widgets/flat_text_button.h"
#include "orvane/widgets/ov_loading.h"
#include "orvane/widgets/ov_toast.h"
#include "tests/widgets/ui_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

// Lookup and click helpers shared by the tests below; nothing is cached between calls.
class AlertTest : public UiFixture {
protected:
    // Asks the host afresh each time, so it turns null as soon as the alert is closed and can be
    // used to test for that.
    QWidget *alert() const {
        OverlayEntry *entry = host->dialog(CommonAlertWidget::kDialogTag);
        return entry ? entry->content() : nullptr;
    }
    // Finds a named child of the open alert. Null means that no alert is open, or that it has no
    // child of that name and type.
    template <typename T = QWidget>
    T *part(const char *name) const {
        return alert() ? alert()->findChild<T *>(name) : nullptr;
    }
    // Needs a non-null widget: the centre of its own rectangle is turned into root coordinates
    // before the click.
    void click(QWidget *w) { clickAt(w->mapTo(root, w->rect().center())); }
};

}  // namespace

TEST_F(AlertTest, ShowsTitleMessageAndTheDefaultButtons) {
    CommonAlertWidget::show("Your sign-in has expired.", "Tip");
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(part<QLabel>("alertTitle")->text(), "Tip");
    EXPECT_EQ(part<QLabel>("alertMessage")->text(), "Your sign-in has expired.");
    EXPECT_EQ(part<FlatTextButton>("alertLeft")->text(), "Cancel");
    EXPECT_EQ(part<FlatTextButton>("alertRight")->text(), "OK");
    EXPECT_EQ(part<FlatTextButton>("alertRight")->colour().rgba(), 0xFF262626u);
    const QRect card = alert()->geometry();
    // The card is centred on the page beside the 70 wide rail: (70 + 551) / 2 is 310 in whole
    // pixels. QRect::center() rounds as well, hence the tolerance of 1.
    EXPECT_LE(std::abs(card.center().x() - (70 + 551) / 2), 1);
    EXPECT_LE(std::abs(card.center().y() - 300), 1);
}

TEST_F(AlertTest, OneRightButtonTakesTheWholeWidth) {
    CommonAlertOptions options;
    options.showLeftBtn = false;
    options.rightBtnTitle = "Got it";
    // QColor built from an RGB number ignores the alpha bits and is opaque, so 0xFF231C reads back
    // as 0xFFFF231C.
    options.rightTitleBtnColor = QColor(0xFF231C);
    CommonAlertWidget::show("Done", "Tip", options);
    // The left button is not merely hidden: a hidden child would still be found by name.
    EXPECT_EQ(part("alertLeft"), nullptr);
    EXPECT_EQ(part<FlatTextButton>("alertRight")->width(), alert()->width());
    EXPECT_EQ(part<FlatTextButton>("alertRight")->colour().rgba(), 0xFFFF231Cu);
}

TEST_F(AlertTest, BodyIsTheCallersViewOrAnEmptyLine) {
    CommonAlertOptions options;
    options.contentWidget = new QLineEdit;
    options.contentWidget->setObjectName("input");
    CommonAlertWidget::show("", "Add DNS", options);
    EXPECT_EQ(part("alertMessage"), nullptr);
    ASSERT_NE(part<QLineEdit>("input"), nullptr);

    // Replaces the DNS alert. With neither a message nor a view, the label is still made and keeps
    // the height of one line.
    CommonAlertWidget::show("", "Tip");
    auto *message = part<QLabel>("alertMessage");
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->text().isEmpty());
    EXPECT_GE(message->height(), message->fontMetrics().height());
}

TEST_F(AlertTest, RightButtonClosesFirstThenRunsItsAction) {
    // Starts as true so that an action that never runs fails the test too.
    bool openWhenTapped = true;
    int dismissed = 0;
    CommonAlertOptions options;
    options.rightBtnTapped = [&] { openWhenTapped = host->dialog(CommonAlertWidget::kDialogTag) != nullptr; };
    options.onDismiss = [&] { ++dismissed; };
    CommonAlertWidget::show("Sign out?", "Tip", options);
    click(part("alertRight"));
    EXPECT_FALSE(openWhenTapped);
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(alert(), nullptr);
}

TEST_F(AlertTest, InputDialogStaysOpenUntilTheCallerClosesIt) {
    CommonAlertOptions options;
    // With this off, a tap on the right button does not close the alert by itself; Cancel still
    // does.
    options.autoCallBackRight = false;
    CommonAlertWidget::show("", "Note", options);
    click(part("alertRight"));
    EXPECT_NE(alert(), nullptr) << "no action: the right button does nothing";
    click(part("alertLeft"));
    EXPECT_EQ(alert(), nullptr);

    int attempts = 0;
    options.contentWidget = new QLineEdit;
    // The action stands for a check of the input: the first tap makes attempts 1 and leaves the
    // alert open, the second makes it 2 and closes it.
    options.rightBtnTapped = [&] {
        if (++attempts == 2) CommonAlertWidget::dissmiss();
    };
    CommonAlertWidget::show("", "Note", options);
    click(part("alertRight"));
    EXPECT_NE(alert(), nullptr) << "a failed check keeps it open";
    click(part("alertRight"));
    EXPECT_EQ(alert(), nullptr);
}

TEST_F(AlertTest, MaskTapClosesUnlessForbidden) {
    int dismissed = 0;
    CommonAlertOptions options;
    options.clickMaskDismiss = false;
    options.onDismiss = [&] { ++dismissed; };
    CommonAlertWidget::show("Wait", "Tip", options);
    // Right of the rail and far above a card centred at y = 300, so the click lands on the mask.
    clickAt({100, 20});
    EXPECT_NE(alert(), nullptr);
    EXPECT_EQ(dismissed, 0);

    options.clickMaskDismiss = true;
    CommonAlertWidget::show("Wait", "Tip", options);  // replaces the first
    // Being replaced counts as a dismissal: the first alert's onDismiss runs although its mask tap
    // was refused. The mask tap on the second alert then brings the count to 2.
    EXPECT_EQ(dismissed, 1);
    clickAt({100, 20});
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(dismissed, 2);
}

TEST_F(AlertTest, ANewAlertReplacesTheShownOneAndRunsItsDismissal) {
    // The request client's sign-out flag is cleared by onDismiss: a replaced alert must run it.
    bool signOutFlag = true;
    CommonAlertOptions expired;
    expired.showLeftBtn = false;
    expired.onDismiss = [&] { signOutFlag = false; };
    CommonAlertWidget::show("Your sign-in has expired.", "Tip", expired);
    CommonAlertWidget::show("The VPN could not start.", "Tip");
    EXPECT_FALSE(signOutFlag);
    // A widget released with deleteLater() remains a child of root until this event is delivered,
    // and would still be counted below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(root->findChildren<CommonAlertWidget *>().size(), 1);
    EXPECT_EQ(part<QLabel>("alertMessage")->text(), "The VPN could not start.");
}

TEST_F(AlertTest, DismissTouchesOnlyTheAlert) {
    CommonAlertWidget::dissmiss();  // nothing open
    OVLoading::show();
    OVToast::show("saved");
    // A dialog under another tag, which must outlive the alert's dismissal just as the loading and
    // toast overlays do.
    DialogOptions other;
    other.tag = "ovloadingUserConfig";
    host->showDialog(new QLabel("sheet"), other);
    CommonAlertWidget::show("Tip", "Tip");
    CommonAlertWidget::dissmiss();
    EXPECT_EQ(alert(), nullptr);
    EXPECT_NE(host->loading(), nullptr);
    EXPECT_NE(host->toast(), nullptr);
    EXPECT_NE(host->dialog("ovloadingUserConfig"), nullptr);
}

TEST_F(AlertTest, NoOffsetOverTheSignInSheetOrOnTheSplashPage) {
    struct Case {
        bool sheet;
        QString route;
        int centre;
    };
    // The page's centre is 310, the whole window's is 551 / 2 = 275. Only the first case, with no
    // sheet and a route other than the splash page, keeps the rail's offset.
    const Case cases[] = {{false, "/winMainTabbarView", (70 + 551) / 2}, {true, "/winMainTabbarView", 551 / 2},
                          {false, "/splash", 551 / 2}};
    for (const Case &c : cases) {
        // Both answers are in place before show(), so the alert is positioned for this case; it
        // also replaces the alert of the case before.
        ShellState::setSignInSheetProbe([&] { return c.sheet; });
        ShellState::setCurrentRouteProbe([&] { return c.route; });
        CommonAlertWidget::show("Tip", "Tip");
        EXPECT_LE(std::abs(alert()->geometry().center().x() - c.centre), 1) << c.route.toStdString() << c.sheet;
    }
}

TEST_F(AlertTest, TheKeyboardAloneAnswersIt) {
    // Keyboard focus needs an active window; without it the waits for hasFocus() below would run
    // out.
    ASSERT_TRUE(QTest::qWaitForWindowActive(root));
    int right = 0;
    CommonAlertOptions options;
    options.rightBtnTapped = [&] { ++right; };
    // Enter is the right button.
    CommonAlertWidget::show("Sign out?", "Tip", options);
    ASSERT_TRUE(waitUntil([&] { return alert() && alert()->hasFocus(); }, 1000));
    // Sent to whichever widget holds the focus, as a real key press would be, and not to the alert
    // by name.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(right, 1);
    EXPECT_TRUE(waitUntil([&] { return alert() == nullptr; }, 1000));
    // Escape closes it without its action.
    CommonAlertWidget::show("Sign out?", "Tip", options);
    ASSERT_TRUE(waitUntil([&] { return alert() && alert()->hasFocus(); }, 1000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return alert() == nullptr; }, 1000));
    // Still 1 from the Enter above: Escape added nothing.
    EXPECT_EQ(right, 1);
    // A field in the alert takes the keys; its Enter is left to the field's owner.
    options.contentWidget = new QLineEdit;
    options.contentWidget->setObjectName("input");
    CommonAlertWidget::show("", "Add DNS", options);
    ASSERT_TRUE(waitUntil([&] { return part<QLineEdit>("input") && part<QLineEdit>("input")->hasFocus(); }, 1000));
    QTest::keyClicks(QApplication::focusWidget(), "1.1.1.1");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(part<QLineEdit>("input")->text(), "1.1.1.1");
    EXPECT_EQ(right, 1);
}

// The input dialogs' hints are read whole in every language: the input keeps them unelided
// beside its Paste label.
TEST_F(AlertTest, InputDialogHintsFitInEveryLanguage) {
    // Shared by the fields of all the rounds, so it is declared outside the loops and outlives
    // each of them.
    TextEditingController controller;
    for (const char *tag : {"en", "de", "es", "fr", "ja", "ko", "ru", "zh-CN", "zh-Hant-HK"}) {
        S::load(OVLanguageUtils::transTagToLocale(QString::fromLatin1(tag)));
        const S &s = S::current();
        for (const QString &hint : {s.input_dns_hint(), s.add_app_hint(), s.shareInputInvitationCodePlaceholder(),
                                    s.device_management_edit_name_hint()}) {
            SCOPED_TRACE(std::string(tag) + ": " + hint.toStdString());
            CommonAlertOptions options;
            options.contentWidget = new TextEdit(&controller, [] {}, hint);
            CommonAlertWidget::show(QString(), s.input_dns(), options);
            ASSERT_TRUE(waitSettled());  // laid out
            auto *field = part<QLineEdit>("textEditField");
            ASSERT_NE(field, nullptr);
            ASSERT_EQ(field->placeholderText(), hint);
            // QLineEdit keeps 2 pixels free on either side of its text.
            const int room = field->contentsRect().width() - 4;
            // elidedText() returns the text unchanged when it fits the width, so equality means
            // that the hint is shown whole.
            EXPECT_EQ(field->fontMetrics().elidedText(hint, Qt::ElideRight, room), hint) << "room " << room;
            CommonAlertWidget::dissmiss();
            ASSERT_TRUE(waitSettled());
        }
    }
    // The loaded language is shared state; English is put back because other tests compare English
    // button texts.
    S::load(OVLanguageUtils::transTagToLocale(QStringLiteral("en")));
}
