/*
 * Shows the mode slider above a scrolling list of node rows and turns taps and keys into calls on
 * the shared NodeListLogic. Changes in the logic or the VPN manager are gathered by
 * scheduleRebuild() into one rebuild(), which refreshes the paint context, makes the rows anew and
 * keeps the scroll place. The view draws its pinned rows over the scrolled ones, so painting, hit
 * testing and invalidation go by pinnedRects(). The scroll offset is kept in the logic's state and
 * so outlasts the page. An un-starred favourite slides out first and is removed when the slide
 * ends.
 */
#include "orvane/pages/node_list/node_list_page.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <chrono>

#include "engine/clock.h"
#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/pages/node_list/network_pixmaps.h"
#include "orvane/pages/node_list/node_list_logic.h"
#include "orvane/pages/node_list/node_rows_model.h"
#include "orvane/pages/node_list/slider_switch.h"
#include "orvane/route/page_registry.h"
#include "orvane/route/routes.h"
#include "orvane/utils/design_units.h"
#include "orvane/utils/detached.h"
#include "orvane/vpn_serve/vpn_manager.h"
#include "orvane/widgets/page_parts.h"

namespace ov {

namespace {

// Registered during static initialisation; a page is built only when the lambda is called.
const PageRegistration nodeListRegistration(Routes::nodesList, [] { return new NodeListPage; });

using Kind = NodeRow::Kind;

// The constructor asks for focus twice: its rebuild() after 50 ms, and this request after 100 ms.
constexpr auto kFocusOnCreate = std::chrono::milliseconds(100);
constexpr auto kFocusAfterBuild = std::chrono::milliseconds(50);
constexpr std::chrono::milliseconds kSlideOut{300};
// One frame of the spinning rings while delays are tested.
constexpr std::chrono::milliseconds kRingFrame{40};

}  // namespace

// ---- NodeListView ----

namespace {

// The list's scroll bar, shaded at its top as the list beside it is once scrolled.
class ShadedScrollBar : public QScrollBar {
public:
    ShadedScrollBar(StripShadow &shadow, QWidget *parent) : QScrollBar(Qt::Vertical, parent), shadow_(shadow) {}

protected:
    void paintEvent(QPaintEvent *event) override {
        QScrollBar::paintEvent(event);
        if (value() <= 0) return;
        QPainter painter(this);
        shadow_.paint(painter, width(), devicePixelRatioF());
    }

private:
    // The view's own shadow, shared so that one setColor() changes the strip over the list and
    // over the bar alike.
    StripShadow &shadow_;
};

}  // namespace

NodeListView::NodeListView(NodeRowsModel &model, NodeRowDelegate &delegate, QWidget *parent)
    : QListView(parent), model_(model), delegate_(delegate), shadow_(du(10)) {
    setObjectName(QStringLiteral("nodeList"));
    // Replacing the bar deletes the default one, so it comes before the step below and before the
    // page connects to the bar.
    setVerticalScrollBar(new ShadedScrollBar(shadow_, this));
    setModel(&model);
    setItemDelegate(&delegate);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);  // the page takes the keys
    setMouseTracking(false);
    setUniformItemSizes(false);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // Every pixel is painted here: Qt may then scroll by moving pixels.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(du(24));
}

// The bar is a separate widget with its own paint event, so updating the viewport alone would
// leave the old colour on it.
void NodeListView::setShadowColor(const QColor &color) {
    shadow_.setColor(color);
    viewport()->update(overlay());
    verticalScrollBar()->update();
}

bool NodeListView::shadowed() const { return verticalScrollBar()->value() > 0; }

// Where each pinned row is painted, in viewport coordinates. A row keeps its natural place until
// it would rise above the rows stacked before it. With heights 40 and 30 and natural tops -100 and
// 20, the first goes to 0 and the second to max(20, 40) = 40; with a natural top of 200 the second
// stays at 200.
QList<std::pair<int, QRect>> NodeListView::pinnedRects() const {
    QList<std::pair<int, QRect>> pinned;
    int stacked = 0;
    for (const int i : model_.pinnedRows()) {
        const QRect natural = visualRect(model_.index(i));
        const int height = NodeRowDelegate::heightOf(model_.rowAt(i).kind);
        const int top = std::max(natural.top(), stacked);
        pinned.append({i, QRect(0, top, viewport()->width(), height)});
        stacked = top + height;
    }
    return pinned;
}

