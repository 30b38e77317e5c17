/*
 * Builds the referral page in layers: the page widget owns the controller, a theme builder holds a
 * factory for the content, and the content draws what the controller's state says. Taps go from
 * the content to the controller, except for the friend's-code button, which asks the page for its
 * dialog. Results come back as "code" and "reward" updates, on which the content reads the shared
 * state again. The controller has to exist before the factory can run, and its initial() is put
 * off until the event loop turns. Each show event asks for the figures again.
 */
#include "orvane/pages/share/ov_share_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/pages/share/ov_share_logic.h"
#include "orvane/route/page_registry.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/design_units.h"
#include "orvane/utils/detached.h"
#include "orvane/widgets/common_alert_widget.h"
#include "orvane/widgets/elided_label.h"
#include "orvane/widgets/flat_text_button.h"
#include "orvane/widgets/horizontal_number_unit_card.h"
#include "orvane/widgets/image_button.h"
#include "orvane/widgets/liner_gradient_button.h"
#include "orvane/widgets/ov_assets.h"
#include "orvane/widgets/ov_img_utils.h"
#include "orvane/widgets/ov_theme_builder.h"
#include "orvane/widgets/page_parts.h"
#include "orvane/widgets/plain_label.h"
#include "orvane/widgets/reward_day_card.h"

namespace ov {

namespace {

const PageRegistration shareRegistration(QStringLiteral("/share"), [] { return new OVSharePage; });

constexpr int kHoursPerDay = 24;

bool isDark() { return OVThemeManager::shared().isDarkMode(); }

// The header picture at the width of the page, its height from its proportions.
class ShareHeader : public QWidget {
public:
    // The picture is chosen once, here, so a switch between light and dark needs a new header. The
    // names come out as "share/share_bg_dt.png" and "share/share_bg_dt_dark.png".
    explicit ShareHeader(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("shareHeader"));
        asset_ = OVImgUtils::imgName(QStringLiteral("share/share_bg") + QStringLiteral("_dt") +
                                     (isDark() ? QStringLiteral("_dark") : QString()) + QStringLiteral(".png"));
        // The fixed vertical policy keeps the layout from stretching the picture; spare height
        // goes to the stretch at the end of the column instead.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const QSizeF natural = OVAssets::naturalSize(asset_);
        // An empty natural size gives height 0 and avoids a division by zero. Otherwise the
        // proportions hold: a picture twice as wide as high gets height 220 at width 440.
        return natural.isEmpty() ? 0 : qRound(width * natural.height() / natural.width());
    }
    QSize sizeHint() const override { return QSize(du(440), heightForWidth(du(440))); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(rect()), du(16), du(16));
        // The image itself is rectangular; the clip is what rounds its corners, so it has to be
        // set before the drawing.
        painter.setClipPath(rounded);
        // The size is in logical pixels and the ratio goes with it, so that the picture stays
        // sharp on dense screens: 440 by 220 at ratio 2 covers 880 by 440 device pixels.
        painter.drawImage(QPointF(0, 0), OVAssets::render(asset_, QSizeF(size()), devicePixelRatioF()));
    }

private:
    QString asset_;
};

// The style must carry a colour, since it is dereferenced without a check. Wrapping is on, so the
// label's height depends on the width its layout gives it.
QLabel *paragraph(const QString &text, const OVTextStyle &style, QWidget *parent) {
    auto *label = new PlainLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(style.font(label->font()));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, *style.color);
    label->setPalette(palette);
    return label;
}

