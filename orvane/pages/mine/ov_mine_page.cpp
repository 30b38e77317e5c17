/*
 * Builds the Mine page as two sections that read one shared controller state and redraw apart: the
 * user card listens for "user" updates, the action cards for "cards" updates. A change therefore
 * flows from the controller's state through an update id into a rebuild() that throws the
 * section's widgets away and makes new ones. Taps travel the other way, through closures that hold
 * the controller in a QPointer and call its methods; no widget here changes the state itself.
 * Colours are read from the theme tokens while building, so the whole content sits inside a theme
 * builder.
 */
#include "orvane/pages/mine/ov_mine_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainterPath>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/pages/mine/ov_mine_page_logic.h"
#include "orvane/route/page_registry.h"
#include "orvane/utils/design_units.h"
#include "orvane/utils/detached.h"
#include "orvane/widgets/asset_image.h"
#include "orvane/widgets/elided_label.h"
#include "orvane/widgets/image_button.h"
#include "orvane/widgets/ov_assets.h"
#include "orvane/widgets/ov_img_utils.h"
#include "orvane/widgets/ov_theme_builder.h"
#include "orvane/widgets/page_parts.h"

namespace ov {

namespace {

// The factory returns a page without a parent, so whoever opens the route has to take ownership of
// it.
const PageRegistration mineRegistration(QStringLiteral("/mine"), [] { return new OVMinePage; });

constexpr int kAvatarSide = 60;
constexpr int kRowHeight = 54;

// The avatar in an oval.
class Avatar : public QWidget {
public:
    explicit Avatar(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("mineAvatar"));
        setFixedSize(du(kAvatarSide), du(kAvatarSide));
    }

protected:
    // The clip must be set before the image is drawn; it leaves the corners outside the ellipse
    // unpainted. The image is requested at the current device pixel ratio on each paint, so it
    // stays sharp when the window moves to a screen with another scale.
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath oval;
        oval.addEllipse(QRectF(rect()));
        painter.setClipPath(oval);
        painter.drawImage(QPointF(0, 0), OVAssets::render(OVImgUtils::ovMineIconAvatar, QSizeF(size()), devicePixelRatioF()));
    }
};

