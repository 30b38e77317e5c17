/*
 * Builds the TV home tab from child widgets at fixed positions and fills it from state held
 * elsewhere: two controllers, the VPN manager and the current locale. A change signal from one of
 * these carries no data to the page; the refresh methods read the current values again, so
 * repeating them does no harm. Input runs the other way, from the callbacks of focus items to
 * detached coroutines that the page does not wait for. Tiles are bound to an index in the row, not
 * to a node, and look the node up when they are shown or selected.
 */
#include "orvane/TV/home/tv_home_page.h"

#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

#include "orvane/TV/focus/tv_focus.h"
#include "orvane/TV/home/tv_home_binding.h"
#include "orvane/TV/home/tv_home_connect_button.h"
#include "orvane/TV/home/tv_home_logic.h"
#include "orvane/TV/main/tv_main_logic.h"
#include "orvane/TV/search/tv_search_logic.h"
#include "orvane/TV/selnode/tv_sel_node_logic.h"
#include "orvane/TV/widgets/tv_focus_animation.h"
#include "orvane/TV/widgets/tv_node_tile.h"
#include "orvane/TV/widgets/tv_style.h"
#include "orvane/generated/s.h"
#include "orvane/pages/home/home_page_logic.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/event_keys.h"
#include "orvane/vpn_serve/vpn_manager.h"
#include "orvane/widgets/plain_label.h"

namespace ov {

namespace {

constexpr int kLeft = 96;
constexpr int kStateTop = 196;
constexpr int kToggleTop = 246;
constexpr QSize kToggleSize(260, 76);
// At full focus the 260 x 76 toggle becomes 312 x 91 after rounding.
constexpr double kFocusScale = 1.2;
constexpr int kServersTop = 404;
constexpr int kRowTop = 446;
constexpr int kCardWidth = 300;
constexpr int kCardHeight = 84;
constexpr int kCardTop = 40;
// Also used for the parked position: x = -300 - 48 = -348 puts the card's right edge 48 pixels
// outside the page.
constexpr int kCardLeft = 48;
constexpr std::chrono::milliseconds kCardSlide{1000};

// Both values are 0xAARRGGBB and go through QColor::fromRgba, because the plain QColor(QRgb)
// constructor ignores alpha and would make the glow opaque.
struct DotColours {
    QRgb dot;
    QRgb glow;
};

// The red pair is the fallback, so disconnecting shows red just like disconnected.
DotColours dotColours(ConnectPhase phase) {
    switch (phase) {
    case ConnectPhase::connected:
        return {0xFF10E590, 0x800BCD7F};
    case ConnectPhase::connecting:
        return {0xFFFFC91A, 0x80FFC91A};
    default:
        return {0xFFFF3A3A, 0x80FF4949};
    }
}

// The state line's dot and its glow.
class StateDot : public QWidget {
public:
    using QWidget::QWidget;
    DotColours colours{0xFFFF3A3A, 0x80FF4949};

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF c = QRectF(rect()).center();
        // layoutPage makes the widget 28 pixels wide, so the glow fades out at radius 14 around a
        // solid dot of radius 6.
        QRadialGradient glow(c, width() / 2.0);
        glow.setColorAt(0, QColor::fromRgba(colours.glow));
        glow.setColorAt(1, Qt::transparent);
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(rect());
        painter.setBrush(QColor::fromRgba(colours.dot));
        painter.drawEllipse(c, 6, 6);
    }
};

// The current node's card: a dark glass panel.
class CardFace : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 255, 255, 40), 1));
        painter.setBrush(QColor(255, 255, 255, 22));
        // A 1 pixel pen is centred on its path; the half pixel inset keeps the outline inside the
        // widget instead of cutting it at the edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(TvStyle::kGreen));
        // The accent bar on the left edge: with a card 84 high it runs from y = 18 to y = 66.
        painter.drawRoundedRect(QRectF(0, 18, 4, height() - 36), 2, 2);
    }
};

// The colour keeps its alpha, so 0xCCFFFFFF gives white text at 80 % opacity. The parent owns the
// label.
QLabel *label(QWidget *parent, int pixels, QFont::Weight weight, QRgb colour) {
    auto *l = new PlainLabel(parent);
    l->setFont(TvStyle::font(pixels, weight));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor::fromRgba(colour));
    l->setPalette(p);
    return l;
}

}  // namespace

