/*
 * Checks the layers a host puts over a page (toasts, the loading box and dialogs), then the
 * registry that holds controllers and the logic object that notifies listeners by id. The overlay
 * tests open layers through the public calls, send clicks and keys to the page, and look at what
 * the host still reports as open. A closed layer leaves the host's view at once, but its widget
 * may stay under root while it fades or awaits deletion. That is why some tests wait or flush
 * deferred deletions before counting widgets.
 */
#include <QPushButton>
#include <QSignalSpy>

#include <QCoro/QCoroTask>

#include "orvane/route/navigator_host.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/ov_logic.h"
#include "orvane/widgets/ov_loading.h"
#include "orvane/widgets/ov_toast.h"
#include "tests/support/fake_clock.h"
#include "tests/support/scoped_shared.h"
#include "tests/widgets/ui_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

class OverlayTest : public UiFixture {
protected:
    // A button over the whole page under the overlays.
    QPushButton *pageButton() {
        // Counts the clicks that get past the overlays: a layer that blocks leaves the count
        // alone, one that lets clicks through raises it.
        auto *button = new QPushButton("page", root);
        button->setGeometry(root->rect());
        button->show();
        button->lower();
        return button;
    }
    QWidget *toastBox() const { return host->toast() ? host->toast()->content() : nullptr; }
};

}  // namespace

