#pragma once

#include <QWidget>

#include "orvane/pages/upgrade/upgrade_service.h"

class QLabel;

namespace ov {

class HtmlBodyView;
class LinerGradientButton;

// The update offer: the title, "V" and the version, the release notes in a scrolling box of
// limited height, and "Later" (unless forced) beside "Update Now". Links in the notes go to the
// model's link handler; nothing else in them is opened or loaded from disk.
class UpdateDialog : public QWidget {
    Q_OBJECT
public:
    explicit UpdateDialog(UpdateDialogModel model, QWidget *parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    UpdateDialogModel model_;
};

// "Already the latest version", with a Confirm button and a close icon.
class NoUpgradeDialog {
public:
    // Shows the dialog; a tap outside it closes it too.
    static void show();
};

// The update check shown with the application's loading box and dialogs.
class DialogUpgradePresenter : public UpgradePresenter {
public:
    void showLoading() override;
    void dismissLoading() override;
    std::function<void()> showUpdateDialog(UpdateDialogModel model) override;
};

}  // namespace ov