// Most widget pointers have no initial value, so the refresh methods must not run before the
// widgets exist. That is why retext() and layoutPage() come last.
TVHomePage::TVHomePage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tv-home-page"));
    // Treated as possibly null: the uses of home_ are guarded, and without it the page shows the
    // disconnected state. logic_ is used without such a check.
    home_ = TvHomeBinding::obtain();
    logic_ = TVHomeLogic::obtain();

    content_ = new QWidget(this);
    TvFocusRegion::attach(content_, QStringLiteral("home-content"), TvEnter::Entry, TvEdge::Stop, TvEdge::Leave);

    // refreshState() casts this pointer back to StateDot, so it has to stay an object of that
    // class.
    stateDot_ = new StateDot(content_);
    stateText_ = label(content_, 34, QFont::Bold, TvStyle::kText);
    stateText_->setObjectName(QStringLiteral("home-state"));

    connectItem_ = new QWidget(content_);
    connectItem_->setObjectName(QStringLiteral("home-connect"));
    TvFocusItem *connectFocus = TvFocusItem::attach(connectItem_, QStringLiteral("home-connect"));
    connectFocus->entry = true;
    toggle_ = new TVHomeConnectButton(connectItem_);
    // Runs for each step t of the focus animation. The left edge stays at x = 0 and the height
    // grows around the item's middle: t = 0.5 gives a scale of 1.1, so 286 x 84.
    connectFocus_ = new TvFocusAnimation(connectItem_, [this](double t) {
        const double scale = 1 + (kFocusScale - 1) * t;
        const QSize size(qRound(kToggleSize.width() * scale), qRound(kToggleSize.height() * scale));
        toggle_->setGeometry(QRect(QPoint(0, (connectItem_->height() - size.height()) / 2), size));
        toggle_->setFocusLevel(t);
    });
    connectFocus->onFocusChange = [this](bool focused) {
        connectFocus_->setTarget(focused);
        if (focused) TVMainLogic::obtain()->enterContent();
    };
    connectFocus->onSelect = [this] {
        if (!home_) return;
        const ConnectPhase phase = home_->state().phase();
        // A select during a transition is dropped, not queued, so a repeated press does not start
        // a second switch over the one in progress.
        if (phase == ConnectPhase::connecting || phase == ConnectPhase::disconnecting) return;
        handleSwitch(!home_->state().switchState());
    };

    serversTitle_ = label(content_, 24, QFont::DemiBold, TvStyle::kText);
    serversTitle_->setObjectName(QStringLiteral("home-servers-title"));

    row_ = new QScrollArea(content_);
    row_->setObjectName(QStringLiteral("home-servers-row"));
    row_->setFrameShape(QFrame::NoFrame);
    row_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    row_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A scroll area accepts keyboard focus by default and would then scroll on the arrow keys
    // itself, competing with the focus items.
    row_->setFocusPolicy(Qt::NoFocus);
    row_->viewport()->setAutoFillBackground(false);
    row_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    rowContent_ = new QWidget;
    // The scroll area takes ownership of the content and turns its autofill on, so the reset below
    // must follow this call. The content is not resized automatically; refreshRow() sets its size.
    row_->setWidget(rowContent_);
    // The scroll area paints its widget's background; the page's own shows through instead.
    rowContent_->setAutoFillBackground(false);
    // The controller keeps this in a QPointer, which becomes null if the row is destroyed.
    logic_->serversRow = row_;
    // The row's tiles are made as they scroll into view.
    connect(row_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { makeTilesInView(); });

    loading_ = new QWidget(content_);
    loading_->setObjectName(QStringLiteral("home-loading"));
    auto *spinner = new PlainLabel(loading_);
    // QLabel::setMovie() does not take ownership, so the movie is given a parent here.
    loadingMovie_ = new QMovie(QStringLiteral(":/assets/tv/loading.gif"), QByteArray(), loading_);
    spinner->setMovie(loadingMovie_);
    spinner->setGeometry(0, 0, 72, 72);
    loadingText_ = label(loading_, 20, QFont::Medium, 0xCCFFFFFF);
    loadingText_->setGeometry(88, 0, 600, 72);

    // A child of the page, not of content_, so it lies over the content and can slide in from
    // outside the page.
    card_ = new CardFace(this);
    card_->setObjectName(QStringLiteral("home-current-node"));
    cardName_ = label(card_, 22, QFont::DemiBold, TvStyle::kText);
    cardName_->setObjectName(QStringLiteral("home-current-node-name"));
    cardName_->setGeometry(24, 14, kCardWidth - 40, 30);
    cardCity_ = label(card_, 16, QFont::Medium, 0x99FFFFFF);
    cardCity_->setObjectName(QStringLiteral("home-current-node-city"));
    cardCity_->setGeometry(24, 46, kCardWidth - 40, 24);
    card_->resize(kCardWidth, kCardHeight);
    card_->move(-kCardWidth - kCardLeft, kCardTop);

    logic_->listen(this, QString(), [this] {
        refreshRow();
        refreshCard();
    });
    connect(logic_, &TVHomeLogic::animateCurrentNode, this, &TVHomePage::playCardSlide);
    // The switch state decides the row's mark and the card's visibility too, so a change here
    // refreshes more than the state line.
    if (home_) home_->listen(this, QString(), [this] {
        refreshState();
        refreshRow();
        refreshCard();
    });
    // Looked up, not created. rowMarks() looks it up again on each call and copes with its
    // absence.
    if (auto *manager = ControllerRegistry::shared().find<VPNManager>()) {
        QObject::connect(manager, &VPNManager::updated, this, [this] {
            refreshRow();
            refreshCard();
        });
    }
    languageSubscription_ = EventBus::shared().listen([this](const QString &event) {
        if (event == EventKeys::klocalLanguageStoreKey) retext();
    });
    // Together these two do the first fill: retext() covers the texts and the state line,
    // layoutPage() the geometry, the row and the card.
    retext();
    layoutPage();
}