TEST_F(OverlayTest, ToastsQueueAndShowOneAfterAnotherForTheirFullTime) {
    // Installed before the first toast, so its time is measured on the fake clock and moves only
    // when the test advances it.
    ScopedShared<Clock, FakeClock> clock;
    OverlaySettings::shared().toastShown = std::chrono::milliseconds(150);
    OVToast::show("one");
    OVToast::show("");  // nothing
    OVToast::show("two");
    OVToast::show("three");
    ASSERT_NE(toastBox(), nullptr);
    EXPECT_EQ(texts(toastBox()), QStringList{"one"});
    // One of the four calls is on screen and the empty one was dropped, which leaves two waiting.
    EXPECT_EQ(host->queuedToasts(), 2);

    // Each stays up its whole time on the clock; the next comes up as it goes.
    QStringList seen;
    // The cap of four ends the loop if toasts keep coming back; the comparison with the three
    // expected texts then fails.
    while (toastBox() && seen.size() < 4) {
        const QStringList shown = texts(toastBox());
        seen << shown.value(0);
        // 149 of the 150 ms must change nothing, and the last one brings up the next toast.
        clock->advance(std::chrono::milliseconds(149));
        EXPECT_EQ(texts(toastBox()), shown) << "up for its full time";
        clock->advance(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(seen, (QStringList{"one", "two", "three"}));
    EXPECT_TRUE(waitUntil([&] { return !toastBox(); }));
}

TEST_F(OverlayTest, ToastSitsAtTheBottomCentreBesideTheRailAndLetsClicksThrough) {
    QPushButton *button = pageButton();
    QSignalSpy clicks(button, &QPushButton::clicked);
    OVToast::show("Saved");
    QWidget *box = toastBox();
    ASSERT_NE(box, nullptr);
    const QRect r = box->geometry();
    // QRect::bottom() is top plus height minus 1, so this means flush with the lower edge.
    EXPECT_EQ(r.bottom(), root->height() - 1);
    // Centred between 90 and 531, which is 310 in whole numbers; the tolerance of 1 absorbs the
    // rounding.
    EXPECT_NEAR(r.center().x(), (90 + (551 - 20)) / 2, 1);
    clickAt(r.center());
    EXPECT_EQ(clicks.count(), 1);

    // Over the sign-in sheet the box keeps 20 on the left as well.
    ShellState::setSignInSheetProbe([] { return true; });
    OVToast::show("Over the sheet");
    // The first toast may still be up and the new one queued behind it, so the test waits for its
    // text before measuring. The centre is now (20 + 531) / 2 = 275.
    ASSERT_TRUE(waitUntil([&] { return texts(toastBox()) == QStringList{"Over the sheet"}; }));
    EXPECT_NEAR(toastBox()->geometry().center().x(), (20 + (551 - 20)) / 2, 1);
}

TEST_F(OverlayTest, LongToastWrapsInsideTheMargins) {
    OVToast::show(QString("word ").repeated(60).trimmed());
    QWidget *box = toastBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->geometry().left(), 90);
    // QRect::right() is one less than the outer edge, so 530 means the box ends at 531, 20 short
    // of 551.
    EXPECT_EQ(box->geometry().right(), 551 - 20 - 1);
    EXPECT_GT(box->height(), 3 * box->fontMetrics().height());
}

TEST_F(OverlayTest, LoadingBoxShowsTheDefaultTextBlocksClicksAndClosesOnEsc) {
    QPushButton *button = pageButton();
    QSignalSpy clicks(button, &QPushButton::clicked);
    OVLoading::show();
    ASSERT_NE(host->loading(), nullptr);
    EXPECT_EQ(texts(host->loading()), QStringList{"Loading..."});
    clickAt({20, 20});  // on the mask
    clickAt(host->loading()->content()->geometry().center());
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_NE(host->loading(), nullptr) << "a tap on the mask does not close it";

    pressKey(Qt::Key_Escape);
    EXPECT_EQ(host->loading(), nullptr);
    // The closed box has left the screen.
    ASSERT_TRUE(waitUntil([this] {
        for (auto *entry : root->findChildren<OverlayEntry *>("overlayLoading"))
            if (entry->isVisible()) return false;
        return true;
    }));
    clickAt({20, 20});
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(OverlayTest, LoadingBoxIsOneAtATimeAndDismissLeavesToastsAlone) {
    // An empty text falls back to the default one.
    OVLoading::show("");
    EXPECT_EQ(texts(host->loading()), QStringList{"Loading..."});
    OVLoading::show("Exiting, please wait");
    // A widget given to deleteLater() goes only when its deferred event is handled. Without this
    // flush the replaced box could still be counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(root->findChildren<OverlayEntry *>("overlayLoading").size(), 1);
    EXPECT_EQ(texts(host->loading()), QStringList{"Exiting, please wait"});

    OVToast::show("still here");
    OVLoading::dismiss();
    OVLoading::dismiss();  // nothing open: nothing happens
    EXPECT_EQ(host->loading(), nullptr);
    EXPECT_EQ(texts(toastBox()), QStringList{"still here"});
}

TEST_F(OverlayTest, StackingKeepsToastsOverTheLoadingBoxOverDialogs) {
    OVToast::show("toast");
    OVLoading::show();
    auto *card = new QLabel("card");
    // Opened last but expected lowest: the kind of layer decides the stacking, not the order of
    // opening.
    OverlayEntry *dialog = host->showDialog(card, {});
    // Qt keeps sibling widgets in stacking order, so a later place in the list means nearer the
    // top.
    const QObjectList order = root->children();
    auto at = [&](QObject *o) { return order.indexOf(o); };
    EXPECT_LT(at(dialog), at(host->loading()));
    EXPECT_LT(at(host->loading()), at(host->toast()));
}

TEST_F(OverlayTest, DialogsCloseByBarrierEscOrGoingBackWithTheirResult) {
    bool dismissed = false;
    DialogOptions options;
    options.onDismiss = [&] { dismissed = true; };
    auto *card = new QLabel("card");
    card->setFixedSize(100, 60);
    // A QPointer, because the host may delete the entry once it closes.
    QPointer<OverlayEntry> dialog = host->showDialog(card, options);
    EXPECT_LE((card->geometry().center() - root->rect().center()).manhattanLength(), 1);

    clickAt(card->geometry().center());  // the card keeps it open
    EXPECT_FALSE(dialog->isClosing());
    clickAt({5, 5});
    EXPECT_TRUE(dismissed);
    EXPECT_TRUE(host->dialogs().isEmpty());

    options.barrierDismissible = false;
    // The options are reused, so the earlier callback is cleared along with the barrier setting.
    options.onDismiss = {};
    dialog = host->showDialog(new QLabel("fixed"), options);
    clickAt({5, 5});
    pressKey(Qt::Key_Escape);
    EXPECT_EQ(host->dialogs().size(), 1) << "neither the barrier nor Esc closes it";

    // Taken while the dialog is still open, so the wait is in place before goBack ends it. Going
    // back works even though the barrier and Esc do not, and gives an invalid QVariant as the
    // result.
    auto result = OverlayEntry::closedResult(dialog);
    EXPECT_TRUE(NavigatorHost::goBack(dialog->content()));
    EXPECT_TRUE(host->dialogs().isEmpty());
    EXPECT_FALSE(QCoro::waitFor(std::move(result)).isValid());
}

TEST_F(OverlayTest, ADialogTakenDownWithItsWindowEndsItsWaitWithoutAResult) {
    QPointer<OverlayEntry> dialog = host->showDialog(new QLabel("card"), DialogOptions{});
    // Everything comes in as a parameter because a coroutine copies those into its frame, whereas
    // captures would stay in the lambda object. The two pointers refer to locals that must outlast
    // the task.
    auto waiting = [](QPointer<OverlayEntry> entry, QVariant *out, bool *finished) -> QCoro::Task<void> {
        *out = co_await OverlayEntry::closedResult(entry);
        *finished = true;
    };
    // Starts out valid, so an invalid value at the end shows that the wait really wrote its
    // answer.
    QVariant result = 1;
    bool done = false;
    auto task = waiting(dialog, &result, &done);
    delete dialog.data();  // as when the window it sits in goes
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(result.isValid());
}

TEST_F(OverlayTest, KeepSingleReplacesTheDialogUnderItsTagAndRunsItsDismissal) {
    int firstDismissed = 0;
    DialogOptions first;
    first.tag = "tag";
    first.keepSingle = true;
    first.onDismiss = [&] { ++firstDismissed; };
    host->showDialog(new QLabel("first"), first);
    // Keeps the tag and keepSingle, so showing it closes the first dialog and runs that one's
    // callback.
    DialogOptions second = first;
    second.onDismiss = {};
    host->showDialog(new QLabel("second"), second);
    EXPECT_EQ(firstDismissed, 1);
    ASSERT_EQ(host->dialogs().size(), 1);
    EXPECT_EQ(texts(host->dialog("tag")), QStringList{"second"});
    // True as long as a dialog has this tag. The same call right after finds none and returns
    // false.
    EXPECT_TRUE(host->dismissDialog("tag", 7));
    EXPECT_FALSE(host->dismissDialog("tag"));
    EXPECT_EQ(firstDismissed, 1);
}

TEST_F(OverlayTest, FadingLayersLetClicksThroughAndGoAway) {
    OverlaySettings::shared() = {.fade = std::chrono::milliseconds(40), .toastShown = std::chrono::milliseconds(40)};
    QPushButton *button = pageButton();
    QSignalSpy clicks(button, &QPushButton::clicked);
    OVToast::show("fading");
    OVLoading::show();
    ASSERT_TRUE(waitUntil([&] { return host->toast() == nullptr; }, 2000)) << "the toast fades out on its own";
    OVLoading::dismiss();
    clickAt({20, 20});  // the loading box is still fading out but no longer catches clicks
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_TRUE(waitUntil([&] {
        // Flushed on each poll, since findChildren goes on listing a closed layer until it is
        // actually deleted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return root->findChildren<OverlayEntry *>().isEmpty();
    }, 2000));
}

TEST(ControllerRegistry, OneControllerPerTypeOwnedOrReferred) {
    ControllerRegistry registry;
    struct Plain {
        int value = 0;
    };
    EXPECT_EQ(registry.find<Plain>(), nullptr);
    Plain *made = registry.findOrPut<Plain>([] { return std::make_unique<Plain>(Plain{3}); });
    EXPECT_EQ(made->value, 3);
    // The factory runs only when the type is missing, so the first object comes back and the one
    // holding 4 is never made.
    EXPECT_EQ(registry.findOrPut<Plain>([] { return std::make_unique<Plain>(Plain{4}); }), made);

    QPointer<OVLogic> owned = registry.put(std::make_unique<OVLogic>());
    // Lives on the stack and is passed by plain pointer, so the registry may refer to it but must
    // not delete it.
    OVLogic other;
    EXPECT_EQ(registry.putIfAbsent(&other), owned.data()) << "a registered controller is kept";
    EXPECT_TRUE(registry.remove<OVLogic>());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(owned.isNull()) << "an owned controller is deleted with its entry";
    // The slot is free now, so the pointer is accepted; removing it below drops only the entry.
    EXPECT_EQ(registry.putIfAbsent(&other), &other);
    EXPECT_TRUE(registry.remove<OVLogic>());
    EXPECT_FALSE(registry.remove<OVLogic>());
}

// A controller tied to the one it was built on goes when that one is removed or replaced; one
// registered in its place since then stays.
TEST(ControllerRegistry, ATiedControllerGoesWithTheOneItWasBuiltOn) {
    struct Manager {};
    struct List {
        int generation = 0;
    };
    // Reuses a manager that is already registered, puts in a new list and ties the two. The
    // generation number tells later which list survived.
    const auto tied = [](ControllerRegistry &registry, int generation) {
        registry.findOrPut<Manager>([] { return std::make_unique<Manager>(); });
        registry.put(std::make_unique<List>(List{generation}));
        registry.tie<List, Manager>();
    };
    ControllerRegistry registry;
    tied(registry, 1);
    EXPECT_TRUE(registry.remove<Manager>());
    EXPECT_EQ(registry.find<List>(), nullptr) << "removed with its manager";

    tied(registry, 2);
    // Replacing the manager counts as its removal for whatever was tied to it.
    registry.put(std::make_unique<Manager>());
    EXPECT_EQ(registry.find<List>(), nullptr) << "removed when its manager is replaced";

    tied(registry, 3);
    // The tie belonged to the list of generation 3, not to the type, so its replacement outlives
    // the manager.
    registry.put(std::make_unique<List>(List{4}));
    EXPECT_TRUE(registry.remove<Manager>());
    ASSERT_NE(registry.find<List>(), nullptr) << "a list put in later was never tied";
    EXPECT_EQ(registry.find<List>()->generation, 4);
}

TEST(OVLogic, UpdateReachesTheListenersOfTheNamedIds) {
    OVLogic logic;
    QStringList heard;
    QObject context;
    logic.listen(&context, "list", [&] { heard << "list"; });
    logic.listen(&context, "themeupdate", [&] { heard << "theme"; });
    // A listener under the empty id hears each update, whatever ids it names.
    logic.listen(&context, "", [&] { heard << "any"; });
    logic.update({"list"});
    EXPECT_EQ(heard, (QStringList{"list", "any"}));
    heard.clear();
    // Without ids the update reaches all listeners, in the order they were added.
    logic.update();
    EXPECT_EQ(heard, (QStringList{"list", "theme", "any"}));
    heard.clear();
    {
        QObject gone;
        logic.listen(&gone, "list", [&] { heard << "gone"; });
    }
    // Ids are compared as a whole: "RefreshList" does not reach the listener of "list", so only
    // the catch-all one is heard.
    logic.update({"RefreshList"});
    EXPECT_EQ(heard, QStringList{"any"});
}