// The text is parsed as rich text, so callers must escape plain text they put into it. The colour
// goes to the palette and applies where the HTML sets none; the mouse flag lets a click on a link
// reach linkActivated.
QLabel *wrappedText(const QString &html, QColor colour, int size, QWidget *parent) {
    auto *label = new QLabel(html, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    QFont font = label->font();
    font.setPixelSize(sp(size));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// The user card: the sign-in prompt, or the account's id and its e-mail line.
class MineUserCard : public RoundedCard {
public:
    MineUserCard(OVMinePageLogic &logic, QWidget *parent) : RoundedCard(du(16), contentCardColour(), parent), logic_(logic) {
        setObjectName(QStringLiteral("mineUserCard"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(du(18), du(20), du(16), du(20));
        row->setSpacing(du(14));
        row->addWidget(new Avatar(this), 0, Qt::AlignTop);
        body_ = new QWidget(this);
        row->addWidget(body_, 1, Qt::AlignVCenter);
        logic_.listen(this, OVMinePageLogic::kUserUpdate, [this] { rebuild(); });
        rebuild();
    }

private:
    // Starts from an empty body_: the old layout goes first, because a widget accepts one layout
    // and would refuse the new one while it is installed. The search stops at direct children, as
    // deeper widgets die with their parents and deleting them from the same list would free them
    // twice.
    void rebuild() {
        delete body_->layout();
        qDeleteAll(body_->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
        const OVDesignToken &tokens = OVThemeManager::shared().tokens();
        const MinePageState &state = logic_.state();
        auto *column = new QVBoxLayout(body_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(du(6));
        // The handlers below may fire after the controller is gone; the QPointer is null by then
        // and the click does nothing.
        QPointer<OVMinePageLogic> logic(&logic_);
        if (!state.isLoggedIn) {
            auto *prompt = new TapCard(Qt::transparent, 0, body_);
            prompt->setObjectName(QStringLiteral("mineLoginPrompt"));
            auto *line = new QHBoxLayout(prompt);
            line->setContentsMargins(0, 0, 0, 0);
            auto *text = new ElidedLabel(S::current().mineNotLoggedIn(),
                                         OVTextStyle{tokens.color_text_1(), double(sp(20)), 700, {}, {}},
                                         Qt::AlignLeft | Qt::AlignVCenter, prompt);
            text->setObjectName(QStringLiteral("mineLoginText"));
            line->addWidget(text);
            QObject::connect(prompt, &TapCard::tapped, prompt, [logic] {
                if (logic) startDetached(logic->onNavigateLoginPage(), "Mine sign-in");
            });
            column->addWidget(prompt);
            return;
        }
        auto *idLine = new QHBoxLayout;
        idLine->setSpacing(du(2));
        // A record without a user name shows an empty id, and onCopyId() then ignores the copy
        // button.
        auto *id = new ElidedLabel(S::current().mineId(state.userInfo.userName.value_or(QString())),
                                   OVTextStyle{tokens.color_text_1(), double(sp(17)), 600, {}, {}},
                                   Qt::AlignLeft | Qt::AlignVCenter, body_);
        id->setObjectName(QStringLiteral("mineIdText"));
        idLine->addWidget(id, 0);
        auto *copy = new ImageButton(OVImgUtils::ovMineIconCopy, QSizeF(du(16), du(16)), QSize(du(26), du(26)),
                                     std::nullopt, body_);
        copy->setObjectName(QStringLiteral("mineCopyId"));
        QObject::connect(copy, &ImageButton::clicked, copy, [logic] {
            if (logic) logic->onCopyId();
        });
        idLine->addWidget(copy, 0, Qt::AlignVCenter);
        idLine->addStretch(1);
        column->addLayout(idLine);

        auto *emailLine = new QHBoxLayout;
        emailLine->setSpacing(du(6));
        const QString secondary = tokens.color_text_8().name();
        // Being a guest wins over having an address: with isGuest true and an e-mail on record,
        // the card still offers registration. A full account gets the bind link when its e-mail is
        // missing. MineBridge lights the tab's dot for the same two conditions, so keep the two in
        // step.
        if (state.isGuest || !state.userInfo.hasEmail()) {
            const QString link = state.isGuest ? S::current().mineRegister() : S::current().mineBindEmail();
            // The four values are filled in by one arg() call, so a %1 inside a translation is not
            // replaced again. Escaping keeps angle brackets and ampersands in the translations
            // from being read as markup; href is a fixed word that the handler ignores.
            const QString html = QStringLiteral("<span style=\"color:%1\">%2</span><a href=\"bind\" style=\"color:%3\">%4</a>")
                                     .arg(secondary, S::current().mineNoEmail().toHtmlEscaped(),
                                          tokens.color_text_3().name(), link.toHtmlEscaped());
            auto *text = wrappedText(html, tokens.color_text_8(), 13, body_);
            text->setObjectName(QStringLiteral("mineEmailPrompt"));
            QObject::connect(text, &QLabel::linkActivated, text, [logic](const QString &) {
                if (logic) startDetached(logic->onNavigateBindEmailPage(), "Mine e-mail link");
            });
            emailLine->addWidget(text, 1);
            auto *dot = new RedDot(body_);
            dot->setObjectName(QStringLiteral("mineUserDot"));
            emailLine->addWidget(dot, 0, Qt::AlignTop);
        } else {
            // Reached only when hasEmail() is true, which the dereference of the optional relies
            // on.
            auto *email = new ElidedLabel(S::current().mineEmail(*state.userInfo.email),
                                          OVTextStyle{tokens.color_text_8(), double(sp(13)), 400, {}, {}},
                                          Qt::AlignLeft | Qt::AlignVCenter, body_);
            email->setObjectName(QStringLiteral("mineEmailText"));
            emailLine->addWidget(email, 0);
            auto *edit = new ImageButton(OVImgUtils::ovMineIconEdit, QSizeF(du(16), du(16)), QSize(du(26), du(26)),
                                         std::nullopt, body_);
            edit->setObjectName(QStringLiteral("mineEditEmail"));
            QObject::connect(edit, &ImageButton::clicked, edit, [logic] {
                if (logic) startDetached(logic->onNavigateBindEmailPage(), "Mine e-mail edit");
            });
            emailLine->addWidget(edit, 0, Qt::AlignVCenter);
            emailLine->addStretch(1);
        }
        column->addLayout(emailLine);
    }

    OVMinePageLogic &logic_;
    QWidget *body_;
};

// One row of an action card. The name becomes the row's object name, an empty badge means no badge
// image, and action must be set, since calling an empty std::function throws.
struct MineCardItem {
    QString name;
    QString title;
    QString icon;
    QString badge;
    bool redDot = false;
    std::function<void()> action;
};

// The stretch after the title, badge and dot takes the spare width, which keeps those three
// together on the left and the arrow at the right edge.
QWidget *cardRow(const MineCardItem &item, QWidget *parent) {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    auto *row = new TapCard(Qt::transparent, 0, parent);
    row->setObjectName(item.name);
    row->setFixedHeight(du(kRowHeight));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(du(16), 0, du(14), 0);
    line->setSpacing(du(10));
    auto *icon = new AssetImage(OVImgUtils::svgImgName(item.icon), QSizeF(du(22), du(22)), tokens.color_symbol_15(), row);
    icon->setFixedSize(du(22), du(22));
    line->addWidget(icon);
    auto *title = new ElidedLabel(item.title, OVTextStyle{tokens.color_text_1(), double(sp(15)), 500, {}, {}},
                                  Qt::AlignLeft | Qt::AlignVCenter, row);
    title->setObjectName(QStringLiteral("mineCardTitle"));
    line->addWidget(title, 0);
    if (!item.badge.isEmpty()) {
        auto *badge = new AssetImage(OVImgUtils::svgImgName(item.badge), QSizeF(du(16), du(16)), std::nullopt, row);
        badge->setObjectName(QStringLiteral("mineCardBadge"));
        badge->setFixedSize(du(16), du(16));
        line->addWidget(badge);
    }
    if (item.redDot) {
        auto *dot = new RedDot(row);
        dot->setObjectName(QStringLiteral("mineCardDot"));
        line->addWidget(dot);
    }
    line->addStretch(1);
    auto *arrow = new AssetImage(OVImgUtils::ovMineIconCardArrow, QSizeF(du(16), du(16)), tokens.color_symbol_1(), row);
    arrow->setFixedSize(du(16), du(16));
    line->addWidget(arrow);
    QObject::connect(row, &TapCard::tapped, row, item.action);
    return row;
}

// Stacks the rows in list order without gaps. Before scaling, four rows take 4 + 4 * 54 + 4 = 224
// units and five take 278.
QWidget *card(const QList<MineCardItem> &items, QWidget *parent) {
    auto *box = new RoundedCard(du(16), contentCardColour(), parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, du(4), 0, du(4));
    column->setSpacing(0);
    for (const MineCardItem &item : items) column->addWidget(cardRow(item, box));
    return box;
}

// The action cards; rebuilt when a red dot changes.
class MineCards : public QWidget {
public:
    MineCards(OVMinePageLogic &logic, QWidget *parent) : QWidget(parent), logic_(logic) {
        setObjectName(QStringLiteral("mineCards"));
        new QVBoxLayout(this);
        layout()->setContentsMargins(0, 0, 0, 0);
        layout()->setSpacing(du(14));
        logic_.listen(this, OVMinePageLogic::kCardsUpdate, [this] { rebuild(); });
        rebuild();
    }

private:
    void rebuild() {
        // A deleted widget leaves its layout by itself, so the layout made in the constructor is
        // empty again and can be refilled.
        qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
        const S &s = S::current();
        const MinePageState &state = logic_.state();
        QPointer<OVMinePageLogic> logic(&logic_);
        // Wraps a coroutine action for a row. The controller is tested at the tap, not when the
        // row is built, and the description is kept as a bare pointer, so it must be a string
        // literal or live as long as the row.
        auto run = [logic](QCoro::Task<void> (OVMinePageLogic::*action)(), const char *what) {
            return [logic, action, what] {
                if (logic) startDetached(((*logic).*action)(), what);
            };
        };
        auto call = [logic](void (OVMinePageLogic::*action)()) {
            return [logic, action] {
                if (logic) ((*logic).*action)();
            };
        };
        layout()->addWidget(card({{QStringLiteral("mineCardShare"), s.sharePageTitle(), QStringLiteral("mine/mine_invite_frides.svg"),
                                   QStringLiteral("new_node_list/node_vip_tag.svg"), false,
                                   run(&OVMinePageLogic::toSharePage, "Mine referral card")}},
                                 this));
        // Two rows take their dot from the state: settings from needUpgrade here, community from
        // newCommunity further down.
        QList<MineCardItem> second{
            {QStringLiteral("mineCardAccount"), s.mineAccountSettingDesktop(), QStringLiteral("mine/mine_my_account.svg"), {}, false,
             run(&OVMinePageLogic::onNavigateToAccountSetPage, "Mine account card")},
            {QStringLiteral("mineCardSetting"), s.app_setting_title(), QStringLiteral("mine/mine_setting.svg"), {}, state.needUpgrade,
             call(&OVMinePageLogic::vpnSetting)},
            {QStringLiteral("mineCardSupport"), s.mineSupport(), QStringLiteral("mine/mine_support.svg"), {}, false,
             call(&OVMinePageLogic::onSupportChat)},
        };
        // Added in between so that community stays the last row. The flag is read while building:
        // setStoreBuild() sends no update, so a change shows at the next rebuild.
        if (logic_.showsRateUs()) {
            second.append({QStringLiteral("mineCardRateUs"), s.mineRateUs(), QStringLiteral("mine/mine_rate_us.svg"), {}, false,
                           call(&OVMinePageLogic::onRateUs)});
        }
        second.append({QStringLiteral("mineCardCommunity"), s.community_title(), QStringLiteral("mine/mine_community.svg"), {},
                       state.newCommunity, call(&OVMinePageLogic::community)});
        layout()->addWidget(card(second, this));
    }

    OVMinePageLogic &logic_;
};

// The scrolling content of the page. The final stretch keeps the cards at the top when the
// viewport is taller than they are.
class MineContent : public QWidget {
public:
    explicit MineContent(OVMinePageLogic &logic) {
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(du(24), du(28), du(24), du(24));
        column->setSpacing(du(16));
        column->addWidget(new MineUserCard(logic, content));
        column->addWidget(new MineCards(logic, content));
        column->addStretch(1);
        auto *scroll = contentScrollArea(content, this);
        scroll->setObjectName(QStringLiteral("mineScroll"));
        outer->addWidget(scroll);
    }
};

}  // namespace

OVMinePage::OVMinePage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("minePage"));
    logic_ = &OVMinePageLogic::obtain();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    QPointer<OVMinePageLogic> logic(logic_);
    column->addWidget(new OVThemeBuilder([this, logic]() -> QWidget * {
        // The background is painted by the page and not by the content, so it has to be repainted
        // whenever the content is built anew.
        update();
        if (!logic) return new QWidget;
        return new MineContent(*logic);
    }, this));
}

// The colour is looked up at each paint, so a repaint is enough to follow a theme change.
void OVMinePage::paintEvent(QPaintEvent *) {
    QPainter(this).fillRect(rect(), OVThemeManager::shared().tokens().color_bg_2());
}

}  // namespace ov

#include "moc_ov_mine_page.cpp"
