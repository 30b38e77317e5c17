/*
 * Builds the home tab inside the theme builder's callback and copies the home logic's state into
 * it. build() makes the widget tree and points the members at it; refresh() then fills it, and
 * runs again when the logic notifies or the language changes, while the node manager's signals
 * renew the server card alone. A move of the toggle goes to the logic and its outcome comes back
 * through refresh(), so the logic is obtained before the first build. The page paints its own
 * background from a cached picture, and places the urgent bar and the invite banner by hand over
 * the body.
 */
#include "orvane/pages/home/home_page.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "orvane/app/shell_collaborators.h"
#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/pages/home/home_connect_button.h"
#include "orvane/pages/home/home_page_logic.h"
#include "orvane/pages/home/home_server_card.h"
#include "orvane/pages/node_list/node_list_logic.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/route/page_registry.h"
#include "orvane/route/routes.h"
#include "orvane/route/shell_tabs.h"
#include "orvane/utils/design_units.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/prefs.h"
#include "orvane/vpn_serve/vpn_manager.h"
#include "orvane/widgets/asset_image.h"
#include "orvane/widgets/draggable_widget.h"
#include "orvane/widgets/marquee_text.h"
#include "orvane/widgets/ov_assets.h"
#include "orvane/widgets/ov_img_utils.h"
#include "orvane/widgets/ov_theme_builder.h"
#include "orvane/widgets/plain_label.h"

namespace ov {

namespace {

const PageRegistration homeRegistration(Routes::home, [] { return new HomePage; });

constexpr int kTitleHeight = 56;
constexpr int kTopRoom = 100;  // room above the state text for the urgent bar or the invite banner
// Height over width of the banner picture; placeOverlays() derives the height from the width, so
// 440 wide gives 64 high.
constexpr double kInviteRatio = 64.0 / 440.0;
constexpr int kFloatSide = 56;

// Matches "zh" anywhere in the locale name, so zh_CN and zh_TW both count.
bool isChinese() { return S::currentLocaleName().contains(QLatin1String("zh")); }

bool inviteDue() { return OVCommonUtils::showInviteCommissionActivity(OVUser::shared()); }

// A press and release on `target` without moving: the floating entry is also dragged.
class TapWatcher : public QObject {
public:
    TapWatcher(QWidget *target, std::function<void()> onTap) : QObject(target), onTap_(std::move(onTap)) {
        target->installEventFilter(this);
    }

protected:
    // Positions are global because the target itself moves under the pointer during a drag; local
    // ones would hardly change and a drag would pass for a tap. A release without a recorded press
    // is ignored.
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::MouseButtonPress) {
            pressAt_ = static_cast<QMouseEvent *>(event)->globalPosition();
        } else if (event->type() == QEvent::MouseButtonRelease && pressAt_) {
            const QPointF moved = static_cast<QMouseEvent *>(event)->globalPosition() - *pressAt_;
            pressAt_.reset();
            // Sum of both distances: with du(6) at 6, a shift of 3 and 2 is still a tap, one of 4
            // and 3 is not.
            if (moved.manhattanLength() < du(6)) onTap_();
        }
        // Never swallows the event, so the press and release still reach the target and dragging
        // keeps working.
        return false;
    }

private:
    std::function<void()> onTap_;
    std::optional<QPointF> pressAt_;
};

// The red bar of the urgent notice: a bell, then the text scrolling.
class UrgentBar : public QWidget {
public:
    // Takes over the marquee, which build() creates without a parent; from here on it is destroyed
    // with the bar.
    UrgentBar(MarqueeText *marquee, QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("homeUrgentBar"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(du(14), 0, du(14), 0);
        row->setSpacing(du(8));
        row->addWidget(new AssetImage(OVImgUtils::ovHomeNotification, QSizeF(du(18), du(18)), std::nullopt, this));
        marquee->setParent(this);
        marquee->setTextStyle(Qt::white, sp(14), 500);
        // The text scrolls over the bar's straight middle: it paints its own red there.
        marquee->setBackdrop(kColour);
        row->addWidget(marquee, 1);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath bar;
        bar.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.fillPath(bar, kColour);
    }

private:
    // Read as alpha, red, green, blue: fully opaque. The bar and the marquee's backdrop share it,
    // so no edge shows where the text scrolls.
    static inline const QColor kColour = QColor::fromRgba(0xFFF0453A);
};

// The invite banner: its picture with the invitation line over it.
class InviteBanner : public QWidget {
public:
    explicit InviteBanner(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("homeInviteBanner"));
        setCursor(Qt::PointingHandCursor);
        asset_ = OVImgUtils::imgName(isChinese() ? QStringLiteral("invite_zh.png") : QStringLiteral("invite_en.png"));
    }
    const QString &asset() const { return asset_; }

protected:
    // Its picture is drawn on a worker from the moment its size is known (a shown banner's size
    // comes before its first paint); the paint takes it, or waits for what is left of it.
    void resizeEvent(QResizeEvent *) override {
        // The old picture fits the old size only; a null picture makes the next paint render
        // again.
        picture_ = QImage();
        (void)OVAssets::prepare(asset_, QSizeF(size()), devicePixelRatioF());
    }
    void paintEvent(QPaintEvent *) override {
        if (picture_.isNull()) picture_ = OVAssets::render(asset_, QSizeF(size()), devicePixelRatioF());
        QPainter painter(this);
        painter.drawImage(QPoint(0, 0), picture_);
        QFont font = this->font();
        font.setPixelSize(sp(15));
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(Qt::white);
        // Leaves a square as wide as the banner is high free on the left. At 440 by 64 with
        // unscaled units the text starts at 74 and has 350 to fill before it is elided.
        const QRect text = rect().adjusted(height() + du(10), 0, -du(16), 0);
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(font).elidedText(S::current().shareDescription(), Qt::ElideRight, text.width()));
    }
    // The widget gets the release even when the pointer has left it, so the test of the position
    // lets the user call off a press by moving away.
    void mouseReleaseEvent(QMouseEvent *event) override {
        // The referral page: the route this banner was meant for does not exist.
        if (!rect().contains(event->position().toPoint())) return;
        if (ShellTabs *tabs = ShellTabs::locate()) tabs->toNamed(Routes::share);
    }

