/*
 * Draws the TV search screen from the shared catalogue and sends the user's choices back to it.
 * Focus or select on a letter key goes to the catalogue, and whatever the catalogue announces runs
 * rebuild, which lays out header, pad, titles and tiles from its groups. VPN updates, language
 * changes and resizes take the same path. The pools of keys, titles and tiles only grow, so a tile
 * serves different nodes over time and its handlers look up their target when they run. Selecting
 * a tile either opens the node picker or switches straight to a node.
 */
#include "orvane/TV/search/tv_search_page.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

#include "orvane/TV/focus/tv_focus.h"
#include "orvane/TV/home/tv_home_logic.h"
#include "orvane/TV/main/tv_main_logic.h"
#include "orvane/TV/search/tv_search_logic.h"
#include "orvane/TV/selnode/tv_sel_node_logic.h"
#include "orvane/TV/widgets/tv_node_tile.h"
#include "orvane/TV/widgets/tv_style.h"
#include "orvane/generated/s.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/event_keys.h"
#include "orvane/vpn_serve/vpn_manager.h"
#include "orvane/widgets/plain_label.h"

namespace ov {

namespace {

// Distances in pixels from the page's own edges. The vertical ones must stay in step: the pad ends
// at 192 + 44 = 236, the divider is drawn at 250 and the content starts at 262.
constexpr int kHeaderTop = 136;
constexpr int kPadTop = 192;
constexpr int kPadHeight = 44;
constexpr int kPadMargin = 160;
constexpr int kPadMarginFocused = 150;
constexpr int kDividerTop = 250;
constexpr int kContentTop = 262;
constexpr int kContentLeft = 150;
constexpr int kTileGap = 24;
constexpr int kTitleHeight = 44;
constexpr int kGroupGap = 18;

// The colour is read with its alpha, so 0x99FFFFFF gives white at 60 % (153 / 255). The label
// belongs to the parent, which deletes it.
QLabel *label(QWidget *parent, int pixels, QFont::Weight weight, QRgb colour) {
    auto *l = new PlainLabel(parent);
    l->setFont(TvStyle::font(pixels, weight));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor::fromRgba(colour));
    l->setPalette(p);
    return l;
}

}  // namespace

// One key of the letter pad: a letter, the word SPACE, or the delete key drawn as a back arrow.
class TvLetterKey : public QWidget {
public:
    // The handlers keep the bare logic pointer, so the catalogue has to outlive the key.
    TvLetterKey(int index, QString key, TVSearchLogic *logic, QWidget *parent)
        : QWidget(parent), key_(std::move(key)) {
        item_ = TvFocusItem::attach(this, QStringLiteral("search-letter-%1").arg(index));
        setObjectName(item_->id);
        item_->reveal = true;
        item_->onFocusChange = [this, logic](bool focused) {
            update();
            // A loss of focus only repaints the key. Just a gain is reported, first to the
            // catalogue and then to the main screen.
            if (!focused) return;
            logic->onLetterFocus();
            TVMainLogic::obtain()->enterContent();
        };
        item_->onSelect = [this, logic] { logic->selectLetter(key_); };
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool focused = hasFocus();
        if (focused) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgba(TvStyle::kHalfWhite));
            painter.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        const QColor ink = QColor::fromRgba(focused ? TvStyle::kText : TvStyle::kHalfWhite);
        if (key_ == TVSearchLogic::kDeleteKey) {
            // A back-space key: a tag pointing left with a cross.
            const QRectF box = QRectF(rect()).adjusted(width() * 0.18, height() * 0.3, -width() * 0.18, -height() * 0.3);
            // The point takes half the box's height. In a key 44 high the box is 17.6 high, so the
            // tag's straight part starts 8.8 to the right of its tip.
            QPainterPath tag;
            tag.moveTo(box.left(), box.center().y());
            tag.lineTo(box.left() + box.height() / 2, box.top());
            tag.lineTo(box.right(), box.top());
            tag.lineTo(box.right(), box.bottom());
            tag.lineTo(box.left() + box.height() / 2, box.bottom());
            tag.closeSubpath();
            painter.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(tag);
            // The cross is centred on the straight part and not on the whole box, which moves it
            // right by half the point's depth, a quarter of the box's height.
            const QPointF c(box.center().x() + box.height() / 4, box.center().y());
            const double r = box.height() / 5;
            painter.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
            painter.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
            return;
        }
        const bool space = key_ == TVSearchLogic::kSpaceKey;
        painter.setPen(ink);
        // The whole word SPACE has to fit one key, hence the smaller font.
        painter.setFont(TvStyle::font(space ? 11 : 20, QFont::DemiBold));
        painter.drawText(rect(), Qt::AlignCenter, key_);
    }

