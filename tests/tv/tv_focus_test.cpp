/*
 * Checks how remote-control keys move the focus between items, within a region and from one region
 * to the next. FocusGrid builds three regions at fixed places, so the expected target of a key can
 * be worked out from the coordinates. A test usually sets rules on regions or items, calls show,
 * puts the focus on a starting item and sends keys, then compares the focused id. The first test
 * covers the geometry alone, and the last one a window that has no focus root.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

#include "orvane/TV/focus/tv_focus.h"
#include "orvane/TV/focus/tv_focus_geometry.h"
#include "tests/support/test_util.h"
#include "tests/tv/tv_keys.h"

namespace ov::test {
namespace {

// A window whose focus root holds region "a" (a column of three on the left), region "b" (a
// grid of three by two) and region "c" (one item under the grid), all at fixed places:
//   a-0   b-0 b-1 b-2
//   a-1   b-3 b-4 b-5
//   a-2
//         c-0
class FocusGrid : public ::testing::Test {
protected:
    // Item places are relative to their region. In the window a-0 and the first grid row start at
    // y 100, a-1 and the second row at y 250, and a-2 at 400 has no grid item beside it. c-0
    // starts at x 520, exactly under b-1 and b-4.
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->setGeometry(0, 0, 1280, 720);
        root = TvFocusRoot::attach(window.get());
        a = makeRegion("a", QRect(0, 0, 200, 560));
        b = makeRegion("b", QRect(300, 0, 900, 400));
        c = makeRegion("c", QRect(300, 560, 900, 160));
        for (int i = 0; i < 3; ++i) item(a, QStringLiteral("a-%1").arg(i), QRect(20, 100 + i * 150, 150, 100));
        for (int i = 0; i < 6; ++i)
            item(b, QStringLiteral("b-%1").arg(i), QRect(20 + (i % 3) * 200, 100 + (i / 3) * 150, 150, 100));
        item(c, QStringLiteral("c-0"), QRect(220, 20, 150, 100));
    }

    // Keyboard focus needs an active window, so this must come before focus() or any key. Items
    // added before it are shown along with the window.
    void show() {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QApplication::processEvents();
    }

    // These are starting rules, and tests change them through region(). Those that cross sideways
    // between "a" and "b" set horizontal to Leave first.
    QWidget *makeRegion(const char *name, const QRect &geometry) {
        auto *w = new QWidget(window.get());
        w->setGeometry(geometry);
        TvFocusRegion::attach(w, QString::fromLatin1(name), TvEnter::Nearest, TvEdge::Stop, TvEdge::Leave);
        return w;
    }

    // The parent widget owns the new one, and the map holds plain pointers. A test that deletes an
    // item's widget therefore takes the entry out of the map in the same step.
    TvFocusItem *item(QWidget *parent, const QString &id, const QRect &geometry) {
        auto *w = new QWidget(parent);
        w->setGeometry(geometry);
        w->setObjectName(id);
        TvFocusItem *focus = TvFocusItem::attach(w, id);
        items.insert(id, focus);
        return focus;
    }

    static TvFocusRegion *region(QWidget *w) { return TvFocusRegion::of(w); }

    // Checks that the focus really arrived, so that a wrong starting point is reported here and
    // not as a wrong result of the next key.
    void focus(const QString &id) {
        ASSERT_TRUE(items.value(id)->requestFocus());
        QApplication::processEvents();
        ASSERT_EQ(TvFocus::shared().focusedId(), id);
    }

    std::unique_ptr<QWidget> window;
    TvFocusRoot *root = nullptr;
    QWidget *a = nullptr;
    QWidget *b = nullptr;
    QWidget *c = nullptr;
    QHash<QString, TvFocusItem *> items;
};

TEST(TvFocusGeometry, PrefersWhatLiesInLineThenTheNearest) {
    const QRect from(100, 100, 100, 100);
    // A near item off line loses against a farther one straight ahead.
    const QList<QRect> rects{QRect(220, 260, 100, 100), QRect(400, 120, 100, 100), QRect(250, 100, 100, 100)};
    // To the right, index 0 is only 20 away but starts at y 260, below the source, which ends at
    // 200. Index 2 is 50 away in the same row and wins, also over index 1 at a distance of 200.
    EXPECT_EQ(TvFocusGeometry::best(from, TvDirection::Right, rects), 2);
    // Nothing lies to the left, which gives -1; below there is just index 0.
    EXPECT_EQ(TvFocusGeometry::best(from, TvDirection::Left, rects), -1);
    EXPECT_EQ(TvFocusGeometry::best(from, TvDirection::Down, rects), 0);
    // Wrapping goes to the far end of the same row, never to another row.
    EXPECT_EQ(TvFocusGeometry::wrap(QRect(400, 120, 100, 100), TvDirection::Right, rects), 2);
    // Going left from index 2 at x 250 wraps to index 1 at x 400, the right end of the row. From
    // index 1 itself there is nothing further right to wrap to, hence the -1 in the next check.
    EXPECT_EQ(TvFocusGeometry::wrap(QRect(250, 100, 100, 100), TvDirection::Left, rects), 1);
    EXPECT_EQ(TvFocusGeometry::wrap(QRect(400, 120, 100, 100), TvDirection::Left, rects), -1);
    // The small source ends right where index 1 begins at x 400, while index 2 ends some 40 to its
    // left.
    EXPECT_EQ(TvFocusGeometry::nearest(QRect(390, 110, 10, 10), rects), 1);
    // Index 2 starts at y 100, higher than the other two, although index 0 is further left.
    EXPECT_EQ(TvFocusGeometry::topLeft(rects), 2);
}

struct EdgeCase {
    TvEdge horizontal;
    TvEdge vertical;
    const char *start;
    Qt::Key key;
    const char *expected;
};

// FocusGrid already derives from the test base class, so the parameter comes through
// WithParamInterface; TestWithParam would bring in that base a second time.
class FocusEdges : public FocusGrid, public ::testing::WithParamInterface<EdgeCase> {};

// Only the rules of "b" vary, and each start item lies in "b", so a row tells how that one region
// treats a key.
TEST_P(FocusEdges, ApplyPerAxisAtTheRegionsEnd) {
    const EdgeCase &row = GetParam();
    region(b)->horizontal = row.horizontal;
    region(b)->vertical = row.vertical;
    show();
    focus(QString::fromLatin1(row.start));
    tvKey(row.key);
    EXPECT_EQ(TvFocus::shared().focusedId(), QString::fromLatin1(row.expected));
}

// Leave does not promise a move: to the right of b-2 there is no other region, so the focus stays.
// Wrap keeps to the row or column, taking b-3 left to b-5 and b-4 down to b-1. Left from b-0 with
// Leave reaches a-0, which is in the same row.
INSTANTIATE_TEST_SUITE_P(
    Table, FocusEdges,
    ::testing::Values(EdgeCase{TvEdge::Stop, TvEdge::Stop, "b-2", Qt::Key_Right, "b-2"},
                      EdgeCase{TvEdge::Wrap, TvEdge::Stop, "b-2", Qt::Key_Right, "b-0"},
                      EdgeCase{TvEdge::Leave, TvEdge::Stop, "b-2", Qt::Key_Right, "b-2"},
                      EdgeCase{TvEdge::Stop, TvEdge::Stop, "b-0", Qt::Key_Left, "b-0"},
                      EdgeCase{TvEdge::Wrap, TvEdge::Stop, "b-3", Qt::Key_Left, "b-5"},
                      EdgeCase{TvEdge::Leave, TvEdge::Stop, "b-0", Qt::Key_Left, "a-0"},
                      EdgeCase{TvEdge::Stop, TvEdge::Stop, "b-4", Qt::Key_Down, "b-4"},
                      EdgeCase{TvEdge::Stop, TvEdge::Wrap, "b-4", Qt::Key_Down, "b-1"},
                      EdgeCase{TvEdge::Stop, TvEdge::Wrap, "b-1", Qt::Key_Up, "b-4"},
                      EdgeCase{TvEdge::Stop, TvEdge::Leave, "b-4", Qt::Key_Down, "c-0"},
                      // Inside the region the edge rule never applies.
                      EdgeCase{TvEdge::Stop, TvEdge::Stop, "b-0", Qt::Key_Right, "b-1"},
                      EdgeCase{TvEdge::Stop, TvEdge::Stop, "b-3", Qt::Key_Up, "b-0"}));

struct EnterCase {
    TvEnter enter;
    const char *expected;
};

class FocusEnter : public FocusGrid, public ::testing::WithParamInterface<EnterCase> {};

// The focus was last on b-0 in "b"; from a-1 Right finds b-3 as the geometric candidate, and
// b-5 is the region's entry item.
TEST_P(FocusEnter, ChoosesTheItemOfTheRegionEntered) {
    region(b)->enter = GetParam().enter;
    region(a)->horizontal = TvEdge::Leave;
    region(b)->horizontal = TvEdge::Leave;
    // The entry item is marked in all three cases, so Restore and Nearest also have to show that
    // they pay no attention to it.
    items["b-5"]->entry = true;
    show();
    focus("b-0");
    // Leaving through a-0 makes b-0 the item last focused in "b". The step down to a-1 then brings
    // the focus level with b-3, so the three rules lead to three different items.
    tvKey(Qt::Key_Left);
    ASSERT_EQ(TvFocus::shared().focusedId(), "a-0");
    tvKey(Qt::Key_Down);
    ASSERT_EQ(TvFocus::shared().focusedId(), "a-1");
    tvKey(Qt::Key_Right);
    EXPECT_EQ(TvFocus::shared().focusedId(), QString::fromLatin1(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Table, FocusEnter,
                         ::testing::Values(EnterCase{TvEnter::Restore, "b-0"}, EnterCase{TvEnter::Entry, "b-5"},
                                           EnterCase{TvEnter::Nearest, "b-3"}));

// The remembered item is gone by the time the region is entered again. The entry item b-5 is
// marked to show that the fallback goes by distance and not by that mark.
TEST_F(FocusGrid, RestoreFallsBackToTheItemNearestToWhereTheFocusWas) {
    region(b)->enter = TvEnter::Restore;
    region(a)->horizontal = TvEdge::Leave;
    region(b)->horizontal = TvEdge::Leave;
    items["b-5"]->entry = true;
    show();
    focus("b-4");
    focus("a-1");
    delete items.take("b-4")->widget();
    tvKey(Qt::Key_Right);
    // Nearest to b-4's centre: b-1 (150 above) before b-3 and b-5 (200 aside).
    EXPECT_EQ(TvFocus::shared().focusedId(), "b-1");
}

// Returning true means the handler has dealt with the direction, so Down leaves the focus on b-1.
// For Right it returns false and the normal move to b-2 follows; both calls are recorded.
TEST_F(FocusGrid, DirectionHandlerRunsFirstAndCanVeto) {
    QList<TvDirection> seen;
    items["b-1"]->onDirection = [&](TvDirection d) {
        seen << d;
        return d == TvDirection::Down;
    };
    show();
    focus("b-1");
    tvKey(Qt::Key_Down);
    EXPECT_EQ(TvFocus::shared().focusedId(), "b-1");
    tvKey(Qt::Key_Right);
    EXPECT_EQ(TvFocus::shared().focusedId(), "b-2");
    EXPECT_EQ(seen, (QList<TvDirection>{TvDirection::Down, TvDirection::Right}));
}

// Three keys held with one repeat each, then the keypad's Enter, must give 4 selections; if
// repeats counted it would be 7. The pressed state lasts from the press to the release.
TEST_F(FocusGrid, SelectKeysActOnPressAndSwallowRepeats) {
    int selected = 0;
    items["a-0"]->onSelect = [&] { ++selected; };
    show();
    focus("a-0");
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Select}) {
        tvPress(key);
        EXPECT_TRUE(items["a-0"]->pressed());
        tvPress(key, Qt::NoModifier, true);  // held: repeats
        tvRelease(key);
        EXPECT_FALSE(items["a-0"]->pressed());
    }
    tvKey(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(selected, 4);
}

// The result of tvKey tells whether the key was taken. Escape and Back both reach onBack, which
// makes 2; with a text field focused, Escape must leave the count there.
TEST_F(FocusGrid, BackGoesToTheRootsHandlerUnlessATextFieldHasTheFocus) {
    int backs = 0;
    show();
    focus("a-0");
    // Without a handler the key is not taken.
    EXPECT_FALSE(tvKey(Qt::Key_Escape));
    // Returning true reports the key as handled, which is what makes the next two checks come out
    // true.
    root->onBack = [&] {
        ++backs;
        return true;
    };
    EXPECT_TRUE(tvKey(Qt::Key_Escape));
    EXPECT_TRUE(tvKey(Qt::Key_Back));
    EXPECT_EQ(backs, 2);
    auto *field = new QLineEdit(c);
    field->setGeometry(600, 20, 200, 40);
    field->show();
    field->setFocus();
    QApplication::processEvents();
    tvKey(Qt::Key_Escape);
    EXPECT_EQ(backs, 2);
    // The menu key does nothing and is taken.
    focus("a-0");
    EXPECT_TRUE(tvKey(Qt::Key_Menu));
    EXPECT_EQ(TvFocus::shared().focusedId(), "a-0");
}

// Both pages have their item at the same place, so geometry cannot tell them apart. Only the
// visibility of the current page decides which one the key reaches.
TEST_F(FocusGrid, HiddenStackPagesCannotBeReached) {
    auto *stack = new QStackedWidget(b);
    stack->setGeometry(0, 0, 900, 400);
    stack->raise();
    for (int page = 0; page < 2; ++page) {
        // Made without a parent because addWidget hands the page over to the stack.
        auto *p = new QWidget;
        stack->addWidget(p);
        item(p, QStringLiteral("page%1-0").arg(page), QRect(20, 100, 150, 100));
    }
    // With the grid items hidden, the page items are what is left to reach in "b".
    for (int i = 0; i < 6; ++i) items[QStringLiteral("b-%1").arg(i)]->widget()->hide();
    region(a)->horizontal = TvEdge::Leave;
    show();
    focus("a-0");
    tvKey(Qt::Key_Right);
    EXPECT_EQ(TvFocus::shared().focusedId(), "page0-0");
    stack->setCurrentIndex(1);
    focus("a-0");
    tvKey(Qt::Key_Right);
    EXPECT_EQ(TvFocus::shared().focusedId(), "page1-0");
}

// Here the focused item itself is deleted and no key follows, so the root has to notice the loss
// and choose a new item on its own. That happens a little later, hence the waits.
TEST_F(FocusGrid, RootGivesTheFocusBackWhenTheFocusedItemGoes) {
    items["b-2"]->autofocus = true;
    show();
    // At start nothing holds the focus: the autofocus item takes it.
    ASSERT_TRUE(waitUntil([] { return TvFocus::shared().focusedId() == "b-2"; }, 2000));
    focus("b-4");
    delete items.take("b-4")->widget();
    // Nearest to where the focus was: b-1 (150 above) before b-3 and b-5 (200 aside).
    EXPECT_TRUE(waitUntil([] { return TvFocus::shared().focusedId() == "b-1"; }, 2000));
}

// Deleting the sheet takes its field along and leaves no widget with the focus. b-4 still exists,
// so the focus returns to exactly that item and not to a neighbour.
TEST_F(FocusGrid, RootTakesTheFocusBackWhenAFieldOverItCloses) {
    show();
    focus("b-4");
    // A sheet over the layout takes the focus into its field, then closes with it.
    auto *sheet = new QWidget(window.get());
    sheet->setGeometry(window->rect());
    auto *field = new QLineEdit(sheet);
    sheet->show();
    field->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), field);
    delete sheet;
    EXPECT_TRUE(waitUntil([] { return TvFocus::shared().focusedId() == "b-4"; }, 2000));
}

// The items are 120 apart, so s-5 covers y 600 to 700 of the content, far below an area only 150
// high. Five Down keys can end with it fully visible only if the area scrolled along.
TEST_F(FocusGrid, RevealScrollsTheItemIntoView) {
    auto *area = new QScrollArea(c);
    area->setGeometry(400, 0, 300, 150);
    auto *content = new QWidget;
    content->resize(280, 1000);
    for (int i = 0; i < 8; ++i) item(content, QStringLiteral("s-%1").arg(i), QRect(10, i * 120, 200, 100))->reveal = true;
    area->setWidget(content);
    show();
    focus("s-0");
    for (int i = 0; i < 5; ++i) tvKey(Qt::Key_Down);
    EXPECT_EQ(TvFocus::shared().focusedId(), "s-5");
    const int value = area->verticalScrollBar()->value();
    EXPECT_GT(value, 0);
    // Translates the item's corner into viewport coordinates, where the scroll position is already
    // included, so contains() checks the whole item and not just an edge of it.
    const QRect shown = QRect(items["s-5"]->widget()->mapTo(area->viewport(), QPoint()), QSize(200, 100));
    EXPECT_TRUE(area->viewport()->rect().contains(shown));
}

// The window has no focus root. Even after install, the Left key must go to the text field and
// move its cursor from 3 to 2 instead of being used to move the focus.
TEST(TvFocusOutsideRoots, KeysReachWidgetsUntouched) {
    QWidget window;
    window.resize(400, 300);
    auto *field = new QLineEdit(&window);
    field->setText(QStringLiteral("abc"));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    TvFocus::shared().install();
    field->setFocus();
    field->setCursorPosition(3);
    QTest::keyClick(field, Qt::Key_Left);
    EXPECT_EQ(field->cursorPosition(), 2);
}

}  // namespace
}  // namespace ov::test