// The part of the viewport whose pixels do not simply scroll with the rows: the visible pinned
// rows and, once scrolled, the shadow strip.
QRegion NodeListView::overlay() const {
    QRegion region;
    const QRect visible = viewport()->rect();
    for (const auto &[row, rect] : pinnedRects()) region += rect & visible;
    if (shadowed()) region += QRect(0, 0, visible.width(), shadow_.depth());
    return region;
}

// Height of the unbroken stack of pinned rows at the top; one still in its natural place further
// down does not count. Rows at 0-39, 40-69 and 200-229 give 70. The +1 is there because
// QRect::bottom() is the last pixel inside.
int NodeListView::pinnedHeight() const {
    int height = 0;
    for (const auto &[row, rect] : pinnedRects()) {
        if (rect.top() <= height) height = rect.bottom() + 1;
    }
    return height;
}

// A pinned row answers with the place it is painted at, not the one it scrolled to; hit tests
// depend on this.
QRect NodeListView::rowRect(int row) const {
    for (const auto &[pinnedRow, rect] : pinnedRects()) {
        if (pinnedRow == row) return rect;
    }
    return visualRect(model_.index(row));
}

// Pinned rows are asked first because they cover scrolled rows that indexAt() would find at the
// same point. Gives -1 where there is no row.
int NodeListView::rowAt(const QPoint &point) const {
    const auto pinned = pinnedRects();
    for (auto it = pinned.crbegin(); it != pinned.crend(); ++it) {
        if (it->second.contains(point)) return it->first;
    }
    const QModelIndex index = indexAt(point);
    return index.isValid() ? index.row() : -1;
}

// The base class is not called, so QListView's own press handling stays out of it. Any button but
// the left clears the pressed row, which also cancels a tap in progress.
void NodeListView::mousePressEvent(QMouseEvent *event) {
    pressedRow_ = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint()) : -1;
}

void NodeListView::mouseMoveEvent(QMouseEvent *) {}

// The second press of a double click counts as an ordinary press, so two quick clicks give two
// taps.
void NodeListView::mouseDoubleClickEvent(QMouseEvent *event) { mousePressEvent(event); }

// A tap needs press and release on the same row. The pressed row is cleared before the signal, so
// no slot runs with a stale one.
void NodeListView::mouseReleaseEvent(QMouseEvent *event) {
    const QPoint point = event->position().toPoint();
    const int row = rowAt(point);
    const int pressed = pressedRow_;
    pressedRow_ = -1;
    if (row >= 0 && row == pressed) emit rowTapped(row, point);
}

// The background painter has its own scope because it must end before QListView opens a painter on
// the same viewport.
void NodeListView::paintEvent(QPaintEvent *event) {
    {
        // Under the rows, where there are none (the viewport is opaque).
        QPainter background(viewport());
        background.fillRect(event->rect(), OVThemeManager::shared().tokens().color_bg_2());
    }
    QListView::paintEvent(event);
    // The pinned rows over the scrolled ones, and the strip's shadow over both.
    QPainter painter(viewport());
    const qreal ratio = viewport()->devicePixelRatioF();
    for (const auto &[row, rect] : pinnedRects()) {
        if (rect.bottom() < 0 || rect.top() > viewport()->height() || !event->region().intersects(rect)) continue;
        delegate_.paintRow(painter, model_.rowAt(row), rect, ratio);
    }
    if (shadowed()) shadow_.paint(painter, viewport()->width(), ratio);
    // Remembered for scrollContentsBy(), which must know where pinned rows and shadow were last
    // drawn to erase them after a move.
    painted_ = overlay();
}

void NodeListView::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    // The pixels moved, the pinned rows and the shadow with them: paint those again where they
    // went and where they belong.
    painted_.translate(dx, dy);
    // Scrolling down by 30 gives dy = -30: a header drawn at 0-39 now has its pixels at -30 to 9
    // but belongs at 0-39 again, so both places are repainted. Moves before the next paint add up
    // in painted_.
    viewport()->update(painted_ | overlay());
}

// ---- NodeListPage ----