private:
    QString key_;
    TvFocusItem *item_;
};

TVSearchPage::TVSearchPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tv-search-page"));
    // Everything below reads logic_, so it is set before the first region, listener or rebuild.
    logic_ = TVSearchLogic::obtain();

    header_ = label(this, 30, QFont::Bold, TvStyle::kText);
    header_->setObjectName(QStringLiteral("search-header"));

    pad_ = new QWidget(this);
    pad_->setObjectName(QStringLiteral("search-letters"));
    TvFocusRegion::attach(pad_, QStringLiteral("search-letters"), TvEnter::Nearest, TvEdge::Wrap, TvEdge::Leave);

    contentRegion_ = new QWidget(this);
    contentRegion_->setObjectName(QStringLiteral("search-content"));
    logic_->contentRegion =
        TvFocusRegion::attach(contentRegion_, QStringLiteral("search-content"), TvEnter::Entry, TvEdge::Stop, TvEdge::Leave);
    scroll_ = new QScrollArea(contentRegion_);
    scroll_->setObjectName(QStringLiteral("search-scroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll_->viewport()->setAutoFillBackground(false);
    groupsView_ = new QWidget;
    // The scroll area takes ownership of the view here and switches its background filling on, so
    // turning that off only works after this call.
    scroll_->setWidget(groupsView_);
    // The scroll area paints its widget's background; the page's own shows through instead.
    groupsView_->setAutoFillBackground(false);
    logic_->scrollArea = scroll_;
    notFound_ = label(contentRegion_, 22, QFont::Medium, 0x99FFFFFF);
    notFound_->setObjectName(QStringLiteral("search-not-found"));
    notFound_->setAlignment(Qt::AlignCenter);

    logic_->listen(this, QString(), [this] { rebuild(); });
    // The connection is made only if a manager is registered by now. Later rebuilds look the
    // manager up again each time and cope with none.
    if (auto *manager = ControllerRegistry::shared().find<VPNManager>()) {
        connect(manager, &VPNManager::updated, this, [this] { rebuild(); });
    }
    languageSubscription_ = EventBus::shared().listen([this](const QString &event) {
        if (event == EventKeys::klocalLanguageStoreKey) rebuild();
    });
    // The first rebuild comes last because it touches all the widgets made above.
    rebuild();
}

int TVSearchPage::shownTiles() const {
    int shown = 0;
    // Visibility is tested relative to the view, so tiles count as shown even while the page
    // itself is not on screen.
    for (const TvNodeTile *tile : tiles_) shown += tile->isVisibleTo(groupsView_) ? 1 : 0;
    return shown;
}

void TVSearchPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The number of tiles per row depends on the width, so a resize needs the full layout.
    rebuild();
}

