#pragma once

#include <functional>

#include "orvane/TV/dialogs/tv_dialog_panel.h"

namespace ov {

class TvDialogButton;

// The TV confirmation: a title, a text, Cancel and Confirm. Cancel has the focus when it opens;
// the focus stays on the two buttons. The dialog never closes itself: both actions are the
// caller's, and each is expected to close it first (dismiss()).
class TvCommonDialog : public TvDialogPanel {
    Q_OBJECT
public:
    static inline const QString kTag = QStringLiteral("tv-common-dialog-scope");

    TvCommonDialog(const QString &title, const QString &content, std::function<void()> onCancel,
                   std::function<void()> onConfirm, QWidget *parent = nullptr);

    static void show(const QString &title, const QString &content, std::function<void()> onCancel,
                     std::function<void()> onConfirm);
    static void dismiss();

    TvDialogButton *cancelButton() const { return cancel_; }
    TvDialogButton *confirmButton() const { return confirm_; }

private:
    TvDialogButton *cancel_;
    TvDialogButton *confirm_;
};

}  // namespace ov