NodeListPage::NodeListPage(QWidget *parent)
    : QWidget(parent),
      logic_(NodeListLogic::shared()),
      manager_(logic_.vpnManager()),
      model_(std::make_unique<NodeRowsModel>()),
      network_(new NetworkPixmaps(this)),
      delegate_(new NodeRowDelegate(*model_, context_, *network_, this)) {
    setObjectName(QStringLiteral("nodeListPage"));
    setFocusPolicy(Qt::StrongFocus);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    title_ = new PageTitleBar(S::current().modeAndLocations(), false, this);
    title_->setObjectName(QStringLiteral("nodeListTitle"));
    layout->addWidget(title_);

    strip_ = new QWidget(this);
    strip_->setObjectName(QStringLiteral("modeStrip"));
    strip_->setAutoFillBackground(true);
    auto *stripLayout = new QHBoxLayout(strip_);
    stripLayout->setContentsMargins(0, du(4), 0, du(10));
    slider_ = new SliderSwitch(logic_, strip_);
    slider_->setFixedHeight(du(44));
    stripLayout->addWidget(slider_);
    layout->addWidget(strip_);

    view_ = new NodeListView(*model_, *delegate_, this);
    layout->addWidget(view_, 1);

    scrollAnimation_.setTargetObject(view_->verticalScrollBar());
    scrollAnimation_.setPropertyName("value");
    scrollAnimation_.setEasingCurve(QEasingCurve::InOutCubic);

    animationTimer_.setInterval(kRingFrame);
    connect(&animationTimer_, &QTimer::timeout, this, [this] {
        // A full turn takes 20 frames of 40 ms, or 800 ms; fmod keeps the value below 1.
        context_.turn = std::fmod(context_.turn + 0.05, 1.0);
        view_->viewport()->update();
    });

    connect(view_, &NodeListView::rowTapped, this, &NodeListPage::onTap);
    // Every move of the bar is stored, whether by wheel, keyboard animation or code, for
    // restoreOffset() to read.
    connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { logic_.state().setScrollOffset(value); });
    connect(network_, &NetworkPixmaps::loaded, view_->viewport(), qOverload<>(&QWidget::update));
    connect(model_.get(), &NodeRowsModel::testingChanged, this, &NodeListPage::updateAnimationTimer);

    // These sources often change together, and each only schedules, so a burst costs one rebuild.
    logic_.listen(this, QString(), [this] { scheduleRebuild(); });
    connect(&manager_, &VPNManager::updated, this, &NodeListPage::scheduleRebuild);
    connect(&manager_, &VPNManager::curNodeChanged, this, &NodeListPage::scheduleRebuild);
    connect(&manager_, &VPNManager::isConnectedChanged, this, &NodeListPage::scheduleRebuild);
    // Only the paint context depends on this flag, so the rows are left as they are.
    connect(&logic_, &NodeListLogic::isFavoritesTestingChanged, this, [this] {
        refreshContext();
        view_->viewport()->update();
    });
    connect(&logic_, &NodeListLogic::isFavoritesLoadingChanged, this, &NodeListPage::scheduleRebuild);
    connect(&logic_, &NodeListLogic::focusRequested, this, [this] { setFocus(); });
    applyTheme();
    // The rebuild runs at once rather than being scheduled; its refreshContext() also picks up the
    // new dark flag.
    OVThemeManager::shared().watch(this, [this] {
        applyTheme();
        delegate_->dropPixmaps();
        rebuild();
        update();
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) setFocus();
    });

    logic_.setScroller(this);
    rebuild();
    requestFocusSoon(kFocusOnCreate);
}

NodeListPage::~NodeListPage() {
    // A newer page may already have registered itself as the scroller; only this page's own
    // registration is withdrawn.
    if (logic_.scroller() == this) logic_.setScroller(nullptr);
    // An un-star whose slide did not finish is still meant.
    for (auto it = slides_.begin(); it != slides_.end(); ++it) startDetached(logic_.colNode(it->first), "favourite removal");
}

// Runs rebuild() on the next turn of the event loop, however often it is called before then. The
// timer is bound to the page and dies with it.
void NodeListPage::scheduleRebuild() {
    if (rebuildPending_) return;
    rebuildPending_ = true;
    QTimer::singleShot(0, this, [this] { rebuild(); });
}

// Copies what the delegate paints from out of the manager and the logic. Favourites are kept by
// ip, the identity of a node, so a star can be looked up without comparing nodes.
void NodeListPage::refreshContext() {
    context_.current = manager_.curNode();
    context_.connected = manager_.isConnected();
    context_.favourites.clear();
    for (const NodePtr &favourite : logic_.favoriteNodes()) context_.favourites.insert(favourite->ip());
    context_.hasFavourites = !logic_.favoriteNodes().isEmpty();
    context_.favouritesTesting = logic_.isFavoritesTesting();
    context_.favouritesLoading = logic_.isFavoritesLoading();
    context_.dark = OVThemeManager::shared().isDarkMode();
    updateAnimationTimer();
}

