/*
 * Provides the widgets of the update check: the update offer, the notice that nothing newer
 * exists, and the presenter through which UpgradeService reaches them. The service passes a model
 * of texts and callbacks; UpdateDialog turns it into labels, release notes and buttons, and does
 * not close itself. Closing goes through the function that showUpdateDialog() returns, so the
 * service decides when the dialog ends. The release notes sit in a scroll area that follows their
 * height up to a limit.
 */
#include "orvane/pages/upgrade/update_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/dialogs/ov_dialog_utils.h"
#include "orvane/generated/s.h"
#include "orvane/route/navigator_host.h"
#include "orvane/route/overlay_host.h"
#include "orvane/utils/design_units.h"
#include "orvane/utils/detached.h"
#include "orvane/widgets/elided_label.h"
#include "orvane/widgets/html_body.h"
#include "orvane/widgets/liner_gradient_button.h"
#include "orvane/widgets/liner_gradient_dialog.h"
#include "orvane/widgets/ov_loading.h"
#include "orvane/widgets/page_parts.h"
#include "orvane/widgets/plain_label.h"

namespace ov {

namespace {

// In design units; du() converts it where it is used.
constexpr int kNotesMaxHeight = 180;
constexpr int kSideInset = 40;  // taken off the usual dialog margins

// The release notes: at most kNotesMaxHeight high, scrolling beyond.
class NotesBox : public QScrollArea {
public:
    NotesBox(HtmlBodyView *view, QWidget *parent) : QScrollArea(parent), view_(view) {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The scroll area takes ownership of the view here. setWidget() also turns on the view's
        // background fill, so switching it off has to come afterwards for the card's colour to
        // show through.
        setWidget(view);
        viewport()->setAutoFillBackground(false);
        view->setAutoFillBackground(false);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // New content can change the wrapped height without any resize of the box, so it needs its
        // own trigger.
        connect(view, &HtmlBodyView::contentChanged, this, [this] { fitHeight(); });
    }
    void fitHeight() {
        // Before the first layout the viewport may have no width yet; the box's own width then
        // stands in.
        const int wanted = view_->heightForWidth(viewport()->width() > 0 ? viewport()->width() : width());
        // If the limit comes to 180 pixels, notes needing 120 get 120, and notes needing 400 get
        // 180 and scroll. A negative answer from the view becomes 0.
        setFixedHeight(std::clamp(wanted, 0, du(kNotesMaxHeight)));
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QScrollArea::resizeEvent(event);
        // A different width wraps the text differently, so the height is worked out again after
        // the base class has resized the viewport.
        fitHeight();
    }

private:
    HtmlBodyView *view_;
};

}  // namespace

UpdateDialog::UpdateDialog(UpdateDialogModel model, QWidget *parent) : QWidget(parent), model_(std::move(model)) {
    setObjectName(QStringLiteral("updateDialog"));
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    const S &s = S::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(du(24), du(28), du(24), du(24));
    column->setSpacing(0);

    auto *title = new ElidedLabel(s.upgradeDiscoverNewVersion1() + u' ' + s.upgradeDiscoverNewVersion2(),
                                  OVTextStyle{tokens.color_text_1(), double(sp(20)), 600, {}, {}}, Qt::AlignCenter, this);
    title->setObjectName(QStringLiteral("updateTitle"));
    column->addWidget(title);
    column->addSpacing(du(6));
    auto *version = new ElidedLabel(QStringLiteral("V") + model_.version,
                                    OVTextStyle{tokens.color_text_2(), double(sp(14)), 500, {}, {}}, Qt::AlignCenter, this);
    version->setObjectName(QStringLiteral("updateVersion"));
    column->addWidget(version);
    column->addSpacing(du(16));

    // Created without a parent because NotesBox adopts it below.
    auto *notes = new HtmlBodyView;
    notes->setObjectName(QStringLiteral("updateNotes"));
    notes->setTextColour(tokens.color_text_1());
    notes->setPixelSize(sp(14));
    notes->setLinkColour(QColor::fromRgba(0xFFF59A0C));
    notes->setHtml(model_.details);
    // The handler is copied into the lambda and may be empty, in which case a click on a link does
    // nothing. Its result is not used.
    auto onLink = model_.onLink;
    connect(notes, &HtmlBodyView::linkActivated, this, [onLink](const QString &link) {
        if (onLink) onLink(link);
    });
    auto *box = new NotesBox(notes, this);
    box->setObjectName(QStringLiteral("updateNotesBox"));
    column->addWidget(box);
    column->addSpacing(du(24));

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(du(12));
    // A model without onLater gets no "Later" button, and "Update Now" then takes the full row.
    // With both present, equal stretch factors share the row evenly.
    if (model_.onLater) {
        LinerGradientButton::Options later;
        later.height = 44;
        // Two equal colours turn the button's gradient into a flat fill.
        later.colours = QList<QColor>{tokens.color_button_9(), tokens.color_button_9()};
        later.textStyle = OVTextStyle{tokens.color_text_1(), std::nullopt, std::nullopt, std::nullopt, std::nullopt};
        later.onTap = model_.onLater;
        auto *button = new LinerGradientButton(s.upgradeUpdateLater(), std::move(later), this);
        button->setObjectName(QStringLiteral("updateLater"));
        buttons->addWidget(button, 1);
    }
    LinerGradientButton::Options now;
    now.height = 44;
    now.textStyle = OVTextStyle{tokens.color_text_on_accent(), std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    now.onTap = model_.onUpdate;
    auto *update = new LinerGradientButton(s.upgradeUpdateNow(), std::move(now), this);
    update->setObjectName(QStringLiteral("updateNow"));
    buttons->addWidget(update, 1);
    column->addLayout(buttons);
}

int UpdateDialog::heightForWidth(int width) const {
    // A layout answers with a negative number when none of its items has a height that depends on
    // the width; the plain size hint is used then.
    const int height = layout()->totalHeightForWidth(width);
    return height >= 0 ? height : layout()->totalSizeHint().height();
}

QSize UpdateDialog::sizeHint() const { return layout()->totalSizeHint(); }

void UpdateDialog::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // Only the rounded shape is filled. The corners outside it are left unpainted, so what lies
    // behind the dialog stays visible there.
    card.addRoundedRect(QRectF(rect()), du(20), du(20));
    painter.fillPath(card, OVThemeManager::shared().tokens().color_bg_1());
}

void NoUpgradeDialog::show() {
    auto *text = new PlainLabel(S::current().upgradeAlreadyTheLatestVersion());
    text->setObjectName(QStringLiteral("noUpgradeText"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setContentsMargins(0, du(16), 0, 0);
    QFont font = text->font();
    font.setPixelSize(sp(15));
    text->setFont(font);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(0xFF262626));
    text->setPalette(palette);
    auto *dialog = new LinerGradientDialog(S::current().upgradeTip(), text);
    dialog->setObjectName(QStringLiteral("noUpgradeDialog"));
    // Started detached, so show() returns at once and does not wait for the user to close the
    // dialog.
    startDetached(OVDialogUtils::dialog(dialog, true), "no-update dialog");
}

void DialogUpgradePresenter::showLoading() { OVLoading::show(); }

void DialogUpgradePresenter::dismissLoading() { OVLoading::dismiss(); }

std::function<void()> DialogUpgradePresenter::showUpdateDialog(UpdateDialogModel model) {
    // Guarded because the dialog can be destroyed before the returned function is called.
    QPointer<UpdateDialog> dialog = new UpdateDialog(std::move(model));
    OverlayHost *host = OverlayHost::current();
    if (!host) {
        // No host has taken the dialog over, so it is deleted here, and the caller gets a function
        // that does nothing.
        delete dialog;
        return [] {};
    }
    // Wider than the usual dialog: two buttons and the release notes share its width.
    DialogOptions options;
    // A tap outside must not close the dialog: the service would not hear of it, and its check
    // would go on waiting.
    options.barrierDismissible = false;
    options.placement.size = OverlayPlacement::Size::FullWidth;
    options.placement.alignment = Qt::AlignVCenter;
    // A usual side margin of 60 design units becomes 20 here, which makes the dialog 80 units
    // wider in total.
    options.placement.margins = QMargins(OVDialogUtils::leftMargin().selector() - du(kSideInset), 0,
                                         OVDialogUtils::rightMargin().selector() - du(kSideInset), 0);
    host->showDialog(dialog, std::move(options));
    return [dialog] {
        if (dialog) NavigatorHost::goBack(dialog);
    };
}

}  // namespace ov

#include "moc_update_dialog.cpp"
