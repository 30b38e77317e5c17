// The settings rows, their card and the input of the input dialogs.
#include <QAbstractButton>
#include <QLineEdit>

#include "orvane/pages/account_setting/subpage/app_setting_item_switch.h"
#include "orvane/pages/account_setting/widgets/setting_items.h"
#include "orvane/pages/account_setting/widgets/text_edit.h"
#include "orvane/widgets/asset_image.h"
#include "orvane/widgets/elided_label.h"
#include "orvane/widgets/max_lines_label.h"
#include "tests/shell/shell_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {
// Rows handed to place() become children of the fixture's window, so TearDown frees them with it.
// A row or card that is never placed has no owner, and the test has to delete it or hold it in a
// unique_ptr.
class SettingsRowsTest : public ShellFixture {
protected:
    // Shows `widget` in the window, 481 wide like the right pane.
    void place(QWidget *widget) {
        // setParent() hides a widget, so the explicit show() below is needed. The widget stays out
        // of the window's layout, which would otherwise resize it.
        widget->setParent(window);
        // The width is fixed before adjustSize(), so that the height is worked out for text
        // wrapped at 481 pixels.
        widget->setFixedWidth(481);
        widget->adjustSize();
        widget->show();
        window->show();
        QTest::qWaitForWindowExposed(window);
    }
};
}  // namespace

TEST_F(SettingsRowsTest, ArrowRowShowsValueDotAndArrowAndTapsOnce) {
    int taps = 0;
    // Options left alone keep their defaults: here an arrow and an empty subtitle, for which no
    // "settingSubTitle" widget is built at all.
    ArrowSettingItemOptions dotOnly;
    dotOnly.showRedPoint = true;
    QWidget *row = arrowSettingItemWidget([&] { ++taps; }, "Sign Up", dotOnly);
    place(row);
    QWidget *dot = row->findChild<QWidget *>("settingRedDot");
    QWidget *arrow = row->findChild<QWidget *>("settingArrow");
    ASSERT_NE(dot, nullptr);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(row->findChild<QWidget *>("settingSubTitle"), nullptr);
    // geometry() is relative to the parent, so this comparison holds only while dot and arrow
    // share one.
    EXPECT_LT(dot->geometry().right(), arrow->geometry().left()) << "the dot stands next to the arrow";
    // The point is in the row's own coordinates, near its left edge, so the row itself has to take
    // the tap and not just the arrow.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(taps, 1);

    // Two rows with the same title and value that differ only in the arrow: the box left in the
    // arrow's place must keep both values ending at the same x.
    ArrowSettingItemOptions noArrow;
    noArrow.showArrow = false;
    noArrow.subTitle = "3/5";
    ArrowSettingItemOptions withArrow;
    withArrow.subTitle = "3/5";
    QWidget *plain = arrowSettingItemWidget({}, "My Device", noArrow);
    QWidget *arrowed = arrowSettingItemWidget({}, "My Device", withArrow);
    place(plain);
    place(arrowed);
    auto *space = plain->findChild<AssetImage *>("settingArrowSpace");
    ASSERT_NE(space, nullptr);
    EXPECT_TRUE(space->assetPath().isEmpty()) << "an empty box of the arrow's size";
    EXPECT_EQ(space->size(), arrowed->findChild<QWidget *>("settingArrow")->size());
    EXPECT_EQ(plain->findChild<QWidget *>("settingSubTitle")->geometry().right(),
              arrowed->findChild<QWidget *>("settingSubTitle")->geometry().right())
        << "values stay in one column";
}

TEST_F(SettingsRowsTest, LongTitlesWrapToTwoLinesAndAreCut) {
    // 47 characters repeated 6 times give 282, far more than two lines of this row can hold.
    const QString title = QString("Forced proxy applications and every other rule ").repeated(6);
    QWidget *row = arrowSettingItemWidget({}, title);
    place(row);
    auto *label = row->findChild<MaxLinesLabel *>("settingTitle");
    // lines() breaks the text for the width it is given and leaves the label's size alone, so one
    // label can be asked about its real width and about ten times that.
    const QStringList lines = label->lines(label->width());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));
    EXPECT_EQ(label->lines(label->width() * 10).size(), 1) << "a title that fits stays whole";
}

