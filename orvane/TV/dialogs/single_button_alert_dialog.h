#pragma once

#include "orvane/TV/dialogs/tv_dialog_panel.h"

namespace ov {

class TvDialogButton;

// The TV notice: a title, a text and one button ("alert-ok") that closes it. The button takes
// the focus when it opens; the focus goes back to what had it before when it closes.
class SingleButtonAlertDialog : public TvDialogPanel {
    Q_OBJECT
public:
    static inline const QString kTag = QStringLiteral("tv-single-button-alert");

    SingleButtonAlertDialog(const QString &title, const QString &content, const QString &buttonText,
                            QWidget *parent = nullptr);

    // Returns at once.
    static void show(const QString &content, const QString &buttonText, const QString &title);

    TvDialogButton *button() const { return button_; }

private:
    TvDialogButton *button_;
};

}  // namespace ov