// The code, the link button, the friend's-code entry and the figures.
class ShareContent : public QWidget {
public:
    // Keeps references only, so the controller and the page must outlive this widget. Texts and
    // colours are read while it is being built; a changed theme or language reaches them by
    // building a new content widget, not by updating this one.
    ShareContent(OVShareLogic &logic, OVSharePage &page) : logic_(logic), page_(page) {
        const OVDesignToken &tokens = OVThemeManager::shared().tokens();
        const S &s = S::current();
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        outer->addWidget(new PageTitleBar(s.sharePageTitle(), false, this));

        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(du(20), du(4), du(20), du(24));
        column->setSpacing(du(14));
        column->addWidget(new ShareHeader(content));

        auto *codeCard = new RoundedCard(du(16), contentCardColour(), content);
        codeCard->setObjectName(QStringLiteral("shareCodeCard"));
        auto *codeColumn = new QVBoxLayout(codeCard);
        codeColumn->setContentsMargins(du(18), du(16), du(18), du(18));
        codeColumn->setSpacing(du(8));
        auto *codeTitle = new ElidedLabel(s.shareInviteCode(), OVTextStyle{tokens.color_text_8(), double(sp(13)), 500, {}, {}},
                                          Qt::AlignLeft | Qt::AlignVCenter, codeCard);
        codeColumn->addWidget(codeTitle);
        auto *codeLine = new QHBoxLayout;
        codeLine->setSpacing(du(4));
        code_ = new ElidedLabel(QString(), OVTextStyle{tokens.color_text_1(), double(sp(24)), 700, {}, {}},
                                Qt::AlignLeft | Qt::AlignVCenter, codeCard);
        code_->setObjectName(QStringLiteral("shareCode"));
        codeLine->addWidget(code_);
        auto *copy = new ImageButton(OVImgUtils::ovShareIconCopy, QSizeF(du(18), du(18)), QSize(du(30), du(30)),
                                     tokens.color_symbol_1(), codeCard);
        copy->setObjectName(QStringLiteral("shareCopyCode"));
        connect(copy, &ImageButton::clicked, this, [this] { logic_.onCopy(); });
        codeLine->addWidget(copy);
        // Takes up the rest of the line, so the copy button stays right beside the code however
        // short the code is.
        codeLine->addStretch(1);
        codeColumn->addLayout(codeLine);
        codeColumn->addSpacing(du(6));
        auto *heading = paragraph(s.shareExclusive(), OVTextStyle{tokens.color_text_1(), double(sp(17)), 700, {}, {}}, codeCard);
        heading->setObjectName(QStringLiteral("shareExclusive"));
        codeColumn->addWidget(heading);
        codeColumn->addWidget(paragraph(s.share_des(), OVTextStyle{tokens.color_text_8(), double(sp(13)), 400, {}, {}}, codeCard));
        codeColumn->addSpacing(du(6));
        LinerGradientButton::Options linkOptions;
        linkOptions.height = 46;
        linkOptions.onTap = [this] { logic_.onShareUrl(); };
        auto *invite = new LinerGradientButton(s.shareShareViaLink(), linkOptions, codeCard);
        invite->setObjectName(QStringLiteral("shareInviteNow"));
        codeColumn->addWidget(invite);
        // An empty place under the link button. showReward() puts either the entry button or the
        // inviter's line here and swaps them as the account's state becomes known.
        entrySlot_ = new QVBoxLayout;
        entrySlot_->setContentsMargins(0, 0, 0, 0);
        codeColumn->addLayout(entrySlot_);
        column->addWidget(codeCard);

        figures_ = new RoundedCard(du(16), contentCardColour(), content);
        figures_->setObjectName(QStringLiteral("shareFigures"));
        auto *halves = new QHBoxLayout(figures_);
        halves->setContentsMargins(0, du(4), 0, du(4));
        halves->setSpacing(0);
        column->addWidget(figures_);
        column->addStretch(1);

        auto *scroll = contentScrollArea(content, this);
        scroll->setObjectName(QStringLiteral("shareScroll"));
        outer->addWidget(scroll, 1);

        // The callbacks use code_, entrySlot_ and figures_ without checks, so they are connected
        // only after all three are set.
        logic_.listen(this, OVShareLogic::kCodeUpdate, [this] { showCode(); });
        logic_.listen(this, OVShareLogic::kRewardUpdate, [this] { showReward(); });
        // Fills the widget from the present state. Content built later, when the code and figures
        // are already loaded, would otherwise stay blank until the next update.
        showCode();
        showReward();
    }

private:
    void showCode() { code_->setText(logic_.state().invCode); }

