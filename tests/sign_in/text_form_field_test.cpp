/*
 * Exercises the text field and the navigation bar on their own, without the sign-in sheet or a
 * service, by sending them real key, mouse and focus events. For the field, build() shows a window
 * and records every callback as a string in one list, so a test can compare both what was reported
 * and in which order. Tests that depend on focus call focusField() after build(), and move the
 * focus away through the second input.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/pages/passport/widgets/ov_text_form_field.h"
#include "orvane/pages/passport/widgets/passport_nav_bar.h"
#include "orvane/widgets/image_button.h"
#include "tests/support/test_util.h"

namespace ov {
namespace {

// A shown window holding one field and a second input to move the focus to; the field's
// callbacks are recorded in order.
class TextFormFieldTest : public ::testing::Test {
protected:
    // Replaces the three callbacks in the given params with recording ones, so a test sets only
    // the other options. It may be called again within a test: the old window is destroyed with
    // its children, and both raw pointers then point into the new one.
    void build(OVTextFormField::Params params) {
        params.onChanged = [this](const QString &text) { calls << QStringLiteral("changed:") + text; };
        params.onFocusLost = [this] { calls << QStringLiteral("focusLost"); };
        params.onSubmitted = [this] { calls << QStringLiteral("submitted"); };
        window = std::make_unique<QWidget>();
        auto *column = new QVBoxLayout(window.get());
        field = new OVTextFormField(std::move(params), window.get());
        other = new QLineEdit(window.get());
        column->addWidget(field);
        column->addWidget(other);
        window->resize(400, 200);
        window->show();
        window->activateWindow();
        // Widgets get the keyboard focus only in an active window, so the focus tests rest on this
        // wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    void focusField() {
        field->lineEdit()->setFocus();
        ASSERT_TRUE(test::waitUntil([&] { return field->inputHasFocus(); }));
    }

    // Declared before the window and so destroyed after it: a callback fired while the window goes
    // down still finds the list.
    QStringList calls;
    std::unique_ptr<QWidget> window;
    // Owned by the window, as is the other input; both pointers are good only until the window is
    // replaced.
    OVTextFormField *field = nullptr;
    QLineEdit *other = nullptr;
};

TEST_F(TextFormFieldTest, InitialTextIsReportedBeforeAnyTyping) {
    OVTextFormField::Params params;
    params.initialText = QStringLiteral("alice");
    build(params);
    // The constructor reports the initial text, so the list has its entry as soon as build()
    // returns.
    EXPECT_EQ(calls, QStringList{QStringLiteral("changed:alice")});
    EXPECT_EQ(field->text(), QStringLiteral("alice"));
}

TEST_F(TextFormFieldTest, PasteIsCutToSixteenCharacters) {
    OVTextFormField::Params params;
    params.isLimitLength = true;
    build(params);
    focusField();
    // Twenty characters, of which the first sixteen, up to the "5", are kept.
    QApplication::clipboard()->setText(QStringLiteral("abcdefghij0123456789"));
    field->lineEdit()->paste();
    EXPECT_EQ(field->text(), QStringLiteral("abcdefghij012345"));
    // Typing at the limit is refused.
    QTest::keyClicks(field->lineEdit(), QStringLiteral("x"));
    EXPECT_EQ(field->text().size(), 16);
}

TEST_F(TextFormFieldTest, ClearButtonShowsOnlyWhileFocusedWithText) {
    build({});
    // isHidden() reads the button's own flag, whatever the state of the window around it.
    EXPECT_TRUE(field->clearButton()->isHidden());
    focusField();
    EXPECT_TRUE(field->clearButton()->isHidden()) << "an empty field has nothing to clear";
    QTest::keyClicks(field->lineEdit(), QStringLiteral("ab"));
    EXPECT_FALSE(field->clearButton()->isHidden());
    other->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return !field->inputHasFocus(); }));
    EXPECT_TRUE(field->clearButton()->isHidden());
}

TEST_F(TextFormFieldTest, ClearReportsTheEmptyTextThenTheFocusLoss) {
    OVTextFormField::Params params;
    params.initialText = QStringLiteral("bad");
    build(params);
    focusField();
    // Drops the "changed:bad" that build() recorded, leaving only what the click causes.
    calls.clear();
    QTest::mouseClick(field->clearButton(), Qt::LeftButton);
    // Clearing reports a focus loss although the input keeps the focus, so the owner gets the same
    // signal as when the user leaves the field.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("changed:"), QStringLiteral("focusLost")}));
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(field->inputHasFocus()) << "the clear button takes no focus";
}

TEST_F(TextFormFieldTest, FocusLossAndEnterReachTheOwner) {
    build({});
    focusField();
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    other->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return !field->inputHasFocus(); }));
    // The leading "changed:" is the empty initial text reported by build(). Return adds only
    // "submitted"; the focus loss comes from moving to the other input.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("changed:"), QStringLiteral("submitted"), QStringLiteral("focusLost")}));
}

// A given border colour wins even over an error. Without one, an error gives the warning colour in
// both styles, and a field without error is transparent when boxed and card-coloured otherwise.
TEST_F(TextFormFieldTest, ErrorLineAndBorderFollowTheMark) {
    const QColor given(0x12, 0x34, 0x56);
    const QColor warning = OVThemeManager::shared().tokens().color_text_warning();
    struct Case {
        std::optional<QColor> border;
        bool boxed;
        bool error;
        QColor expected;
    } cases[] = {
        {given, false, true, given},
        {std::nullopt, false, true, warning},
        {std::nullopt, true, true, warning},
        {std::nullopt, true, false, QColor(Qt::transparent)},
        {std::nullopt, false, false, OVThemeManager::shared().tokens().color_card_1()},
    };
    for (const Case &c : cases) {
        OVTextFormField::Params params;
        params.borderColor = c.border;
        params.isBoxedStyle = c.boxed;
        build(params);
        field->setError(c.error, QStringLiteral("Password is invalid"));
        EXPECT_EQ(field->effectiveBorderColor(), c.expected);
        EXPECT_EQ(field->errorLabel()->isVisible(), c.error);
        // The text is set even when the error is off; only the label's visibility follows the
        // flag.
        EXPECT_EQ(field->errorLabel()->text(), QStringLiteral("Password is invalid"));
    }
}

TEST_F(TextFormFieldTest, ObscureHidesTheText) {
    OVTextFormField::Params params;
    params.obscureText = true;
    build(params);
    EXPECT_EQ(field->lineEdit()->echoMode(), QLineEdit::Password);
    field->setObscureText(false);
    EXPECT_EQ(field->lineEdit()->echoMode(), QLineEdit::Normal);
}

TEST_F(TextFormFieldTest, DestroyedWhileFocusedTellsTheOwnerNothing) {
    build({});
    focusField();
    calls.clear();
    // Deleting a child takes it out of its parent, so the window will not delete it again. The
    // pointer dangles from here on, and only the list is read.
    delete field;
    EXPECT_TRUE(calls.isEmpty());
}

TEST(PassportNavBarTest, IconRunsTheBackActionAndSwitches) {
    int backs = 0;
    PassportNavBar bar([&backs] { ++backs; }, PassportNavBar::kCloseIcon);
    bar.resize(400, PassportNavBar::kHeight);
    QTest::mouseClick(bar.iconButton(), Qt::LeftButton);
    EXPECT_EQ(backs, 1);
    // Switching the icon leaves the action alone: the second click raises the same counter to 2.
    bar.setIcon(PassportNavBar::kBackIcon);
    EXPECT_EQ(bar.iconButton()->assetPath(), PassportNavBar::kBackIcon);
    QTest::mouseClick(bar.iconButton(), Qt::LeftButton);
    EXPECT_EQ(backs, 2);
}

}  // namespace
}  // namespace ov