void TVHomePage::handleSwitch(bool on) {
    if (!home_) return;
    if (on) {
        startDetached(home_->switchOn(), "connect");
    } else {
        startDetached(home_->switchOff(), "disconnect");
    }
}

// Refreshes the state line as well, because the knob's caption is in the current language too.
void TVHomePage::retext() {
    const S &s = S::current();
    serversTitle_->setText(s.servers());
    loadingText_->setText(s.loading());
    refreshState();
}

// Two inputs are combined here: the phase drives the text, the dot and the connected look, while
// the switch state drives the toggle's position and caption. They can differ for a while during a
// transition.
void TVHomePage::refreshState() {
    const ConnectPhase phase = home_ ? home_->state().phase() : ConnectPhase::disconnected;
    const bool on = home_ && home_->state().switchState();
    stateText_->setText(HomePageState::textOf(phase));
    static_cast<StateDot *>(stateDot_)->colours = dotColours(phase);
    stateDot_->update();
    toggle_->setValue(on);
    toggle_->setConnected(phase == ConnectPhase::connected);
    // The caption names what a press will do, so it reads stop while the switch is on.
    toggle_->setKnobText(on ? S::current().stop() : S::current().start(),
                         S::currentLocaleName() == QLatin1String("ru") ? 14 : 16);
    // The switch can be on while the phase still reads disconnected; that shows the same arrows as
    // connecting. On with another phase, such as connected, gives the left arrows.
    if (!on) {
        toggle_->setArrows(TVHomeConnectButton::Arrows::right);
    } else if (phase == ConnectPhase::connecting || phase == ConnectPhase::disconnected) {
        toggle_->setArrows(TVHomeConnectButton::Arrows::connecting);
    } else {
        toggle_->setArrows(TVHomeConnectButton::Arrows::left);
    }
    // paintEvent() picks the background glow by phase, so the page itself needs a repaint, not
    // just its children.
    update();
}

// Reads the list through logic_ afresh on each call, because setHomeNodes() can put another list
// in its place. An empty list counts as still loading and shows the spinner instead of the row.
void TVHomePage::refreshRow() {
    const NodeList &nodes = *logic_->homeNodes;
    const bool empty = nodes.isEmpty();
    loading_->setVisible(empty);
    row_->setVisible(!empty);
    if (empty) {
        loadingMovie_->start();
    } else {
        loadingMovie_->stop();
    }
    const int extent = qRound(logic_->itemExtent);
    // Sized for the whole list although tiles are made lazily, so that the scroll range is right
    // from the start. Ten nodes give 2 * 46 + 10 * 228 = 2372 by 184 pixels.
    rowContent_->resize(2 * TVHomeLogic::kRowMargin + int(nodes.size()) * extent, qRound(logic_->rowHeight));
    // Tiles beyond the list are hidden, not deleted, so a reload reuses them.
    const RowMarks marks = rowMarks();
    for (int i = 0; i < tiles_.size(); ++i) {
        if (i < nodes.size()) {
            showTile(i, marks);
        } else {
            tiles_[i]->hide();
        }
    }
    // The loop above handles existing tiles only; a longer list or a wider row may need more of
    // them.
    makeTilesInView();
}

