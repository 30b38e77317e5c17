/*
 * Walks the TV screens with key events and saves a PNG of each state it reaches, once per
 * appearance. The fixture feeds the catalogue fixed nodes, so the pictures don't depend on a
 * server, and shoot() waits for the screen to settle before it grabs it. The assertions check that
 * a state was reached and that the picture has the right size; no picture is compared with
 * another. Key sequences start from wherever the previous step left the focus, so steps can't be
 * reordered on their own.
 */
#include <QDir>

#include "orvane/TV/dialogs/single_button_alert_dialog.h"
#include "orvane/TV/dialogs/tv_common_dialog.h"
#include "orvane/ovsingbox/ov_sing_box.h"
#include "orvane/utils/prefs.h"
#include "tests/tv/tv_fixture.h"

namespace ov::test {
namespace {

// The ip is the country code plus the city, which keeps cities of one country apart: "hk" with
// "Kowloon" gives "hkKowloon", while a node without a city is just "jp".
NodePtr galleryNode(const QString &country, const QString &name, const QString &city = {}) {
    auto n = std::make_shared<NodeModel>();
    n->country = country;
    n->countryName = name;
    n->city = city;
    n->ip = country + city;
    n->countryImg = TVSearchLogic::countryImg(country);
    return n;
}

// Neither the store nor the fetch yields a node, so after onInit() the catalogue holds just what
// fill() puts in.
struct NoNodes : NodeListRequests {
    QCoro::Task<std::optional<QList<NodeModel>>> storedNodes() override { co_return std::nullopt; }
    QCoro::Task<QList<NodeModel>> fetchNodes() override { co_return QList<NodeModel>(); }
};

// Every TV screen at 1280 by 720, in the light and the dark desktop appearance (the TV design
// has fixed colours, so both look alike), panels and dialogs also in simplified Chinese and in
// the longest languages (Russian, German, French).
class TvGallery : public TvFixture, public ::testing::WithParamInterface<bool> {
protected:
    // The base fixture comes first because it provides appearance_. The dark flag is set before
    // the theme goes to system mode, so that the theme is worked out from this run's appearance.
    void SetUp() override {
        TvFixture::SetUp();
        appearance_->dark = GetParam();
        OVThemeManager::shared().changeTheme(ThemeMode::system);
        OVSingBox::shared().setIsCNTimeZone(false);
        QCoro::waitFor(SpUtil::remove(prefs::tvBestNodeList.key()));
        QDir().mkpath(QStringLiteral(OV_GALLERY_DIR));
    }

    // Registers a new catalogue on each call and points `catalogue` at it; the registry owns the
    // object. With false it stays empty, which gives the loading picture.
    void fill(bool withNodes) {
        catalogue = ControllerRegistry::shared().put(std::make_unique<TVSearchLogic>(std::make_shared<NoNodes>()));
        QCoro::waitFor(catalogue->onInit());
        if (!withNodes) return;
        // Three of these names begin with B and none with Q, which the Search pictures rely on.
        const QList<QPair<QString, QString>> countries{
            {"jp", "Japan"},   {"us", "United States"}, {"de", "Germany"}, {"gb", "United Kingdom"},
            {"sg", "Singapore"}, {"br", "Brazil"},      {"be", "Belgium"}, {"bg", "Bulgaria"},
            {"fr", "France"},  {"ca", "Canada"},        {"au", "Australia"}, {"kr", "South Korea"}};
        NodeList best;
        for (const auto &[code, name] : countries) best << galleryNode(code, name);
        hk = galleryNode("hk", "Hong Kong", "Hong Kong");
        hk->subNodes = NodeList{galleryNode("hk", "Hong Kong", "Kowloon"), galleryNode("hk", "Hong Kong", "Central")};
        // The list and `hk` share one node, so the picker later opens the very country shown on
        // the screens.
        best << hk;
        *catalogue->allBestNodes = best;
        custom = galleryNode("nl", "Netherlands", "Amsterdam");
        // A custom group of one node lists itself. That is a cycle of shared pointers, which
        // TearDown has to break.
        custom->subNodes = NodeList{custom};
        catalogue->customGroups << custom;
        TVHomeLogic::obtain()->setHomeNodes(catalogue->allBestNodes);
        TVHomeLogic::obtain()->updateUI();
        catalogue->sortNodes();
    }

    // `language` names the picture's language when it is not English.
    void shoot(const QString &name, const QString &language = {}) {
        ASSERT_TRUE(test::waitSettled());
        const QImage image = picture();
        // On a screen with pixel ratio 2 the picture has to be 2560 by 1440.
        ASSERT_EQ(image.size(), QSize(1280, 720) * image.devicePixelRatio());
        const QString file = QStringLiteral(OV_GALLERY_DIR "/tv_%1_%2%3.png")
                                 .arg(name, GetParam() ? QStringLiteral("dark") : QStringLiteral("light"),
                                      language.isEmpty() ? QString() : QLatin1Char('_') + language);
        ASSERT_TRUE(image.save(file)) << file.toStdString();
    }

    // The strings are loaded before the event is fired, because listeners take their new titles
    // from the loaded language.
    void language(const char *tag) {
        S::load(OVLanguageUtils::transTagToLocale(QString::fromLatin1(tag)));
        EventBus::shared().fire(EventKeys::klocalLanguageStoreKey);
        ASSERT_TRUE(test::waitSettled());
    }

