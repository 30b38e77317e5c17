/*
 * Builds the community page and draws it from the state its controller holds. The page makes and
 * registers the controller, puts the content in a theme builder and starts the loading from the
 * event loop. When the controller announces a list update, the content throws its body away and
 * builds a new one: the empty view, or the banner and the channel rows. Taps on rows go back to
 * the controller. The controller has to exist before the theme builder, whose callback
 * dereferences it.
 */
#include "orvane/pages/community/community_page.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/pages/community/community_page_logic.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/design_units.h"
#include "orvane/widgets/asset_image.h"
#include "orvane/widgets/elided_label.h"
#include "orvane/widgets/network_image.h"
#include "orvane/widgets/ov_assets.h"
#include "orvane/widgets/ov_img_utils.h"
#include "orvane/widgets/ov_theme_builder.h"
#include "orvane/widgets/page_parts.h"
#include "orvane/route/page_registry.h"

namespace ov {

namespace {

// Constructed during static initialisation; the page itself is made only when the callback runs.
const PageRegistration communityRegistration(QStringLiteral("/community"), [] { return new CommunityPage; });

constexpr int kIconSide = 36;

// The banner at the width of the list, its height from its proportions.
class CommunityBanner : public AssetImage {
public:
    explicit CommunityBanner(QWidget *parent)
        : AssetImage(CommunityPageLogic::bannerAsset(), QSizeF(du(449), du(150)), std::nullopt, parent) {
        setObjectName(QStringLiteral("communityBanner"));
        // The layout asks for a height that follows from the width, which heightForWidth()
        // answers.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // Multiplies before dividing, as 150 / 449 alone is 0 in whole numbers. A width of 600 gives
    // 90000 / 449 = 200.
    int heightForWidth(int width) const override { return width * 150 / 449; }
    QSize sizeHint() const override { return QSize(du(449), du(150)); }

protected:
    // Renders the asset at the widget's present size and pixel ratio instead of the size given to
    // the constructor, so the banner follows the width of the list. The clip has to be set before
    // the image is drawn to round its corners.
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(rect()), du(16), du(16));
        painter.setClipPath(rounded);
        painter.drawImage(QPointF(0, 0), OVAssets::render(assetPath(), QSizeF(size()), devicePixelRatioF()));
    }
};

// Takes the picture from the assets when there is one for the name, otherwise from the web. An
// empty name is not a plain one and takes the web path too.
QWidget *channelPicture(const QString &icon, QWidget *parent) {
    if (CommunityPageLogic::hasLocalIcon(icon)) {
        return new AssetImage(CommunityPageLogic::localIcon(icon), QSizeF(du(kIconSide), du(kIconSide)), std::nullopt,
                              parent);
    }
    NetworkImage::Options options;
    options.spinnerSide = du(20);
    options.spinnerColour = OVThemeManager::shared().tokens().color_text_2();
    options.errorAsset = OVImgUtils::svgImgName(QStringLiteral("image_error.svg"));
    options.cornerRadius = du(8);
    auto *image = new NetworkImage(QUrl(CommunityPageLogic::getNetworkImageUrl(icon)), options, parent);
    // Same side as the local picture, so the descriptions line up whichever source a row uses.
    image->setFixedSize(du(kIconSide), du(kIconSide));
    return image;
}

TapCard *channelRow(CommunityPageLogic &logic, const CommunityModelData &channel, int index, QWidget *parent) {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    auto *card = new TapCard(contentCardColour(), du(12), parent);
    card->setObjectName(QStringLiteral("communityRow_%1").arg(index));
    card->setFixedHeight(du(64));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(du(14), 0, du(14), 0);
    row->setSpacing(du(12));
    QWidget *picture = channelPicture(channel.icon.value_or(QString()), card);
    picture->setObjectName(QStringLiteral("communityIcon"));
    row->addWidget(picture);
    auto *desc = new ElidedLabel(channel.desc.value_or(QString()), OVTextStyle{tokens.color_text_1(), double(sp(15)), 500, {}, {}},
                                 Qt::AlignLeft | Qt::AlignVCenter, card);
    desc->setObjectName(QStringLiteral("communityDesc"));
    // The stretch gives the description the free width and pushes the sign to the right edge.
    row->addWidget(desc, 1);
    // Uses the same isEmail() test as tapChannel(), so the sign agrees with what a tap does.
    const QString sign = channel.isEmail() ? QStringLiteral("community/icon_community_copy.png")
                                           : QStringLiteral("community/icon_community_arrow_right.png");
    auto *trailing = new AssetImage(OVImgUtils::imgName(sign), QSizeF(du(18), du(18)), tokens.color_text_2(), card);
    trailing->setObjectName(channel.isEmail() ? QStringLiteral("communityCopySign") : QStringLiteral("communityArrowSign"));
    row->addWidget(trailing);
    // The channel is copied because the parameter refers to an element of the controller's list,
    // which a later load may replace. With the controller as context, the connection ends when
    // either side goes.
    QObject::connect(card, &TapCard::tapped, &logic, [&logic, channel] { logic.tapChannel(channel); });
    return card;
}

// The page's content in the theme in force; the body follows the controller.
class CommunityContent : public QWidget {
public:
    // body_ has to be set before rebuild() can run. The direct call at the end draws the state as
    // it stands, so content made again by the theme builder shows a list that is already loaded
    // without a new request.
    explicit CommunityContent(CommunityPageLogic &logic) : logic_(logic) {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(new PageTitleBar(S::current().community_title(), false, this));
        body_ = new QVBoxLayout;
        column->addLayout(body_, 1);
        logic_.listen(this, CommunityPageLogic::kListUpdate, [this] { rebuild(); });
        rebuild();
    }

private:
    void rebuild() {
        // Null on the first run, where deleting does nothing. Later it removes the old view from
        // the layout at once, so the update must not be sent from inside a row's own handler;
        // tapChannel() sends none.
        delete shown_;
        // Before the first load ends showEmpty is false and the list is empty, so the banner
        // stands alone.
        if (logic_.state().showEmpty) {
            shown_ = new EmptyStateView(OVImgUtils::svgImgName(QStringLiteral("empty.svg")), S::current().no_network_tips(),
                                        this);
            body_->addWidget(shown_);
            return;
        }
        auto *list = new QWidget;
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(du(16), du(8), du(16), du(16));
        column->setSpacing(du(10));
        column->addWidget(new CommunityBanner(list));
        column->addSpacing(du(4));
        const QList<CommunityModelData> &channels = logic_.state().communityList;
        for (int i = 0; i < channels.size(); ++i) column->addWidget(channelRow(logic_, channels.at(i), i, list));
        column->addStretch(1);
        auto *scroll = contentScrollArea(list, this);
        scroll->setObjectName(QStringLiteral("communityList"));
        shown_ = scroll;
        body_->addWidget(shown_);
    }

