#include <gtest/gtest.h>

#include <QEvent>
#include <QVBoxLayout>
#include <QWidget>

#include "engine/window_manager.h"
#include "tests/support/test_util.h"

namespace {

// A widget that counts its paints.
class CountingWidget : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    bool event(QEvent *event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QWidget::event(event);
    }
};

// Each widget of a window that shows is painted once, in the window's first frame: a second
// full frame right after it would send the whole window to the display twice.
TEST(WindowManagerTest, AShownWindowPaintsEachWidgetOnce) {
    QWidget window;
    window.resize(300, 200);
    auto *column = new QVBoxLayout(&window);
    auto *top = new CountingWidget(&window);
    auto *inner = new CountingWidget(top);
    inner->setMinimumSize(40, 40);
    column->addWidget(top);
    ov::engine::WindowManager manager(&window);

    // From a queued call, as the application shows its window: the window's first frame then
    // comes before whatever the show itself queued.
    QMetaObject::invokeMethod(&window, [&] { manager.show(); }, Qt::QueuedConnection);
    ASSERT_TRUE(ov::test::waitUntil([&] { return inner->paints > 0; }));
    ov::test::spin(100);  // nothing to await: checks that no second frame follows

    EXPECT_EQ(top->paints, 1);
    EXPECT_EQ(inner->paints, 1);

    // A change after that still paints.
    inner->update();
    EXPECT_TRUE(ov::test::waitUntil([&] { return inner->paints == 2; }));
}

}  // namespace