    void TearDown() override {
        // `custom` stays null until fill(true) has run, hence the check.
        if (custom) custom->subNodes = NodeList{};  // the group holds itself: let it go
        TvFixture::TearDown();
    }

    TVSearchLogic *catalogue = nullptr;
    NodePtr hk;  // a country with two cities
    NodePtr custom;
};

TEST_P(TvGallery, Home) {
    // The loading picture needs the empty catalogue in place before the page is shown.
    fill(false);
    showTv();
    shoot(QStringLiteral("home_loading"));
    fill(true);
    tvKey(Qt::Key_Down);
    tvKey(Qt::Key_Down);
    shoot(QStringLiteral("home_off"));
    // The connected look is set by hand: Japan, the first node, becomes current, and the phase and
    // the switch are written straight into the state. No connection is made.
    ControllerRegistry::shared().find<VPNManager>()->setCurNode(*catalogue->allBestNodes->at(0));
    HomePageLogic *home = TvHomeBinding::obtain();
    home->state().setPhase(ConnectPhase::connected);
    home->state().setSwitchState(true);
    home->update();
    ControllerRegistry::shared().find<TVHomeLogic>()->animCurrentNode();
    tvKey(Qt::Key_Up);
    shoot(QStringLiteral("home_on"));
}

TEST_P(TvGallery, Search) {
    fill(true);
    showTv();
    tvKey(Qt::Key_Right);
    tvKey(Qt::Key_Down);
    shoot(QStringLiteral("search_all"));
    catalogue->selectLetter(QStringLiteral("B"));
    shoot(QStringLiteral("search_B"));
    // The custom group is listed ahead of the matches for a letter, so it has to go before "Q" can
    // give an empty result.
    catalogue->customGroups.clear();
    catalogue->selectLetter(QStringLiteral("Q"));
    shoot(QStringLiteral("search_none"));
}

TEST_P(TvGallery, OptionsPanelsPickerAndDialogs) {
    // The account is filled in before the tab opens, so that the account panel has an id and an
    // email to show.
    OVUser::shared().setToken(QStringLiteral("t"));
    OVUserInfo info;
    info.userName = QStringLiteral("80000001");
    info.email = QStringLiteral("demo@corvantis.com");
    OVUser::shared().setUserInfo(info);
    fill(true);
    showTv();
    const QList<QPair<const char *, QString>> languages{
        {"en", {}}, {"zh-CN", "zh"}, {"ru", "ru"}, {"de", "de"}, {"fr", "fr"}};
    for (const auto &[tag, suffix] : languages) {
        language(tag);
        // Two Lefts and two Rights end on the third tab from the first tab as well as from the
        // third, where later rounds begin. This counts on Left staying put at the first tab. Down
        // then enters the menu.
        trace({Qt::Key_Left, Qt::Key_Left, Qt::Key_Right, Qt::Key_Right, Qt::Key_Down});
        const QStringList panels{"account", "settings", "help", "privacy", "terms"};
        for (int i = 0; i < panels.size(); ++i) {
            if (i > 0) tvKey(Qt::Key_Down);
            // Settings is taken with a row focused: Right enters the panel, Down goes to the
            // second row. Left must return to the menu, or the next Down would move among the
            // rows.
            if (i == 1) {
                tvKey(Qt::Key_Right);
                tvKey(Qt::Key_Down);
                shoot(QStringLiteral("options_") + panels[i], suffix);
                tvKey(Qt::Key_Left);
                continue;
            }
            shoot(QStringLiteral("options_") + panels[i], suffix);
        }
        // From the fifth entry four Ups reach the first one, and the fifth leaves the menu for the
        // tab bar, where the next round starts.
        tvKey(Qt::Key_Up);
        tvKey(Qt::Key_Up);
        tvKey(Qt::Key_Up);
        tvKey(Qt::Key_Up);
        tvKey(Qt::Key_Up);
        const S &s = S::current();
        // Both buttons merely close the dialog, so Return can't sign the account out halfway
        // through the languages.
        TvCommonDialog::show(s.account_settting_page_signout() + "?", s.account_settting_page_logout_the_account(),
                             [] { TvCommonDialog::dismiss(); }, [] { TvCommonDialog::dismiss(); });
        shoot(QStringLiteral("dialog_confirm"), suffix);
        tvKey(Qt::Key_Return);
        SingleButtonAlertDialog::show(s.backcn_enable_alert_content(), s.win_other_VPN_detected_confirm(),
                                      s.backcn_enable_alert_title());
        shoot(QStringLiteral("dialog_notice"), suffix);
        tvKey(Qt::Key_Return);
        ASSERT_TRUE(test::waitSettled());
        TvSelNodeLogic::open(hk);
        // Focus on the first row shows that the picker is open and has taken over the keys.
        ASSERT_TRUE(waitUntil([] { return focused() == "selnode-0"; }));
        shoot(QStringLiteral("picker"), suffix);
        tvKey(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return root()->currentRoute() == Routes::tvMainPage; }));
    }
    // The loaded language is shared by the whole process, so later tests would otherwise see
    // French.
    language("en");
}

INSTANTIATE_TEST_SUITE_P(Appearance, TvGallery, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace ov::test
