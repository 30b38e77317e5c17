/*
 * Keeps the server card in step with the current node and paints its rounded background. refresh()
 * takes the node from the manager, checks it against the node list, keeps the result in node_ and
 * icons_, and calls rebuild() only when something visible differs; rebuild() then replaces the
 * flag and the feature icons. The constructor ends with refresh(), so the title, the icon row and
 * their layouts must exist by then. A left press and release on the card emits tapped(), and the
 * choice of another server is left to whoever listens.
 */
#include "orvane/pages/home/home_server_card.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/pages/node_list/node_list_logic.h"
#include "orvane/utils/design_units.h"
#include "orvane/vpn_serve/vpn_manager.h"
#include "orvane/widgets/asset_image.h"
#include "orvane/widgets/elided_label.h"
#include "orvane/widgets/network_image.h"
#include "orvane/widgets/ov_img_utils.h"
#include "orvane/widgets/page_parts.h"

namespace ov {

namespace {

constexpr int kFlagBox = 48;
constexpr int kFlagSide = 30;
constexpr int kIconSide = 18;

// A plain prefix test, so it covers https as well; other paths are loaded as assets.
bool isWebAddress(const QString &path) { return path.startsWith(QLatin1String("http")); }

// The node's flag on its round background.
class FlagView : public QWidget {
public:
    FlagView(const QString &countryImg, QWidget *parent) : QWidget(parent) {
        setFixedSize(du(kFlagBox), du(kFlagBox));
        auto *bg = new AssetImage(OVImgUtils::imgName(QStringLiteral("home_node_bg.png")), QSizeF(du(kFlagBox), du(kFlagBox)),
                                  std::nullopt, this);
        bg->setGeometry(rect());
        // Centres the flag on its background: with du() at one to one, (48 - 30) / 2 leaves 9 on
        // each side.
        const QRect inner((width() - du(kFlagSide)) / 2, (height() - du(kFlagSide)) / 2, du(kFlagSide), du(kFlagSide));
        if (isWebAddress(countryImg)) {
            NetworkImage::Options options;
            options.fit = NetworkImage::Fit::Cover;
            options.spinnerSide = du(14);
            options.spinnerColour = OVThemeManager::shared().tokens().color_text_2();
            // Half the side, which rounds the square picture into a circle.
            options.cornerRadius = du(kFlagSide) / 2;
            auto *image = new NetworkImage(QUrl(countryImg), options, this);
            image->setObjectName(QStringLiteral("serverFlag"));
            image->setGeometry(inner);
        } else {
            auto *image = new AssetImage(countryImg, QSizeF(du(kFlagSide), du(kFlagSide)), std::nullopt, this);
            image->setObjectName(QStringLiteral("serverFlag"));
            image->setGeometry(inner);
        }
    }
};

QWidget *featureIcon(const QString &entry, QWidget *parent) {
    // Keeps the text after the last slash, so "a/b/x.png" gives "x.png"; when an asset exists for
    // that name, no download is needed.
    const QString asset = OVImgUtils::functionTypeImg(entry.section(u'/', -1));
    if (NodeListLogic::isAssetFileExists(asset)) {
        return new AssetImage(asset, QSizeF(du(kIconSide), du(kIconSide)), std::nullopt, parent);
    }
    auto *image = new NetworkImage(QUrl(entry), NetworkImage::Options{NetworkImage::Fit::Contain, du(10),
                                                                      OVThemeManager::shared().tokens().color_text_2(), {}, 0},
                                   parent);
    image->setFixedSize(du(kIconSide), du(kIconSide));
    // A picture that cannot be had shows nothing, and takes no room.
    QObject::connect(image, &NetworkImage::loaded, image, [image](bool ok) {
        if (!ok) image->hide();
    });
    return image;
}

}  // namespace

// The manager and the node list are held by reference, so both must outlive the card.
HomeServerCard::HomeServerCard(VPNManager &manager, NodeListLogic &nodes, QWidget *parent)
    : QWidget(parent), manager_(manager), nodes_(nodes) {
    setObjectName(QStringLiteral("homeServerCard"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(du(76));
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(du(14), 0, du(16), 0);
    row->setSpacing(du(12));
    auto *middle = new QVBoxLayout;
    middle->setSpacing(du(4));
    middle->addStretch(1);
    title_ = new ElidedLabel(QString(), OVTextStyle{tokens.color_text_1(), double(sp(16)), 600, {}, {}},
                             Qt::AlignLeft | Qt::AlignVCenter, this);
    title_->setObjectName(QStringLiteral("serverTitle"));
    middle->addWidget(title_);
    iconRow_ = new QWidget(this);
    iconRow_->setObjectName(QStringLiteral("serverFeatures"));
    iconLayout_ = new QHBoxLayout(iconRow_);
    iconLayout_->setContentsMargins(0, 0, 0, 0);
    iconLayout_->setSpacing(du(6));
    // This stretch pushes the icons to the left and must stay the last item, since rebuild() keeps
    // exactly one item when it clears the row.
    iconLayout_->addStretch(1);
    middle->addWidget(iconRow_);
    middle->addStretch(1);
    row->addLayout(middle, 1);
    auto *select = new AssetImage(OVImgUtils::ovHomeServerSelect, QSizeF(du(24), du(24)), std::nullopt, this);
    select->setObjectName(QStringLiteral("serverSelect"));
    row->addWidget(select);
    refresh();
}

QSize HomeServerCard::sizeHint() const { return QSize(du(420), du(76)); }

NodeModel HomeServerCard::shownNode(const NodeModel &current, const NodeList &allNodes, bool *replaced) {
    if (replaced) *replaced = false;
    // Before the list loads nothing can be told; the smart node needs no address.
    if (allNodes.isEmpty() || current.ip().isEmpty()) return current;
    // Nodes are matched by address alone, and the stored copy is returned even when the listed one
    // differs in other fields.
    for (const NodePtr &node : allNodes) {
        if (node->ip() == current.ip()) return current;
    }
    if (replaced) *replaced = true;
    return NodeModel();
}

QStringList HomeServerCard::featureIconsOf(const NodeModel &node) {
    if (node.isFree()) return {};
    QStringList icons;
    for (const QString &entry : node.functionTypeImgs()) {
        // Empty entries and repeats are dropped: a, "", b, a becomes a, b.
        if (!entry.isEmpty() && !icons.contains(entry)) icons << entry;
    }
    return icons;
}

// An empty country is what marks the smart node here; a node with a country but no city gets an
// empty title.
QString HomeServerCard::title() const { return node_.country().isEmpty() ? S::current().smart_node() : node_.city(); }

void HomeServerCard::refresh() {
    bool replaced = false;
    NodeModel node = shownNode(manager_.curNode(), nodes_.allNodes(), &replaced);
    // Without this the manager would go on holding the missing node while the card shows the smart
    // one.
    if (replaced) manager_.setCurNode(node);
    const QStringList icons = featureIconsOf(node);
    // Compares with the old node_ and icons_, so it has to run before they are overwritten. built_
    // forces the first build even if the node equals the default node_; otherwise the card would
    // start without a flag.
    const bool same = built_ && node.ip() == node_.ip() && node.city() == node_.city() &&
                      node.country() == node_.country() && node.countryImg() == node_.countryImg() && icons == icons_;
    node_ = std::move(node);
    icons_ = icons;
    title_->setText(title());  // the smart node's name follows the language
    if (same) return;
    rebuild();
}

void HomeServerCard::rebuild() {
    built_ = true;
    // Deleting a widget also takes it out of its layout; on the first build flag_ is null and the
    // delete does nothing.
    delete flag_;
    flag_ = new FlagView(node_.countryImg(), this);
    static_cast<QHBoxLayout *>(layout())->insertWidget(0, flag_);
    title_->setText(title());
    // Stops at one item to spare the trailing stretch. takeAt() gives up only the layout item, so
    // the widget has to be deleted separately.
    while (iconLayout_->count() > 1) {
        QLayoutItem *item = iconLayout_->takeAt(0);
        delete item->widget();
        delete item;
    }
    // Inserting at i keeps the order and the stretch last: two icons take places 0 and 1, and the
    // stretch moves to 2.
    for (int i = 0; i < icons_.size(); ++i) iconLayout_->insertWidget(i, featureIcon(icons_.at(i), iconRow_));
    // A hidden row takes no height, so the stretches above and below centre the title alone.
    iconRow_->setVisible(!icons_.isEmpty());
}

void HomeServerCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), du(16), du(16));
    QColor colour = contentCardColour();
    if (pressed_) colour = colour.darker(104);
    painter.fillPath(card, colour);
}

void HomeServerCard::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = true;
    update();
}

void HomeServerCard::mouseReleaseEvent(QMouseEvent *event) {
    // Counts only after a left press on this card. Qt sends the release here even when the pointer
    // has moved off, so the position test below lets a drag away cancel the tap.
    if (!pressed_ || event->button() != Qt::LeftButton) return;
    pressed_ = false;
    update();
    if (rect().contains(event->position().toPoint())) emit tapped();
}

}  // namespace ov

#include "moc_home_server_card.cpp"