// The mark follows the switch, not the phase, so it can already show while connecting. Without a
// manager the country is empty.
TVHomePage::RowMarks TVHomePage::rowMarks() const {
    auto *manager = ControllerRegistry::shared().find<VPNManager>();
    return {home_ && home_->state().switchState(), manager ? manager->curNode().country() : QString()};
}

// The index must be valid in both tiles_ and the node list; there is no check here, the callers
// see to it.
void TVHomePage::showTile(int index, const RowMarks &marks) {
    const NodePtr &node = logic_->homeNodes->at(index);
    const int extent = qRound(logic_->itemExtent);
    TvNodeTile *tile = tiles_[index];
    // Matched by country, so the tile stays marked when the node in use is another one from the
    // same country.
    tile->setNode(node, marks.connected && node->country() == marks.country);
    tile->setGeometry(TVHomeLogic::kRowMargin + index * extent, 0, extent, qRound(logic_->rowHeight));
    tile->show();
}

// Adds tiles until the visible part of the row is covered, and never removes one. In a row 1920
// wide at offset 0, (1920 - 46) / 228 = 8, plus 2 makes 10 tiles: index 8 is cut by the right edge
// and index 9 is the spare neighbour. The inner max() keeps a very narrow row from giving a
// negative count, and min() stops at the end of the list.
void TVHomePage::makeTilesInView() {
    const int count = int(logic_->homeNodes->size());
    const int extent = qRound(logic_->itemExtent);
    // The row has no frame and no scroll bars: its width is what it shows.
    const int viewEnd = row_->horizontalScrollBar()->value() + row_->width();
    // Up to one tile past the visible end, so the focus always has a neighbour to move to.
    const int wanted = std::min(count, std::max(0, viewEnd - TVHomeLogic::kRowMargin) / extent + 2);
    if (tiles_.size() >= wanted) return;
    const RowMarks marks = rowMarks();
    while (tiles_.size() < wanted) {
        // Equals the tile's position in tiles_ because tiles are only appended. The callbacks
        // capture this number, not the node, so they stay right when a reload puts another node
        // there.
        const int index = int(tiles_.size());
        auto *tile = new TvNodeTile(rowContent_);
        TvFocusItem *item = tile->focusItem();
        item->id = QStringLiteral("home-node-%1").arg(index);
        tile->setObjectName(item->id);
        // The tile's own focus look runs first.
        const auto look = item->onFocusChange;
        // Replaces the handler the tile came with, so the saved one has to be called from here or
        // the tile would lose its focus look.
        item->onFocusChange = [this, look, index](bool focused) {
            if (look) look(focused);
            if (!focused) return;
            logic_->onNodeFocus(index);
            TVMainLogic::obtain()->enterContent();
        };
        item->onSelect = [this, index] { selectNode(index); };
        // Must come before showTile(), which fetches the tile from tiles_ by index.
        tiles_ << tile;
        showTile(index, marks);
    }
}

// The list is read at the moment of the press and may have become shorter since the tile was made,
// hence the range check.
void TVHomePage::selectNode(int index) {
    const NodeList &nodes = *logic_->homeNodes;
    if (index < 0 || index >= nodes.size()) return;
    const NodePtr node = nodes[index];
    // Two or more sub nodes need a choice, so the picker opens. With exactly one, that one is
    // used; with none, the node itself is the target.
    if (node->subNodes().size() >= 2) {
        TvSelNodeLogic::open(node);
        return;
    }
    const NodeModel target = node->subNodes().isEmpty() ? *node : *node->subNodes().first();
    startDetached(TVSearchLogic::obtain()->switchNode(target), "switch node");
}

void TVHomePage::refreshCard() {
    const bool on = home_ && home_->state().switchState();
    card_->setVisible(on);
    // The texts may go stale while the card is hidden; they are filled in again before it is used
    // the next time.
    if (!on) return;
    cardName_->setText(logic_->currentNodeName());
    // Fills the card's second line. An empty string hides that line and moves the name from y = 14
    // to (84 - 30) / 2 = 27.
    const QString city = logic_->currentNodeIp();
    cardCity_->setText(city);
    cardCity_->setVisible(!city.isEmpty());
    // Without a city the name sits in the middle of the card.
    cardName_->setGeometry(24, city.isEmpty() ? (kCardHeight - 30) / 2 : 14, kCardWidth - 40, 30);
    card_->raise();
}