// The 200-character title pushes against the 311-pixel limit, which leaves room for the switch
// beside it.
TEST_F(SettingsRowsTest, SwitchRowPassesTheTapOnAndShowsOnlyWhatItIsGiven) {
    int taps = 0;
    SwitchItemSettingOptions options;
    options.helpText = "Routes IPv6 traffic through the tunnel.";
    options.showMoreLines = true;
    QWidget *row = switchItemSettingView(false, [&] { ++taps; }, QString("A very long option title ").repeated(8), options);
    place(row);
    auto *toggle = row->findChild<AppSettingItemSwitch *>("settingSwitch");
    ASSERT_NE(toggle, nullptr);
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    // The callback only counts, so the value is still the false passed in; whoever owns the
    // setting has to call setValue() after a tap.
    EXPECT_FALSE(toggle->value()) << "the row never flips the value itself";
    EXPECT_LE(row->findChild<QWidget *>("settingTitle")->width(), 311);
    EXPECT_NE(row->findChild<QWidget *>("settingHelp"), nullptr);

    // showMoreLines keeps its default here, so the text alone must not bring up the help. The row
    // is never placed, hence the delete.
    SwitchItemSettingOptions hidden;
    hidden.helpText = "not shown";
    QWidget *quiet = switchItemSettingView(true, {}, "IPv6", hidden);
    EXPECT_EQ(quiet->findChild<QWidget *>("settingHelp"), nullptr) << "help only with showMoreLines";
    delete quiet;

    // setValue() starts a slide instead of jumping, so the test waits for the exact end position
    // 1.0.
    toggle->setValue(true);
    EXPECT_TRUE(waitUntil([&] { return toggle->knobPosition() == 1.0; }, 2000)) << "the knob slides over";
}

TEST_F(SettingsRowsTest, CardsPutDividersOnlyBetweenRows) {
    // One row gives 0 dividers, two give 1 and four give 3.
    for (int count : {1, 2, 4}) {
        QList<QWidget *> rows;
        for (int i = 0; i < count; ++i) rows << arrowSettingItemWidget({}, QString::number(i));
        std::unique_ptr<QWidget> card(settingCard(rows));
        EXPECT_EQ(card->findChildren<QWidget *>("settingDivider").size(), count - 1);
    }
}