void TVSearchPage::layoutPad() {
    // Keys are made on the first call and kept. Later calls only move them.
    while (keys_.size() < logic_->letters.size()) {
        const int index = int(keys_.size());
        auto *key = new TvLetterKey(index, logic_->letters[index], logic_, pad_);
        key->show();
        keys_ << key;
    }
    // The pad grows by 10 pixels on each side while focused, and the keys spread with it.
    const int margin = logic_->letterPadFocused ? kPadMarginFocused : kPadMargin;
    pad_->setGeometry(margin, kPadTop, width() - 2 * margin, kPadHeight);
    const int count = int(keys_.size());
    if (count == 0) return;
    // Evenly spaced over the pad; SPACE and the delete key a little wider for their word and mark.
    constexpr double kWide = 1.8;
    // The two wide keys count as 1.8 pitches each, so 28 keys share 29.6 pitches. On a page 1920
    // wide the pad is 1600 and the pitch about 54: 26 letters take 1405 and the two wide keys 97
    // each, which fills the pad exactly.
    const double pitch = double(pad_->width()) / (count + 2 * (kWide - 1));
    double x = 0;
    for (int i = 0; i < count; ++i) {
        const double width = (i == 0 || i == count - 1) ? pitch * kWide : pitch;
        // One pixel is left free on each side of a key, so neighbours stand two pixels apart.
        keys_[i]->setGeometry(QRectF(x + 1, 0, width - 2, kPadHeight).toRect());
        x += width;
    }
}

void TVSearchPage::rebuild() {
    header_->setText(logic_->filterLetter.isEmpty() ? S::current().tv_tab_search() : logic_->filterLetter);
    header_->setGeometry(kContentLeft + 52, kHeaderTop, 600, 42);
    layoutPad();
    contentRegion_->setGeometry(0, kContentTop, width(), height() - kContentTop);
    scroll_->setGeometry(0, 0, contentRegion_->width(), contentRegion_->height());
    // The text is centred in the upper half of the content, so it sits a quarter of the way down.
    notFound_->setGeometry(0, 0, contentRegion_->width(), contentRegion_->height() / 2);
    notFound_->setText(S::current().tv_search_not_found());

    const bool empty = logic_->groups.isEmpty();
    notFound_->setVisible(empty);
    scroll_->setVisible(!empty);

    const int tileWidth = qRound(logic_->itemWidth);
    const int tileHeight = qRound(logic_->itemHeight);
    const int usable = width() - 2 * kContentLeft;
    // The last tile of a row needs no gap after it, so one gap is added to the usable width before
    // dividing. At 1920 wide: (1620 + 24) / (217 + 24) gives 6. The minimum of 1 keeps the
    // divisions below valid on a very narrow page.
    const int perRow = qMax(1, (usable + kTileGap) / (tileWidth + kTileGap));
    const VPNManager *manager = ControllerRegistry::shared().find<VPNManager>();
    const QString currentCountry = manager ? const_cast<VPNManager *>(manager)->curNode().country() : QString();
    const TVHomeLogic *home = ControllerRegistry::shared().find<TVHomeLogic>();
    // No tile is marked as current while the home switch is off or the home logic is not
    // registered.
    const bool on = home && home->switchState();

    int y = 8;
    int tileUsed = 0;
    int titleUsed = 0;
    for (const TVSearchLogic::Group &group : std::as_const(logic_->groups)) {
        // A new title is made only when the pool is used up; otherwise one from an earlier rebuild
        // gets new text and a new place.
        if (titleUsed == titles_.size()) titles_ << label(groupsView_, 22, QFont::DemiBold, 0xE6FFFFFF);
        QLabel *title = titles_[titleUsed++];
        title->setText(group.first == TVSearchLogic::kCustomGroup ? S::current().customized() : group.first);
        title->setGeometry(kContentLeft, y, usable, kTitleHeight);
        title->show();
        y += kTitleHeight;
        for (int i = 0; i < group.second.size(); ++i) {
            if (tileUsed == tiles_.size()) {
                auto *tile = new TvNodeTile(groupsView_);
                TvFocusItem *item = tile->focusItem();
                // The tile's own focus handler is kept and called first, because assigning a new
                // one would otherwise lose it. Handlers are set once, when the tile is made, so
                // they are not wrapped again at each reuse.
                const auto look = item->onFocusChange;
                item->onFocusChange = [this, tile, look](bool focused) {
                    if (look) look(focused);
                    if (focused) logic_->ensureFocusVisible(tile);
                };
                item->onDirection = [this, tile](TvDirection direction) {
                    return direction == TvDirection::Up && logic_->onNodeUp(tile);
                };
                item->onSelect = [this, tile] {
                    // The properties are read at the moment of selection, since later rebuilds may
                    // give this tile another group and index.
                    selectTile(tile->property("group").toString(), tile->property("index").toInt());
                };
                tiles_ << tile;
            }
            TvNodeTile *tile = tiles_[tileUsed++];
            const NodePtr &node = group.second[i];
            TvFocusItem *item = tile->focusItem();
            item->id = QStringLiteral("search-node-%1-%2").arg(group.first).arg(i);
            // Written for each tile, not just the first of a group, so that a reused tile loses a
            // mark left from its earlier place.
            item->entry = i == 0;
            tile->setObjectName(item->id);
            tile->setProperty("group", group.first);
            tile->setProperty("index", i);
            tile->setNode(node, on && node->country() == currentCountry);
            const int column = i % perRow;
            const int row = i / perRow;
            tile->setGeometry(kContentLeft + column * (tileWidth + kTileGap), y + row * (tileHeight + kTileGap), tileWidth,
                              tileHeight);
            tile->show();
        }
        // Rounds up to whole rows: 7 tiles at 6 per row give (7 + 5) / 6 = 2. With tiles 175 high
        // the group then takes 2 * 175 + 24 + 18 = 392 pixels below its title.
        const int rows = (int(group.second.size()) + perRow - 1) / perRow;
        y += rows * tileHeight + qMax(0, rows - 1) * kTileGap + kGroupGap;
    }
    // Hides what an earlier, longer list left over. These widgets stay in the pools for the next
    // rebuild.
    for (int i = titleUsed; i < titles_.size(); ++i) titles_[i]->hide();
    for (int i = tileUsed; i < tiles_.size(); ++i) tiles_[i]->hide();
    // No layout manages the view, so its height must be set by hand: it is what the scroll area
    // can scroll over. 40 pixels stay free at the bottom.
    groupsView_->resize(width(), y + 40);
    update();
}

