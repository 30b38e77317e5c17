/*
 * Builds the one-button notice on top of the shared dialog panel: the panel lays out title and
 * text, and a centred pill button goes below them. Pressing the button looks up the overlay entry
 * around the dialog and closes that entry. The static show() only creates the dialog and passes it
 * to the overlay host through showAs().
 */
#include "orvane/TV/dialogs/single_button_alert_dialog.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "orvane/TV/dialogs/tv_dialog_button.h"
#include "orvane/TV/focus/tv_focus.h"
#include "orvane/TV/widgets/tv_style.h"
#include "orvane/route/overlay_entry.h"
#include "orvane/route/overlay_host.h"

namespace ov {

namespace {
constexpr int kAlertWidth = 560;
constexpr QSize kButton(350, 68);
}  // namespace

SingleButtonAlertDialog::SingleButtonAlertDialog(const QString &title, const QString &content,
                                                 const QString &buttonText, QWidget *parent)
    : TvDialogPanel(title, content, kAlertWidth, parent) {
    setObjectName(kTag);
    auto *holder = new QWidget(this);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    button_ = new TvDialogButton(buttonText, QColor::fromRgba(TvStyle::kYellowStart),
                                 QColor::fromRgba(TvStyle::kOrangeEnd), QColor::fromRgba(TvStyle::kDarkText),
                                 TvDialogButton::Look::Pill, holder);
    button_->focusItem()->id = QStringLiteral("alert-ok");
    button_->focusItem()->autofocus = true;
    button_->setObjectName(QStringLiteral("alert-ok"));
    button_->setFixedSize(kButton);
    button_->setOnPressed([this] {
        // The button closes the dialog it sits on.
        if (OverlayEntry *entry = OverlayEntry::enclosing(this)) entry->close();
    });
    // Equal stretches centre the fixed-size button: 560 less the panel's two 36 px margins leaves
    // 488, so (488 - 350) / 2 = 69 px stay free on each side.
    row->addStretch();
    row->addWidget(button_);
    row->addStretch();
    column()->addWidget(holder);
}

// The pointer is not kept: showAs() hands the dialog to the host or, without one, schedules its
// deletion.
void SingleButtonAlertDialog::show(const QString &content, const QString &buttonText, const QString &title) {
    (new SingleButtonAlertDialog(title, content, buttonText))->showAs(kTag);
}

}  // namespace ov

#include "moc_single_button_alert_dialog.cpp"
