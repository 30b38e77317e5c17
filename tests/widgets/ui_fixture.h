#pragma once

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/configs/system_appearance.h"
#include "orvane/route/overlay_host.h"
#include "orvane/route/shell_state.h"
#include "tests/support/test_util.h"
#include "tests/widgets/toast_log.h"

namespace ov::test {

// A desktop appearance the test sets.
class FakeAppearance : public SystemAppearance {
public:
    bool dark = false;
    bool isDark() const override { return dark; }
    void setDark(bool value) {
        dark = value;
        emit changed();
    }
};

// A shown 551 by 600 window with the overlay layer, short overlay timings, a fake desktop
// appearance (light), the theme mode system and a log of every toast shown.
class UiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = OverlaySettings::shared();
        OverlaySettings::shared() = {.fade = std::chrono::milliseconds::zero(),
                                     .toastShown = std::chrono::milliseconds(60)};
        auto fake = std::make_unique<FakeAppearance>();
        appearance = fake.get();
        OVThemeManager::shared().setAppearance(std::move(fake));
        OVThemeManager::shared().changeTheme(ThemeMode::system);
        ShellState::setSignInSheetProbe({});
        ShellState::setCurrentRouteProbe({});
        root = new QWidget;
        root->setObjectName("root");
        root->resize(551, 600);
        root->show();
        root->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
        host = OverlayHost::install(root);
    }

    void TearDown() override {
        delete root;
        OverlaySettings::shared() = saved_;
        ShellState::setSignInSheetProbe({});
        ShellState::setCurrentRouteProbe({});
    }

    // A click at `pos` of the root as the window system delivers it (hit testing included).
    void clickAt(QPoint pos) { QTest::mouseClick(root->windowHandle(), Qt::LeftButton, {}, pos); }
    void pressKey(Qt::Key key) { QTest::keyClick(root->windowHandle(), key); }

    // The texts of the overlay labels inside `w`.
    static QStringList texts(const QWidget *w) {
        QStringList found;
        if (!w) return found;
        for (auto *label : w->findChildren<QLabel *>()) found << label->text();
        return found;
    }

    QWidget *root = nullptr;
    OverlayHost *host = nullptr;
    FakeAppearance *appearance = nullptr;
    ToastLog shownToasts;

private:
    OverlaySettings saved_;
};

}  // namespace ov::test