// The groups may have changed since the tile was laid out, so group and index are checked again
// here. When nothing matches, the selection does nothing.
void TVSearchPage::selectTile(const QString &group, int index) {
    for (const TVSearchLogic::Group &g : std::as_const(logic_->groups)) {
        if (g.first != group || index < 0 || index >= g.second.size()) continue;
        // Holding the pointer keeps the node usable even if the groups are replaced during the
        // calls below.
        const NodePtr node = g.second[index];
        if (group == TVSearchLogic::kCustomGroup) {
            // A custom group always lists its own node: the picker opens even for one.
            if (!node->subNodes().isEmpty()) TvSelNodeLogic::open(node);
            return;
        }
        if (node->subNodes().size() >= 2) {
            TvSelNodeLogic::open(node);
            return;
        }
        // Two or more sub-nodes went to the picker above. A single sub-node is used directly, and
        // a node without any stands for itself.
        const NodeModel target = node->subNodes().isEmpty() ? *node : *node->subNodes().first();
        startDetached(logic_->switchNode(target), "switch node");
        return;
    }
}

void TVSearchPage::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor::fromRgba(TvStyle::kBackground));
    // The glow is centred on the top edge at 15 % of the width and fades out over half the page's
    // width.
    QRadialGradient glow(QPointF(width() * 0.15, 0), width() * 0.5);
    glow.setColorAt(0, QColor(0x3B, 0x5B, 0xFF, 40));
    glow.setColorAt(1, Qt::transparent);
    painter.fillRect(rect(), glow);
    // The search icon before the header.
    const QRectF lens(kContentLeft + 6, kHeaderTop + 8, 24, 24);
    painter.setPen(QPen(QColor(255, 255, 255, 220), 3, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(lens.adjusted(0, 0, -6, -6));
    // The ring is 18 across in a box of 24, and the handle runs from 16 to 24 on the diagonal,
    // starting just outside the ring.
    painter.drawLine(lens.bottomRight() - QPointF(8, 8), lens.bottomRight());
    // The divider under the pad.
    painter.fillRect(QRect(kContentLeft, kDividerTop, width() - 2 * kContentLeft, 1), QColor(255, 255, 255, 40));
}

}  // namespace ov

#include "moc_tv_search_page.cpp"