private:
    QString asset_;
    QImage picture_;
};

}  // namespace

HomePage::HomePage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("homePage"));
    logic_ = HomePageLogic::obtain();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // A freshly built tree has no connection text and its overlays are hidden, so refresh() has to
    // follow each build() before the tree is handed over.
    column->addWidget(new OVThemeBuilder([this]() -> QWidget * {
        QWidget *built = build();
        refresh();
        return built;
    }, this));
    logic_->listen(this, QString(), [this] { refresh(); });
    VPNManager &manager = NodeListLogic::shared().vpnManager();
    // The guard covers the time without a built card: card_ is a QPointer and turns null when its
    // tree is deleted.
    connect(&manager, &VPNManager::updated, this, [this] {
        if (card_) card_->refresh();
    });
    connect(&manager, &VPNManager::curNodeChanged, this, [this] {
        if (card_) card_->refresh();
    });
}

// Returns the root of a new tree, either the plain content or the draggable wrapper around it. The
// members set here are QPointers, so they follow the newest tree and become null, not dangling, if
// it is destroyed. Everything refresh() touches has to be created here.
QWidget *HomePage::build() {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("homeContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *title = new PlainLabel(S::current().applicationName(), content);
    title->setObjectName(QStringLiteral("homeTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setFixedHeight(du(kTitleHeight));
    QFont titleFont = title->font();
    titleFont.setPixelSize(sp(18));
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, tokens.color_text_1());
    title->setPalette(titlePalette);
    column->addWidget(title);

    auto *body = new QWidget(content);
    body->setObjectName(QStringLiteral("homeBody"));
    body_ = body;
    // The overlays are in no layout, so eventFilter() has to move them whenever the body changes
    // size.
    body->installEventFilter(this);
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(du(28), du(kTopRoom), du(28), 0);
    bodyColumn->setSpacing(0);

    auto *state = new PlainLabel(body);
    state->setObjectName(QStringLiteral("homeConnectText"));
    state->setAlignment(Qt::AlignCenter);
    QFont stateFont = state->font();
    stateFont.setPixelSize(sp(28));
    stateFont.setWeight(QFont::Bold);
    state->setFont(stateFont);
    QPalette statePalette = state->palette();
    statePalette.setColor(QPalette::WindowText, tokens.color_text_1());
    state->setPalette(statePalette);
    connectText_ = state;
    bodyColumn->addWidget(state);
    bodyColumn->addSpacing(du(16));

    const QString sectionAsset = OVImgUtils::imgName(OVThemeManager::shared().isDarkMode()
                                                         ? QStringLiteral("win_home_connect_bg_dark.png")
                                                         : QStringLiteral("win_home_connect_bg.png"));
    auto *section = new AssetImage(sectionAsset, QSizeF(du(300), du(120)), std::nullopt, body);
    section->setObjectName(QStringLiteral("homeConnectSection"));
    section->setFixedSize(du(300), du(120));
    // The button's callback may outlive the logic; the QPointer then turns a tap into nothing.
    QPointer<HomePageLogic> logic(logic_);
    auto *button = new HomeConnectButton(
        [logic](bool on) {
            if (logic) logic->toggle(on);
        },
        section);
    // No layout holds the button. The section's size is fixed, so the centre worked out once stays
    // right as long as the button keeps its size.
    button->move((section->width() - button->width()) / 2, (section->height() - button->height()) / 2);
    button_ = button;
    bodyColumn->addWidget(section, 0, Qt::AlignHCenter);
    bodyColumn->addSpacing(du(40));

    NodeListLogic &nodes = NodeListLogic::shared();
    auto *card = new HomeServerCard(nodes.vpnManager(), nodes, body);
    connect(card, &HomeServerCard::tapped, this, [] {
        ShellCollaborators::shared().refreshFavouriteNodes();
        if (ShellTabs *tabs = ShellTabs::locate()) tabs->toDesktopNodesPage();
    });
    card_ = card;
    bodyColumn->addWidget(card);
    bodyColumn->addStretch(1);
    column->addWidget(body, 1);

    auto *marquee = new MarqueeText;
    marquee->setObjectName(QStringLiteral("homeUrgentText"));
    marquee_ = marquee;
    // Children of the body but not of its column, so they take no room there. Both stay hidden
    // until refresh() decides which one is due.
    urgentBar_ = new UrgentBar(marquee, body);
    urgentBar_->hide();
    invite_ = new InviteBanner(body);
    invite_->hide();

    // Without the floating entry the content itself is the root; with it the draggable widget
    // receives both the content and the entry.
    if (!isChinese() || OVCommonUtils::isReviewStorePackage()) return content;
    auto *entry = new AssetImage(OVImgUtils::imgName(QStringLiteral("home_float.png")), QSizeF(du(kFloatSide), du(kFloatSide)));
    entry->setObjectName(QStringLiteral("homeFloatEntry"));
    entry->setCursor(Qt::PointingHandCursor);
    // The offset is chosen once per build: 190 if the invite is due at that moment, otherwise 130.
    auto *draggable = new DraggableWidget(content, entry, du(kFloatSide), du(kFloatSide), -du(8),
                                          du(inviteDue() ? 190 : 130));
    draggable->setObjectName(QStringLiteral("homeDraggable"));
    new TapWatcher(entry, [] {
        if (ShellTabs *tabs = ShellTabs::locate()) tabs->toNamed(Routes::overTheWallNavigationHome);
    });
    return draggable;
}

void HomePage::refresh() {
    // The logic can notify while no tree stands. One pointer is enough to test, since build() sets
    // it together with the others used below.
    if (!connectText_) return;
    HomePageState &state = logic_->state();
    const bool connected = state.phase() == ConnectPhase::connected;
    const QString background = backgroundAsset(connected);
    // The asset name depends on both theme and connection, so comparing it catches either change
    // and spares a new render when neither happened.
    if (background != backgroundAsset_) {
        backgroundAsset_ = background;
        background_ = QImage();
        update();
    }
    connectText_->setText(state.connectText());
    // This is also what sends the thumb back: if the logic refuses a connect, it sets the switch
    // to off and the next refresh lands here.
    button_->setOn(state.switchState());
    button_->setConnected(connected);
    button_->setLongLanguage(OVCommonUtils::isLongLanguage());
    marquee_->setText(state.urgentNotice);
    urgentBar_->setVisible(state.showUrgentNotice);
    // Both overlays sit at the top of the body, so the urgent notice displaces the invite.
    invite_->setVisible(!state.showUrgentNotice && inviteDue());
    card_->refresh();
    placeOverlays();
}

void HomePage::placeOverlays() {
    if (!body_) return;
    const int width = body_->width();
    // With unscaled units and a body 488 wide, the bar is 456 by 36 and the banner 440 by 64. The
    // banner then ends at 72, within the 100 left free above the state text.
    urgentBar_->setGeometry(du(16), du(12), width - 2 * du(16), du(36));
    const int inviteWidth = width - 2 * du(24);
    invite_->setGeometry(du(24), du(8), inviteWidth, qRound(inviteWidth * kInviteRatio));
    urgentBar_->raise();
    invite_->raise();
}

// Only watches: the resize is passed on, so the body still handles it itself.
bool HomePage::eventFilter(QObject *watched, QEvent *event) {
    if (watched == body_ && event->type() == QEvent::Resize) placeOverlays();
    return QWidget::eventFilter(watched, event);
}

void HomePage::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) refresh();
}

void HomePage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    background_ = QImage();
}

QString HomePage::backgroundAsset(bool connected) {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    return OVImgUtils::imgName(connected ? tokens.win_home_bg_on() : tokens.win_home_bg_off());
}

// Callable before any page or logic exists, which is why it reads the stored flag instead of the
// logic's phase.
void HomePage::prepareBackground(const QSize &size, qreal devicePixelRatio) {
    (void)OVAssets::prepare(backgroundAsset(prefs::connected.value()), QSizeF(size), devicePixelRatio);
}

void HomePage::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // The picture's size counts device pixels: a page of 400 by 700 at ratio 1.5 needs 600 by
    // 1050. Comparing it also catches a move to a screen with another ratio, where no resize need
    // occur.
    if (background_.isNull() || background_.size() != size() * devicePixelRatioF()) {
        background_ = OVAssets::render(backgroundAsset_, QSizeF(size()), devicePixelRatioF());
    }
    painter.drawImage(QPoint(0, 0), background_);
}

}  // namespace ov

#include "moc_home_page.cpp"
