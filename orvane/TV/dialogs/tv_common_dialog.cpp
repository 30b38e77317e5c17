/*
 * Builds the two-button confirmation: the panel supplies title and text, and a centred row with
 * Cancel and Confirm goes under them. The row is a focus region of its own. A button runs the
 * callback it was given and nothing more, so closing is a separate step, which finds the dialog
 * through the current host by the tag it was shown under.
 */
#include "orvane/TV/dialogs/tv_common_dialog.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "orvane/TV/dialogs/tv_dialog_button.h"
#include "orvane/TV/focus/tv_focus.h"
#include "orvane/TV/widgets/tv_style.h"
#include "orvane/generated/s.h"
#include "orvane/route/overlay_host.h"

namespace ov {

namespace {
constexpr int kCommonDialogWidth = 520;
constexpr QSize kDialogButton(196, 54);
}  // namespace

TvCommonDialog::TvCommonDialog(const QString &title, const QString &content, std::function<void()> onCancel,
                               std::function<void()> onConfirm, QWidget *parent)
    : TvDialogPanel(title, content, kCommonDialogWidth, parent) {
    setObjectName(kTag);
    auto *buttons = new QWidget(this);
    buttons->setObjectName(QStringLiteral("tv-common-dialog-buttons"));
    // With both edges on Stop, an arrow that finds no further button in the row is taken but moves
    // nothing: Right on Confirm stays on Confirm.
    TvFocusRegion::attach(buttons, QStringLiteral("tv-common-dialog-buttons"), TvEnter::Restore, TvEdge::Stop,
                          TvEdge::Stop);
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);
    // The same colour at both ends of the gradient gives Cancel a flat face.
    cancel_ = new TvDialogButton(S::current().common_cancel(), QColor::fromRgba(TvStyle::kGrey),
                                 QColor::fromRgba(TvStyle::kGrey), Qt::white, TvDialogButton::Look::Inset, buttons);
    cancel_->setObjectName(QStringLiteral("tv-common-dialog-cancel"));
    cancel_->setFixedSize(kDialogButton);
    // Cancel is the one that takes the focus when the dialog opens.
    cancel_->focusItem()->autofocus = true;
    cancel_->setOnPressed(std::move(onCancel));
    confirm_ = new TvDialogButton(S::current().confirm(), QColor::fromRgba(TvStyle::kYellowStart),
                                  QColor::fromRgba(TvStyle::kOrangeEnd), QColor::fromRgba(TvStyle::kDarkText),
                                  TvDialogButton::Look::Inset, buttons);
    confirm_->setObjectName(QStringLiteral("tv-common-dialog-confirm"));
    confirm_->setFixedSize(kDialogButton);
    confirm_->setOnPressed(std::move(onConfirm));
    row->addStretch();
    row->addWidget(cancel_);
    row->addWidget(confirm_);
    row->addStretch();
    column()->addWidget(buttons);
}

// The callbacks move into the buttons, so what they capture must stay valid as long as the dialog
// lives.
void TvCommonDialog::show(const QString &title, const QString &content, std::function<void()> onCancel,
                          std::function<void()> onConfirm) {
    (new TvCommonDialog(title, content, std::move(onCancel), std::move(onConfirm)))->showAs(kTag);
}

// Does nothing without a host; showAs() shows nothing in that case either.
void TvCommonDialog::dismiss() {
    if (OverlayHost *host = OverlayHost::current()) host->dismissDialog(kTag);
}

}  // namespace ov

#include "moc_tv_common_dialog.cpp"