// Rows that come and go keep the dividers between rows only, and the card lists its rows in the
// order they show.
TEST_F(SettingsRowsTest, RowsInsertedAndRemovedKeepDividersAndOrder) {
    const auto named = [](const char *name) { return arrowSettingItemWidget({}, name, {}, name); };
    std::unique_ptr<SettingCard> card(settingCard({named("a"), named("c")}));
    // Collects direct children whose name is a single lowercase letter, in child order. "first",
    // the dividers and the widgets inside the rows don't match.
    const auto shown = [&card] {
        QStringList names;
        for (QWidget *row : card->findChildren<QWidget *>(QRegularExpression("^[a-z]$"), Qt::FindDirectChildrenOnly))
            names << row->objectName();
        return names;
    };
    // From a, c the list becomes a, b, c and then first, a, b, c, which needs 3 dividers.
    card->insertRow(1, named("b"));
    card->insertRow(0, named("first"));
    // findChildren() follows the order of the parent's child list, where a new child normally goes
    // last. Finding b before c shows that insertRow() keeps that order too, not just the layout's.
    EXPECT_EQ(shown(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(card->rows().first()->objectName(), "first");
    EXPECT_EQ(card->findChildren<QWidget *>("settingDivider").size(), 3);

    // Removing a row at the top and one at the bottom covers both ends: whichever side the divider
    // was on, one must go with the row, from 3 down to 1.
    card->removeRow(card->rows().first());
    card->removeRow(card->findChild<QWidget *>("c"));
    EXPECT_EQ(card->rows().size(), 2);
    EXPECT_EQ(card->findChildren<QWidget *>("settingDivider").size(), 1) << "at once, not after the event loop";
    // Delivers posted deletions, as no event loop has run here to do it; the child list must then
    // hold just the two remaining rows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shown(), (QStringList{"a", "b"}));
}

// A row changes what it shows in place: value, dot, check mark and trailing widget.
TEST_F(SettingsRowsTest, RowsUpdateInPlace) {
    ArrowSettingRow *arrow = arrowSettingItemWidget({}, "Check for Updates");
    place(arrow);
    EXPECT_EQ(arrow->findChild<QWidget *>("settingSubTitle"), nullptr);
    arrow->setSubTitle("V4.5.3");
    arrow->setRedPoint(true);
    auto *value = arrow->findChild<ElidedLabel *>("settingSubTitle");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->text(), "V4.5.3");
    QWidget *dot = arrow->findChild<QWidget *>("settingRedDot");
    ASSERT_NE(dot, nullptr);
    // Parts added to a row that is already on screen may become visible only later, so their
    // positions are read after this wait.
    ASSERT_TRUE(waitUntil([&] { return dot->isVisible() && value->isVisible(); }));
    // The outer layout goes first because it sizes the box that holds the arrow; the inner one
    // then places value, dot and arrow. Without both calls the geometries could be stale.
    arrow->layout()->activate();
    arrow->findChild<QWidget *>("settingArrow")->parentWidget()->layout()->activate();
    EXPECT_LT(value->geometry().right(), dot->geometry().left()) << "value, dot, arrow";
    EXPECT_LT(dot->geometry().right(), arrow->findChild<QWidget *>("settingArrow")->geometry().left());
    // findChild() also finds hidden widgets, so an empty value and a false dot must take the
    // widgets out of the row at once.
    arrow->setSubTitle({});
    arrow->setRedPoint(false);
    EXPECT_EQ(arrow->findChild<QWidget *>("settingSubTitle"), nullptr);
    EXPECT_EQ(arrow->findChild<QWidget *>("settingRedDot"), nullptr);

    int taps = 0;
    CheckSettingRow *check = checkSettingRow("1.1.1.1", false, [&] { ++taps; }, "dnsRow_0");
    place(check);
    // An unchecked row holds a spacer where the mark goes; setChecked() swaps one for the other,
    // so the two are not there together.
    EXPECT_NE(check->findChild<QWidget *>("settingCheckSpace"), nullptr);
    check->setChecked(true);
    EXPECT_NE(check->findChild<QWidget *>("settingCheck"), nullptr);
    EXPECT_EQ(check->findChild<QWidget *>("settingCheckSpace"), nullptr);
    auto *trailing = new QWidget;
    trailing->setObjectName("trailing");
    check->setTrailing(trailing);
    EXPECT_EQ(check->findChild<QWidget *>("trailing"), trailing);
    check->setTrailing(nullptr);
    EXPECT_EQ(check->findChild<QWidget *>("trailing"), nullptr);
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(20, 10));
    QTest::mouseClick(check, Qt::RightButton, {}, QPoint(20, 10));
    EXPECT_EQ(taps, 1) << "a left tap only";
}

TEST_F(SettingsRowsTest, TextEditSwapsPasteAndClearAndKeepsItsLimit) {
    TextEditingController controller;
    int pastes = 0;
    // Stands in for reading the clipboard: the button only calls back, and the text reaches the
    // field through the controller.
    auto *edit = new TextEdit(&controller, [&] {
        ++pastes;
        controller.setText("pasted note");
    }, "Please enter a note", 30);
    place(edit);
    EXPECT_TRUE(waitUntil([&] { return edit->field()->hasFocus(); })) << "focused when first shown";
    EXPECT_TRUE(edit->pasteButton()->isVisible());
    EXPECT_FALSE(edit->clearButton()->isVisible());

    // 31 key presses against a limit of 30. Typing travels from field to controller, the opposite
    // way to the paste below.
    QTest::keyClicks(edit->field(), QString(31, 'x'));
    EXPECT_EQ(controller.text(), QString(30, 'x')) << "the 31st character is refused";
    EXPECT_TRUE(edit->findChildren<QLabel *>().isEmpty()) << "no counter";
    EXPECT_TRUE(edit->clearButton()->isVisible());
    EXPECT_FALSE(edit->pasteButton()->isVisible());

    // Which button shows depends on whether the text is empty, so clearing brings the paste button
    // back.
    QTest::mouseClick(edit->clearButton(), Qt::LeftButton);
    EXPECT_TRUE(controller.text().isEmpty());
    EXPECT_TRUE(edit->pasteButton()->isVisible());
    QTest::mouseClick(edit->pasteButton(), Qt::LeftButton);
    EXPECT_EQ(pastes, 1);
    EXPECT_EQ(edit->field()->text(), "pasted note") << "the paste replaces the whole text";
    EXPECT_TRUE(edit->clearButton()->isVisible());
}