void NodeListPage::rebuild() {
    // Cleared first, so a change that arrives during the rebuild schedules another.
    rebuildPending_ = false;
    refreshContext();
    const int offset = view_->verticalScrollBar()->value();
    model_->setRows(buildNodeRows(logic_));
    // A reset may move the list: keep the place the user was at.
    if (view_->verticalScrollBar()->value() != offset) view_->verticalScrollBar()->setValue(offset);
    restoreOffset();
    // refreshContext() has already set the timer, but from the old rows; a country under test may
    // only be found in the new ones.
    updateAnimationTimer();
    view_->viewport()->update();
    requestFocusSoon(kFocusAfterBuild);
}

// A new page starts at 0 without the bar signalling a change, so a stored 480 survives until this
// moves the bar there. A user who scrolls to the top stores 0, and is then not pulled back down.
void NodeListPage::restoreOffset() {
    // After the layout settles: a list at 0 goes back to where the user left it.
    QPointer<NodeListPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        QScrollBar *bar = self->view_->verticalScrollBar();
        const double stored = self->logic_.state().scrollOffset();
        if (self->attached() && bar->value() == 0 && stored > 0) bar->setValue(qRound(stored));
    });
}

void NodeListPage::requestFocusSoon(std::chrono::milliseconds delay) {
    Clock::shared().schedule(delay, this, [this] {
        // Checked when the delay ends, since the page may have been hidden meanwhile.
        if (isVisible() && focusPolicy() != Qt::NoFocus) setFocus();
    });
}

// Runs the ring timer exactly while the favourites are tested or loaded, or a listed country is
// tested. A running timer is not started again, as that would restart its interval and delay the
// next frame.
void NodeListPage::updateAnimationTimer() {
    bool testing = context_.favouritesTesting || context_.favouritesLoading;
    for (const NodeRow &row : model_->rows()) {
        if (testing) break;
        testing = row.kind == Kind::Country && row.node->isTesting();
    }
    if (testing && !animationTimer_.isActive()) animationTimer_.start();
    if (!testing) animationTimer_.stop();
}

bool NodeListPage::stripShadowed() const { return view_->shadowed(); }

// Counts the buttons of rows that touch the viewport, pinned rows at their painted place. A row
// lying under a pinned one still counts.
int NodeListPage::latencyButtonCount() const {
    int count = 0;
    const QRect visible = view_->viewport()->rect();
    for (int i = 0; i < model_->rowCount(); ++i) {
        const QRect rect = view_->rowRect(i);
        if (!rect.intersects(visible)) continue;
        if (delegate_->latencyButton(model_->rowAt(i), rect)) ++count;
    }
    return count;
}

void NodeListPage::onTap(int row, QPoint point) {
    // The hit test uses rowRect(), so a pinned header is tested where the user sees it.
    act(row, delegate_->hitTest(model_->rowAt(row), view_->rowRect(row), point));
}

void NodeListPage::tapRow(int row, NodeRowHit hit) { act(row, hit); }

// Carries out a tap, from the mouse or from tapRow(). Indexes outside the model are ignored.
void NodeListPage::act(int index, NodeRowHit hit) {
    if (index < 0 || index >= model_->rowCount()) return;
    const NodeRow row = model_->rowAt(index);
    switch (row.kind) {
    case Kind::Smart:
        // The smart row switches to a default-constructed node and needs a signed-in user;
        // otherwise the sign-in sheet opens and nothing switches.
        if (logic_.assertUserState()) startDetached(logic_.switchNode(NodeModel()), "node switch");
        break;
    case Kind::FavouritesHeader:
        // A latency hit counts only while the delegate gives the row a button; otherwise it
        // toggles the group like a tap elsewhere on the row.
        if (hit == NodeRowHit::Latency && delegate_->latencyButton(row, view_->rowRect(index))) {
            startDetached(logic_.testFavourites(), "favourites latency");
        } else {
            logic_.toggleFavourites();
        }
        break;
    case Kind::FavouritesEmpty:
        if (hit == NodeRowHit::Refresh) {
            startDetached(logic_.getcolNodes(true), "favourites refresh");
        } else {
            logic_.toggleFavourites();
        }
        break;
    case Kind::Favourite:
        if (hit == NodeRowHit::Star) {
            // The user is checked before the slide, so the row does not leave for a change that
            // cannot be made. For a free node the check is skipped and no sheet opens.
            if (row.node->isFree() || logic_.assertUserState()) slideOut(row.node);
        } else {
            logic_.chooseNode(row.node);
        }
        break;
    case Kind::CustomizedHeader: logic_.toggleCustomized(); break;
    case Kind::CustomEmpty: startDetached(logic_.contactCustomer(), "support page"); break;
    case Kind::Area: logic_.toggleArea(row.node->area()); break;
    case Kind::Country:
        if (hit == NodeRowHit::Latency && delegate_->latencyButton(row, view_->rowRect(index))) {
            startDetached(logic_.testGroup(row.node), "country latency");
        } else {
            logic_.toggleCountry(row.node, row.custom);
        }
        break;
    case Kind::City:
        if (hit == NodeRowHit::Star) {
            // No slide here: the star changes directly, and starNode() gets the node without a
            // check by the page.
            logic_.starNode(row.node);
        } else {
            logic_.chooseNode(row.node);
        }
        break;
    default: break;
    }
}

