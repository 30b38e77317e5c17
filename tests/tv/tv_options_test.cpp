/*
 * Tests the Options tab as a user of the remote control meets it: keys move through menu, panels,
 * rows and dialogs, and the checks compare focus, widgets, stored preferences and engine settings.
 * A controller server inside the test process stands behind the engine and logs what it is asked,
 * which shows when a setting reaches the core. Engine settings and the loaded language are shared
 * state, so the fixture restores the first, and tests that change the second load English again.
 * The login check at the end needs no window.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <QStackedWidget>
#include <QTcpServer>

#include "orvane/TV/dialogs/single_button_alert_dialog.h"
#include "orvane/TV/dialogs/tv_common_dialog.h"
#include "orvane/TV/main/tv_tab.h"
#include "orvane/TV/options/account_page.h"
#include "orvane/TV/options/option_controller.h"
#include "orvane/TV/widgets/tv_style.h"
#include "orvane/TV/options/info_pages.h"
#include "orvane/TV/options/option_page.h"
#include "orvane/TV/options/settings_page.h"
#include "orvane/utils/prefs.h"
#include "orvane/ovsingbox/ov_sing_box.h"
#include "standins/core/controller_server.h"
#include "tests/support/core_config_fixture.h"
#include "tests/tv/tv_fixture.h"

namespace ov::test {
namespace {

// The Options tab with the core stand-in's controller behind the engine.
class TvOptions : public TvFixture {
protected:
    void SetUp() override {
        TvFixture::SetUp();
        // Listening gives this server a free port, which the core configuration below needs.
        ASSERT_TRUE(nodeServer.listen(QHostAddress::LocalHost));
        QString error;
        auto config = standins::CoreConfig::parse(
            toJson(coreConfig(freeLocalPort(), nodeServer.serverPort(), QStringLiteral("s3cret"))), &error);
        ASSERT_TRUE(config) << error.toStdString();
        core = std::make_unique<standins::ControllerServer>(*config);
        ASSERT_TRUE(core->listen(&error)) << error.toStdString();
        // Logs each request as method, path and the "name" field of its JSON body, such as "PUT
        // /proxies/detour direct". A body without a name leaves the first two words.
        QObject::connect(core.get(), &standins::ControllerServer::requestArrived,
                         [this](const QByteArray &method, const QString &path, const QByteArray &body) {
                             QString line = QString::fromLatin1(method) + ' ' + path;
                             const QString name = QJsonDocument::fromJson(body).object().value("name").toString();
                             if (!name.isEmpty()) line += ' ' + name;
                             requests << line;
                         });
        // Copied before a test changes a field; TearDown writes it back to the shared engine.
        saved = OVSingBox::shared().settings();
        // The address has the port the server really got, and the secret has to equal the one in
        // the configuration above.
        OVSingBox::shared().setDioUrl(QStringLiteral("http://127.0.0.1:%1").arg(core->port()), QStringLiteral("s3cret"));
        // flip() waits for the row's value to change, so a short delay keeps the tests quick.
        TvSettings::shared().flipDelay = std::chrono::milliseconds(10);
    }
    void TearDown() override {
        TvFixture::TearDown();
        OVSingBox::shared().settings() = saved;
    }

    // Options tab, focus on the menu entry `entry`.
    void openMenu(int entry) {
        showTv();
        trace({Qt::Key_Right, Qt::Key_Right, Qt::Key_Down});
        for (int i = 0; i < entry; ++i) tvKey(Qt::Key_Down);
        ASSERT_EQ(focused(), QStringLiteral("option-left-%1").arg(entry));
    }
    // Selects settings row `row` and waits for its flip.
    void flip(int row) {
        const bool before = SettingsController::obtain()->state.rows[row].value;
        tvKey(Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return SettingsController::obtain()->state.rows[row].value != before; }));
    }
    // Used for the two-button dialog, whose buttons are checked by object name.
    QWidget *focusedWidget() const { return QApplication::focusWidget(); }

    QTcpServer nodeServer;
    std::unique_ptr<standins::ControllerServer> core;
    // In order of arrival, so a test can also tell which request came first.
    QStringList requests;
    EngineSettings saved;
};

// Every menu entry and every tab title fits its box in all nine languages, neither cut nor
// spilling over (the longest are the Russian, German and French ones).
TEST_F(TvOptions, MenuEntriesAndTabTitlesFitInEveryLanguage) {
    openMenu(0);
    for (const char *tag : {"en", "de", "es", "fr", "ja", "ko", "ru", "zh-CN", "zh-Hant-HK"}) {
        SCOPED_TRACE(tag);
        S::load(OVLanguageUtils::transTagToLocale(QString::fromLatin1(tag)));
        EventBus::shared().fire(EventKeys::klocalLanguageStoreKey);
        ASSERT_TRUE(waitSettled());  // retitled and laid out
        for (int i = 0; i < OptionController::kEntries; ++i) {
            auto *entry = find<TvOptionMenuButton>(QStringLiteral("option-left-%1").arg(i));
            ASSERT_NE(entry, nullptr);
            // An empty title would fit any box and pass the checks below without proving anything.
            ASSERT_FALSE(entry->title().isEmpty());
            const QRectF box = entry->titleRect();
            // Measured inside the entry's own box and with its own flags, so a title that may wrap
            // is judged by the height of its lines. The half pixel below allows for fractional
            // font metrics.
            const QRectF needed = QFontMetricsF(entry->titleFont()).boundingRect(box, entry->titleFlags(), entry->title());
            EXPECT_LE(needed.width(), box.width() + 0.5) << entry->title().toStdString();
            EXPECT_LE(needed.height(), box.height() + 0.5) << entry->title().toStdString();
        }
        for (int i = 0; i < TVMainLogic::kTabCount; ++i) {
            auto *tab = find<TvTab>(QStringLiteral("tab-%1").arg(i));
            ASSERT_NE(tab, nullptr);
            const double text = QFontMetricsF(TvStyle::font(22, QFont::DemiBold)).horizontalAdvance(tab->title());
            // The title needs 16 pixels free on either side: a tab 120 wide has room for 88 pixels
            // of text.
            EXPECT_LE(text + 2 * 16, tab->width()) << tab->title().toStdString() << " inside its pill";
        }
    }
    // Later tests compare with English text, so the language goes back before this one ends.
    S::load(OVLanguageUtils::transTagToLocale(QStringLiteral("en")));
    EventBus::shared().fire(EventKeys::klocalLanguageStoreKey);
    ASSERT_TRUE(waitSettled());
}

TEST_F(TvOptions, ThePanelFollowsTheMenuAndRowsKeepTheFocusAtTheirEnds) {
    openMenu(0);
    auto *panels = window->findChild<OptionPage *>()->panels();
    EXPECT_EQ(panels->currentIndex(), 0);
    tvKey(Qt::Key_Down);
    EXPECT_EQ(panels->currentIndex(), 1);
    // trace() gives the focus after each key. Up on the first row and the fifth Down on the last
    // row stay put, and Left returns to entry 1, the one whose panel is open, not to the top of
    // the menu.
    EXPECT_EQ(trace({Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down,
                     Qt::Key_Left}),
              (QStringList{"settings-0", "settings-0", "settings-1", "settings-2", "settings-3", "settings-4",
                           "settings-4", "option-left-1"}));
    // An information panel has nothing to focus: Right stays on the menu.
    EXPECT_EQ(trace({Qt::Key_Down, Qt::Key_Right}), (QStringList{"option-left-2", "option-left-2"}));
    EXPECT_EQ(panels->currentIndex(), 2);
    EXPECT_EQ(window->findChild<TvInfoPanel *>("tv-help-panel")->hint(), S::current().option_get_help_hint());
}

TEST_F(TvOptions, ChinaModeOnWhileIpv6IsOnTurnsIpv6OffAndTheNoticeGivesTheFocusBack) {
    // The notice belongs to this combination: IPv6 already on, China mode still off and about to
    // be turned on.
    OVSingBox::shared().settings().ipv6Enable = true;
    OVSingBox::shared().settings().backCNModeEnable = false;
    openMenu(1);
    trace({Qt::Key_Right, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down});
    ASSERT_EQ(focused(), "settings-3");
    flip(SettingsController::chinaMode);
    // The alert takes the focus some time after the value has flipped, so it is waited for.
    ASSERT_TRUE(waitUntil([] { return focused() == "alert-ok"; }));
    EXPECT_EQ(textOf("tv-dialog-content"), S::current().backcn_enable_alert_content());
    EXPECT_EQ(textOf("tv-dialog-title"), S::current().backcn_enable_alert_title());
    // IPv6 has to be off in the controller's state, on the visible switch and in the stored
    // preference alike.
    EXPECT_FALSE(SettingsController::obtain()->state.rows[SettingsController::ipv6].value);
    EXPECT_FALSE(window->findChild<TvSettingsRow *>("settings-2")->switchOn());
    // The fallback is true, so a preference that was never written fails here too.
    EXPECT_FALSE(prefs::ipv6.valueOr(true));
    EXPECT_TRUE(prefs::backCNMode.value());
    tvKey(Qt::Key_Return);
    // The focus returns to the row that raised the notice, not to the menu.
    ASSERT_TRUE(waitUntil([] { return focused() == "settings-3"; }));
    EXPECT_FALSE(find<SingleButtonAlertDialog>(SingleButtonAlertDialog::kTag));
}

TEST_F(TvOptions, TurningARowOffShowsNoNotice) {
    // IPv6 starts on, so the flip below turns it off.
    OVSingBox::shared().settings().ipv6Enable = true;
    openMenu(1);
    trace({Qt::Key_Right, Qt::Key_Down, Qt::Key_Down});
    flip(SettingsController::ipv6);
    ASSERT_TRUE(test::waitSettled());  // an alert would come with the flip
    EXPECT_EQ(focused(), "settings-2");
    EXPECT_FALSE(find<SingleButtonAlertDialog>(SingleButtonAlertDialog::kTag));
}

TEST_F(TvOptions, DedicatedLineSwitchesTheDetourOnlyWhileConnectedAndKeepsItForLaterChecks) {
    OVSingBox::shared().settings().tvDetourEnable = false;
    // Cleared so that the last check can tell whether anything here wrote the desktop's choice.
    QCoro::waitFor(prefs::detour.reset());
    openMenu(1);
    trace({Qt::Key_Right, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down});
    ASSERT_EQ(focused(), "settings-4");
    // This flip turns the row from off to on.
    flip(SettingsController::dedicatedLine);  // disconnected: stored only
    ASSERT_TRUE(test::waitSettled());
    EXPECT_TRUE(requests.isEmpty());  // and the core sees the later two first, below
    EXPECT_TRUE(prefs::tvDetour.value());
    // From here on flips reach the core: the first goes from on to off and asks for "direct", the
    // second goes back on and asks for "iplc".
    QCoro::waitFor(prefs::connected.set(true));
    flip(SettingsController::dedicatedLine);
    flip(SettingsController::dedicatedLine);
    ASSERT_TRUE(waitUntil([&] { return requests.size() == 2; }));
    // Comparing the whole list also covers the flip made while disconnected. Had it sent its
    // request late, an extra "iplc" would stand at the front.
    EXPECT_EQ(requests, (QStringList{"PUT /proxies/detour direct", "PUT /proxies/detour iplc"}));
    // The detour check after the next connect uses the engine's value; the desktop's stored
    // choice is left alone.
    EXPECT_EQ(OVSingBox::shared().settings().detourSetting, "iplc");
    EXPECT_FALSE(prefs::detour.isStored());
}

TEST_F(TvOptions, ALanguageChangeRetitlesMenuAndRowsButKeepsTheValues) {
    openMenu(1);
    // Remembered before the change, since the rows are retitled and must not fall back to a
    // default value.
    const bool cut = SettingsController::obtain()->state.rows[SettingsController::cutConnections].value;
    S::load(OVLanguageUtils::transTagToLocale(QStringLiteral("zh-CN")));
    EventBus::shared().fire(EventKeys::klocalLanguageStoreKey);
    const QString title = S::current().use_local_dns();
    // One row with its new title shows that the event has been handled; the rest is then compared
    // at once.
    ASSERT_TRUE(waitUntil([&] { return window->findChild<TvSettingsRow *>("settings-0")->title() == title; }));
    EXPECT_EQ(window->findChild<TvOptionMenuButton *>("option-left-1")->title(), S::current().app_setting_title());
    EXPECT_EQ(window->findChild<TvSettingsRow *>("settings-3")->subtitle(),
              S::current().back_cn_mode_help() + " " + S::current().mine_vpn_setting_system_extension_help());
    EXPECT_EQ(SettingsController::obtain()->state.rows[SettingsController::cutConnections].value, cut);
    // No event is needed this time, as nothing on this screen is read again.
    S::load(OVLanguageUtils::transTagToLocale(QStringLiteral("en")));
}

TEST_F(TvOptions, TheTwoButtonDialogOpensOnCancelAndGivesTheFocusBackToItsOpener) {
    OVUser::shared().setToken(QStringLiteral("t"));
    OVUserInfo info;
    // The email is left empty on purpose: the panel then has to hide its email label.
    info.userName = QStringLiteral("80000001");
    OVUser::shared().setUserInfo(info);
    openMenu(0);
    EXPECT_EQ(textOf("account-id"), S::current().mineId("80000001"));
    EXPECT_FALSE(find<QLabel>("account-email")->isVisible());
    EXPECT_EQ(trace({Qt::Key_Right}), QStringList{"account-btn-0"});
    tvKey(Qt::Key_Return);
    // There may be no focused widget for a moment while the dialog opens, hence the null check.
    // Cancel has the focus first, so a hasty Return deletes nothing.
    ASSERT_TRUE(waitUntil([&] { return focusedWidget() && focusedWidget()->objectName() == "tv-common-dialog-cancel"; }));
    EXPECT_EQ(textOf("tv-dialog-title"), S::current().account_settting_page_delete_account() + "?");
    QStringList names;
    // Right and Left stop at the two ends and Up and Down do nothing, so the focus can't get out
    // of the dialog. The loop ends on Cancel, which the Return further down relies on.
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Left, Qt::Key_Left, Qt::Key_Up, Qt::Key_Down}) {
        tvKey(key);
        names << focusedWidget()->objectName();
    }
    EXPECT_EQ(names, (QStringList{"tv-common-dialog-confirm", "tv-common-dialog-confirm", "tv-common-dialog-cancel",
                                  "tv-common-dialog-cancel", "tv-common-dialog-cancel", "tv-common-dialog-cancel"}));
    // Escape may be taken or ignored, but the dialog has to be still there afterwards.
    EXPECT_FALSE(tvKey(Qt::Key_Escape) && !find<TvCommonDialog>(TvCommonDialog::kTag));
    ASSERT_TRUE(find<TvCommonDialog>(TvCommonDialog::kTag));
    tvKey(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return focused() == "account-btn-0"; }));
    // The focus can be back before the dialog object is gone. A timeout here is reported by the
    // next check.
    waitUntil([this] { return !find<TvCommonDialog>(TvCommonDialog::kTag); });
    EXPECT_FALSE(find<TvCommonDialog>(TvCommonDialog::kTag));
}

TEST(TvAccountLogin, AcceptsAnEmailOrANumberOnly) {
    AccountLoginController login;
    // Empty input passes, as do whole and decimal numbers, and an email may have a quoted part
    // with a space in it.
    for (const char *ok : {"", "12345", "1.5", "user@example.com", "\"a b\"@example.org"}) {
        login.account = QString::fromLatin1(ok);
        EXPECT_TRUE(login.checkUserName()) << ok;
    }
    // Rejected are plain words, an email with no domain or with a domain lacking a dot, and digits
    // followed by letters.
    for (const char *bad : {"abc", "user@", "user@example", "12ab"}) {
        login.account = QString::fromLatin1(bad);
        EXPECT_FALSE(login.checkUserName()) << bad;
    }
}

}  // namespace
}  // namespace ov::test
