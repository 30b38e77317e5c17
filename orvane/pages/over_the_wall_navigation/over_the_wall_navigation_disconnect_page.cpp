/*
 * Shows three pictures at the list's width below the portal's title bar, the last of them serving
 * as a button. A tap on it emits finished with true and then goes back. The pictures get their
 * heights through Qt's height-for-width layout, and the registration object ties the route to a
 * factory for the page.
 */
#include "orvane/pages/over_the_wall_navigation/over_the_wall_navigation_disconnect_page.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "orvane/pages/over_the_wall_navigation/portal_parts.h"
#include "orvane/route/navigator_host.h"
#include "orvane/utils/design_units.h"
#include "orvane/widgets/asset_image.h"
#include "orvane/widgets/ov_assets.h"
#include "orvane/widgets/ov_img_utils.h"
#include "orvane/route/page_registry.h"
#include "orvane/route/routes.h"

namespace ov {

namespace {

// The page's light background, whatever the theme.
constexpr QRgb kBackground = 0xFFF6F4FC;

// A picture at the list's width, its height from its proportions.
class WidePicture : public AssetImage {
public:
    // Starts with an empty image size, which resizeEvent sets once the layout has given the widget
    // its own. The Preferred width may grow with the list, while the Fixed height keeps the layout
    // from stretching the picture beyond its proportions.
    WidePicture(const QString &asset, QWidget *parent) : AssetImage(asset, QSizeF(), std::nullopt, parent) {
        natural_ = OVAssets::naturalSize(asset);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // A natural size of 880 by 600 at width 440 gives 440 * 600 / 880 = 300. An empty natural
        // size gives height 0 and avoids a division by zero.
        return natural_.isEmpty() ? 0 : qRound(width * natural_.height() / natural_.width());
    }
    // Only a starting size; its height comes from the same formula, so hint and layout agree on
    // the proportions.
    QSize sizeHint() const override { return QSize(du(440), heightForWidth(du(440))); }

protected:
    void resizeEvent(QResizeEvent *) override { setImageSize(QSizeF(size())); }

private:
    QSizeF natural_;
};

// Constructed during static initialisation. The lambda makes a new page without a parent on each
// call.
const PageRegistration overTheWallNavigationDisconnectRegistration(Routes::overTheWallNavigationDisconnect,
                                    [] { return new OverTheWallNavigationDisconnectPage; });

}  // namespace

OverTheWallNavigationDisconnectPage::OverTheWallNavigationDisconnectPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("overTheWallNavigationDisconnectPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(portalTitleBar(this));
    auto *list = new QWidget;
    auto *pictures = new QVBoxLayout(list);
    pictures->setContentsMargins(du(16), du(16), du(16), du(24));
    pictures->setSpacing(du(12));
    const QStringList names{QStringLiteral("disconnect/disconnect_one_desk.png"), QStringLiteral("disconnect/disconnect_two_desk.png")};
    for (const QString &name : names) pictures->addWidget(new WidePicture(OVImgUtils::imgName(name), list));
    auto *button = new TapCard(Qt::transparent, 0, list);
    button->setObjectName(QStringLiteral("disconnectButton"));
    auto *buttonColumn = new QVBoxLayout(button);
    // With no margins the picture fills the whole button.
    buttonColumn->setContentsMargins(0, 0, 0, 0);
    buttonColumn->addWidget(new WidePicture(OVImgUtils::imgName(QStringLiteral("disconnect/disconnect_three_desk.png")), button));
    connect(button, &TapCard::tapped, this, [this] {
        // Sent before going back, while the page is still in place to emit it.
        emit finished(QVariantList{true});
        NavigatorHost::goBack(this);
    });
    pictures->addWidget(button);
    // Spare height goes below the button instead of between the pictures.
    pictures->addStretch(1);
    // The stretch of 1 gives the scroll area the height left under the title bar.
    column->addWidget(contentScrollArea(list, this), 1);
}

void OverTheWallNavigationDisconnectPage::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // The colour is opaque, so nothing behind the page shows through where its children leave
    // gaps.
    painter.fillRect(rect(), QColor::fromRgba(kBackground));
}

}  // namespace ov

#include "moc_over_the_wall_navigation_disconnect_page.cpp"