// Animates the row from 0 to 1 and only then removes the favourite.
void NodeListPage::slideOut(const NodePtr &favourite) {
    const QString ip = favourite->ip();
    // colNode() toggles, so a second slide for the same node would add it back.
    if (slides_.contains(ip)) return;
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(int(kSlideOut.count()));
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    connect(animation, &QVariantAnimation::valueChanged, this, [this, ip](const QVariant &value) {
        context_.slideOut[ip] = value.toDouble();
        view_->viewport()->update();
    });
    connect(animation, &QVariantAnimation::finished, this, [this, ip] {
        // Taken out of slides_ before the removal starts, so the destructor cannot start it a
        // second time, and no pointer to the animation stays once it deletes itself.
        const auto slide = slides_.take(ip);
        context_.slideOut.remove(ip);
        if (slide.first) startDetached(logic_.colNode(slide.first), "favourite removal");
    });
    slides_.insert(ip, {favourite, animation});
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// isVisible() also needs every ancestor shown, so a page in a hidden tab counts as detached.
bool NodeListPage::attached() const { return view_ && view_->isVisible(); }

double NodeListPage::offset() const { return view_->verticalScrollBar()->value(); }

double NodeListPage::maxOffset() const { return view_->verticalScrollBar()->maximum(); }

// Starts from where the bar is now, so a new key during a scroll continues smoothly. The target is
// rounded to whole pixels, 512.6 to 513, and the bar limits it to its range.
void NodeListPage::animateTo(double target, std::chrono::milliseconds duration) {
    scrollAnimation_.stop();
    scrollAnimation_.setDuration(int(duration.count()));
    scrollAnimation_.setStartValue(view_->verticalScrollBar()->value());
    scrollAnimation_.setEndValue(qRound(target));
    scrollAnimation_.start();
}

// The list takes no focus, so keys arrive here. The event is ignored after use to let it go on to
// the parent.
void NodeListPage::keyPressEvent(QKeyEvent *event) {
    logic_.handleKeyEvent(*event);
    event->ignore();
}

void NodeListPage::keyReleaseEvent(QKeyEvent *event) {
    logic_.handleKeyEvent(*event);
    event->ignore();
}

// An attempt made while the page was hidden did nothing, since attached() was false; showing it
// tries again.
void NodeListPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    restoreOffset();
}

void NodeListPage::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), OVThemeManager::shared().tokens().color_bg_2());
}

// The handle's radius follows from its margins: if du(6) is 6, the 1px side margins leave a handle
// 4 wide, and 6 / 2 - 1 = 2 rounds its ends fully. HexArgb keeps the colour's alpha, which the
// default name() format drops.
void NodeListPage::applyTheme() {
    const auto &tokens = OVThemeManager::shared().tokens();
    QPalette palette = strip_->palette();
    palette.setColor(QPalette::Window, tokens.color_bg_2());
    strip_->setPalette(palette);
    // A slim bar over the list's own background.
    view_->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: %1px; margin: 2px 1px; }"
                       "QScrollBar::handle:vertical { background: %2; border-radius: %3px; min-height: 32px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
            .arg(du(6))
            .arg(tokens.color_symbol_16().name(QColor::HexArgb))
            .arg(du(6) / 2 - 1));
    // The dark theme needs a much denser shadow, alpha 140 against 40, to show on its background.
    view_->setShadowColor(OVThemeManager::shared().isDarkMode() ? QColor(0, 0, 0, 140) : QColor(40, 30, 80, 40));
}

}  // namespace ov

#include "moc_node_list_page.cpp"