    // Rebuilds the entry line and both figure cards from scratch on each update, so no widget
    // carries over an old value. Figures that are absent count as 0.
    void showReward() {
        const OVDesignToken &tokens = OVThemeManager::shared().tokens();
        const S &s = S::current();
        const OVRewardInfo &reward = logic_.state().rewardInfo;

        // On the first run entry_ is null and the delete does nothing. Later, deleting the widget
        // also takes it out of entrySlot_, so the slot holds one entry at a time.
        delete entry_;
        // hasUpper has three states: absent, true and false. Only a known false gives the button;
        // the other two give the label, with an empty name if the service sent none.
        if (reward.hasUpper && !*reward.hasUpper) {
            auto *button = new FlatTextButton(s.shareInputInvitationCode(), tokens.color_text_1(), sp(15), 600);
            button->setObjectName(QStringLiteral("shareEnterCode"));
            button->setFixedHeight(du(44));
            button->setCursor(Qt::PointingHandCursor);
            connect(button, &QAbstractButton::clicked, this, [this] { page_.showInputDialog(); });
            entry_ = button;
        } else {
            // Also before the first reply: the entry is offered only to an account known to have
            // no inviter.
            auto *inviter = new ElidedLabel(s.shareInputInvitationCode_after(reward.referUserName.value_or(QString())),
                                            OVTextStyle{tokens.color_text_8(), double(sp(14)), 500, {}, {}});
            inviter->setObjectName(QStringLiteral("shareInviter"));
            inviter->setFixedHeight(du(44));
            entry_ = inviter;
        }
        entrySlot_->addWidget(entry_);

        QLayout *halves = figures_->layout();
        // takeAt() hands the layout item over to the caller, and deleting the item does not delete
        // its widget, so both are deleted here.
        while (QLayoutItem *item = halves->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const qint64 sons = reward.sonsCount.value_or(0);
        auto *left = new HorizontalNumberUnitCard(s.shareSuccessfulReferred(), QString::number(sons), s.peoples(double(sons)));
        left->setObjectName(QStringLiteral("shareReferred"));
        halves->addWidget(left);
        const qint64 hours = reward.rewardsCount.value_or(0);
        QWidget *right = nullptr;
        // The reward is counted in hours and shown in days from 24 up: 23 stays "23" with the
        // hours unit, 24 becomes 1 day and 0 hours, and 49 becomes 2 days and 1 hour.
        if (hours < kHoursPerDay) {
            right = new HorizontalNumberUnitCard(s.shareBonusObtained(), QString::number(hours), s.hours(double(hours)));
        } else {
            const qint64 rest = hours % kHoursPerDay;
            right = new RewardDayCard(s.shareBonusObtained(), QString::number(hours / kHoursPerDay), int(rest), s.hours(double(rest)));
        }
        right->setObjectName(QStringLiteral("shareBonus"));
        halves->addWidget(right);
    }

    OVShareLogic &logic_;
    OVSharePage &page_;
    ElidedLabel *code_;
    QVBoxLayout *entrySlot_;
    // Clears itself when the widget is destroyed, so the delete in showReward() cannot meet a
    // stale pointer.
    QPointer<QWidget> entry_;
    RoundedCard *figures_;
};

}  // namespace

OVSharePage::OVSharePage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sharePage"));
    logic_ = new OVShareLogic(this);
    // A controller that is already registered keeps its place, so this page's own controller may
    // stay out of the registry. The page therefore works through logic_ and not through a lookup.
    ControllerRegistry::shared().putIfAbsent(logic_);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new OVThemeBuilder([this]() -> QWidget * {
        // The page paints its own background behind the content, so it has to be repainted along
        // with each new content widget for the two to match.
        update();
        return new ShareContent(*logic_, *this);
    }, this));
    QPointer<OVShareLogic> logic(logic_);
    // Runs after the constructor has returned and the event loop turns. With logic_ as the
    // context, the call is dropped if the controller is destroyed first.
    QTimer::singleShot(0, logic_, [logic] {
        if (logic) logic->initial();
    });
}

OVSharePage::~OVSharePage() {
    // Removes the registration only if it is this page's own; with two pages alive, closing the
    // second must not unregister the first one's controller. logic_ is a child object and still
    // exists at this point.
    if (ControllerRegistry::shared().find<OVShareLogic>() == logic_) ControllerRegistry::shared().remove<OVShareLogic>();
}

// The field edits the text held in the controller's state, so what was typed is there again at the
// next opening. The callbacks hold a guarded pointer and do nothing once the controller is gone.
void OVSharePage::showInputDialog() {
    const S &s = S::current();
    QPointer<OVShareLogic> logic(logic_);
    auto *input = new TextEdit(&logic_->state().inviteCodeController, [logic] {
        if (logic) logic->onPaste();
    }, s.shareInputInvitationCodePlaceholder());
    input->setObjectName(QStringLiteral("shareCodeInput"));
    CommonAlertOptions options;
    options.contentWidget = input;
    // Confirming leaves the dialog to fillInviteCode(), which closes it on success; a code that
    // was refused stays in the field to be corrected.
    options.autoCallBackRight = false;
    options.rightBtnTitle = s.confirm();
    options.rightBtnTapped = [logic] {
        // The text is read at the moment of the tap, so it includes the last edit.
        if (logic) startDetached(logic->fillInviteCode(logic->state().inviteCodeController.text()), "invite code entry");
    };
    CommonAlertWidget::show(QString(), s.shareInputInvitationCodePlaceholder(), options);
}

void OVSharePage::paintEvent(QPaintEvent *) {
    QPainter(this).fillRect(rect(), OVThemeManager::shared().tokens().color_bg_2());
}

// Qt can also send this event when a minimised window is restored, so the request may run more
// often than the page is opened, and even before initial().
void OVSharePage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Each time the page comes on screen the figures are fetched again.
    startDetached(logic_->getRewardInfo(), "referral figures");
}

}  // namespace ov

#include "moc_ov_share_page.cpp"
