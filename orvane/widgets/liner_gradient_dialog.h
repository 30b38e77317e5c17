#pragma once

#include <QWidget>

namespace ov {

class ElidedLabel;
class ImageButton;
class LinerGradientButton;

// A dialog card with a peach-to-white gradient: a title, the caller's content and a Confirm
// button; a close button sits over its top right corner. Confirm and close both go back
// (closing the dialog it is shown in).
class LinerGradientDialog : public QWidget {
    Q_OBJECT

public:
    LinerGradientDialog(const QString &title, QWidget *content, QWidget *parent = nullptr);

    LinerGradientButton *confirmButton() const { return confirm_; }
    ImageButton *closeButton() const { return close_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    LinerGradientButton *confirm_;
    ImageButton *close_;
};

}  // namespace ov