void TVHomePage::playCardSlide() {
    // From now on layoutPage() leaves the card where it is instead of parking it outside the page
    // on a resize.
    cardPlayed_ = true;
    refreshCard();
    // Two running animations would both write the card's position, so the older one is stopped
    // first. It deletes itself on stopping, and the QPointer covers the case that it is already
    // gone.
    if (cardAnimation_) cardAnimation_->stop();
    // With animations turned off the card goes straight to its final place.
    if (TvSettings::shared().animation <= std::chrono::milliseconds::zero()) {
        card_->move(kCardLeft, kCardTop);
        return;
    }
    cardAnimation_ = new QPropertyAnimation(card_, "pos", card_);
    cardAnimation_->setDuration(int(kCardSlide.count()));
    cardAnimation_->setEasingCurve(QEasingCurve::InOutCubic);
    // Each slide starts from the parked position, x = -348, even if the card is already in view.
    cardAnimation_->setStartValue(QPoint(-kCardWidth - kCardLeft, kCardTop));
    cardAnimation_->setEndValue(QPoint(kCardLeft, kCardTop));
    cardAnimation_->start(QAbstractAnimation::DeleteWhenStopped);
}

void TVHomePage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layoutPage();
}

void TVHomePage::layoutPage() {
    content_->setGeometry(rect());
    // Centres the 28 pixel dot at y = 196 + 6 + 14 = 216, the middle of the 40 pixel state line
    // beside it.
    stateDot_->setGeometry(kLeft - 4, kStateTop + 6, 28, 28);
    stateText_->setGeometry(kLeft + 32, kStateTop, 700, 40);
    const QSize itemSize(qRound(kToggleSize.width() * kFocusScale), qRound(kToggleSize.height() * kFocusScale));
    // The item has the full focused size of 312 x 91 from the start, so the growing toggle is not
    // clipped by its parent.
    connectItem_->setGeometry(kLeft, kToggleTop, itemSize.width(), itemSize.height());
    toggle_->setGeometry(QRect(QPoint(0, (itemSize.height() - kToggleSize.height()) / 2), kToggleSize));
    serversTitle_->setGeometry(kLeft, kServersTop, 600, 32);
    const int rowHeight = qRound(logic_->rowHeight);
    row_->setGeometry(0, kRowTop, width(), rowHeight);
    loading_->setGeometry(kLeft, kRowTop + (rowHeight - 72) / 2, 700, 72);
    if (!cardPlayed_) card_->move(-kCardWidth - kCardLeft, kCardTop);
    // Has to follow the row's setGeometry(), because makeTilesInView() works out the number of
    // tiles from the row's width.
    refreshRow();
    refreshCard();
}

// Paints back to front: the flat background, the glow, the rings, then the shade, which therefore
// darkens the others as well.
void TVHomePage::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor::fromRgba(TvStyle::kBackground));
    const ConnectPhase phase = home_ ? home_->state().phase() : ConnectPhase::disconnected;
    const bool connected = phase == ConnectPhase::connected;
    // The picture behind everything follows the state: a green glow while connected, else amber.
    const QColor glowColour = connected ? QColor(0x10, 0xE5, 0x90) : QColor(0xFF, 0xA8, 0x1A);
    // Placed in proportion to the page: at 1920 x 1080 the centre is near (1498, 324) and the glow
    // reaches 864 pixels.
    const QPointF centre(width() * 0.78, height() * 0.30);
    QRadialGradient glow(centre, width() * 0.45);
    QColor inner = glowColour;
    inner.setAlpha(connected ? 70 : 46);
    glow.setColorAt(0, inner);
    glow.setColorAt(1, Qt::transparent);
    painter.fillRect(rect(), glow);
    // Rings of a globe around the glow.
    for (int i = 1; i <= 4; ++i) {
        QColor ring = glowColour;
        // Fades outwards, with alpha 30, 24, 18 and 12 for radii 90 to 360. More than five rings
        // would bring the alpha to zero or below.
        ring.setAlpha(36 - i * 6);
        painter.setPen(QPen(ring, 1.2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, 90.0 * i, 90.0 * i);
    }
    QLinearGradient shade(0, 0, 0, height());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 120));
    painter.fillRect(rect(), shade);
}

}  // namespace ov

#include "moc_tv_home_page.cpp"
