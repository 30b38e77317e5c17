// Renders the Mode And Locations page offscreen in the light and dark themes and in Chinese,
// into PNGs under <build>/gallery/node_list for review.
#include <QDir>
#include <QPainter>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/pages/node_list/global_switch_confirm.h"
#include "orvane/route/overlay_host.h"
#include "orvane/utils/detached.h"
#include "page_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

// The value indexes the suffix array in save(), so both must keep the same order: Chinese is 2 and
// gives "zh".
enum class Look { Light, Dark, Chinese };

// Fills the strip left of the page with a theme colour read at each paint.
class RailStub : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(rect(), OVThemeManager::shared().tokens().color_bg_7());
    }
};

class NodeListGallery : public NodeListPageTest, public ::testing::WithParamInterface<Look> {
protected:
    // Theme and language are set before the base SetUp, so whatever is built afterwards, the page
    // included, starts in the look under test. The root is 551 wide: 70 for the rail and 481 for
    // the page.
    void SetUp() override {
        OVThemeManager::shared().changeTheme(GetParam() == Look::Dark ? ThemeMode::dark : ThemeMode::light);
        if (GetParam() == Look::Chinese) S::load(Locale{"zh", std::nullopt, "CN"});
        NodeListPageTest::SetUp();
        root = new QWidget;
        root->resize(551, 600);
        auto *rail = new RailStub(root);
        rail->setGeometry(0, 0, 70, 600);
        root->show();
        OverlayHost::install(root);
        load(galleryNodes());
    }
    // Deleting the root deletes the page with it, so the pointer is cleared first and cannot
    // dangle. Theme and language are shared by the whole process and go back to system and English
    // for later tests.
    void TearDown() override {
        page = nullptr;  // a child of root
        delete root;
        NodeListPageTest::TearDown();
        S::load(Locale{"en", std::nullopt, std::nullopt});
        OVThemeManager::shared().changeTheme(ThemeMode::system);
    }

    static QList<NodeModel> galleryNodes() {
        QList<NodeModel> nodes = pageNodes();
        nodes << node("亚洲", "JP", "日本", "东京 02", "1.2.3.6_trojan_443")
              << node("亚洲", "SG", "新加坡", "新加坡 01", "1.2.5.1_vless_443")
              << node("亚洲", "KR", "韩国", "首尔 01", "1.2.6.1_vless_443")
              << node("欧洲", "FR", "法国", "巴黎 01", "5.6.8.1_vless_443")
              << node("北美", "CA", "加拿大", "多伦多 01", "9.9.8.1_ss_8388");
        // Two short codes give each node two function icons once the list is grouped.
        for (NodeModel &n : nodes) n.functionType = QStringLiteral("1,4");
        return nodes;
    }

    // Tests that need open rows or favourites set them in the live state first, as the page is
    // built here. A failed ASSERT leaves only this function, so the test body still goes on to
    // save().
    void show() {
        page = new NodeListPage(root);
        page->setGeometry(70, 0, 481, 600);
        page->show();
        ASSERT_TRUE(waitSettled());
    }
    void save(const QString &name) {
        ASSERT_TRUE(waitSettled());
        const QString dir = QStringLiteral(OV_GALLERY_DIR "/node_list");
        QDir().mkpath(dir);
        const char *look[] = {"light", "dark", "zh"};
        const QString file = QStringLiteral("%1/%2_%3.png").arg(dir, name, look[int(GetParam())]);
        ASSERT_TRUE(root->grab().save(file)) << file.toStdString();
    }

    QWidget *root = nullptr;
};

TEST_P(NodeListGallery, Collapsed) {
    show();
    save("collapsed");
}

TEST_P(NodeListGallery, AreaExpanded) {
    live->state().areaExpanded[QString::fromUtf8("亚洲")] = true;
    show();
    save("area_expanded");
}

TEST_P(NodeListGallery, CountryExpandedWithLatency) {
    live->state().areaExpanded[QString::fromUtf8("亚洲")] = true;
    live->state().countryExpanded["JP"] = true;
    manager.setIsConnected(true);
    choose(*live->allNodes().at(0));
    const QStringList icons = {live->goodSignalImg(), live->delayImg(1500), live->delayImg(std::nullopt)};
    for (int i = 0; i < live->allNodes().size(); ++i) live->allNodes().at(i)->delayImg = icons.at(i % 3);
    live->state().countryList().at(0)->isTesting = true;  // one country's test running
    show();
    page->listView()->verticalScrollBar()->setValue(100);
    save("country_expanded");
}

TEST_P(NodeListGallery, FavouritesEmptyAndFilled) {
    requests->favouriteAnswers = {QList<NodeModel>{}};
    QCoro::waitFor(live->getcolNodes());
    live->state().favoritesExpanded = true;
    show();
    save("favourites_empty");
    // The expansion and the favourites are held outside the page, so the next show() finds the
    // section still open and now filled.
    delete page;

    requests->favouriteAnswers = {QList<NodeModel>{pageNodes().at(3), pageNodes().at(0), pageNodes().at(6)}};
    QCoro::waitFor(live->getcolNodes(true));
    manager.setIsConnected(true);
    show();
    save("favourites_filled");
}

TEST_P(NodeListGallery, GlobalProxyNotice) {
    show();
    // Detached, because the test only looks at the dialog and never answers it.
    startDetached(GlobalSwitchConfirm::ask(), "gallery");
    // Faded in: a layer drops its fade effect once fully shown.
    ASSERT_TRUE(waitUntil([] {
        const QList<OverlayEntry *> dialogs = OverlayHost::current()->dialogs();
        return !dialogs.isEmpty() && dialogs.last()->isVisible() && !dialogs.last()->graphicsEffect();
    }));
    save("global_notice");
}

// Each test runs once per look. The five tests save six pictures between them, so a full run
// writes 18 files.
INSTANTIATE_TEST_SUITE_P(Looks, NodeListGallery, ::testing::Values(Look::Light, Look::Dark, Look::Chinese));

}  // namespace