    CommunityPageLogic &logic_;
    QVBoxLayout *body_;
    QPointer<QWidget> shown_;
};

}  // namespace

CommunityPage::CommunityPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("communityPage"));
    // The page owns its controller: a second community page never takes this one's.
    logic_ = new CommunityPageLogic(this);
    ControllerRegistry::shared().putIfAbsent(logic_);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Repaints the page too, since its background colour comes from the theme and lies outside the
    // content.
    column->addWidget(new OVThemeBuilder([this]() -> QWidget * {
        update();
        return new CommunityContent(*logic_);
    }, this));
    QPointer<CommunityPageLogic> logic(logic_);
    // Runs once control is back in the event loop, after the constructor is done. A controller
    // deleted before then cancels the call.
    QTimer::singleShot(0, logic_, [logic] {
        if (logic) logic->onReady();
    });
}

CommunityPage::~CommunityPage() {
    // Removes the entry only if it is this page's controller: with two pages open, the later one
    // must not unregister the first one's. The controller is a child of the page, so it still
    // exists here.
    if (ControllerRegistry::shared().find<CommunityPageLogic>() == logic_) ControllerRegistry::shared().remove<CommunityPageLogic>();
}

void CommunityPage::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), OVThemeManager::shared().tokens().color_bg_2());
}

}  // namespace ov

#include "moc_community_page.cpp"
