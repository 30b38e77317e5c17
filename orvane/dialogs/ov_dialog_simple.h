#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace ov {

class AssetImage;
class FlatTextButton;
class OverlayEntry;

// The two-button confirm dialog: title, text, an optional "Don't show again" check box, then
// Cancel and a right button (by default a red "Delete"). It fills the dialog layer and centres
// its card; it follows theme changes, except a default right-button colour, which keeps the
// value of the appearance in force when the dialog was made.
class OVDialogSimple : public QWidget {
    Q_OBJECT

public:
    struct Options {
        // Absent counts as true: a tap outside the card closes the dialog.
        std::optional<bool> barrierDismissible;
        // Runs before the dialog closes on Cancel.
        std::function<void()> onCancelClick;
        std::optional<QColor> rightBtnColor;
        std::optional<QString> rightBtnTitle;
        // True shows the "Don't show again" row. Absent counts as false.
        std::optional<bool> thereIsNoPrompt;
    };
    // Receives whether the box was ticked (false when the row is hidden).
    using ConfirmAction = std::function<void(bool)>;

    OVDialogSimple(const QString &content, ConfirmAction confirm, const QString &title, Options options = {},
                   QWidget *parent = nullptr);

    // Shows the dialog on the current overlay layer over a barrier of `barrierColor`; nullptr
    // (and the dialog deleted) when there is no layer.
    OverlayEntry *push(QColor barrierColor);

    bool isTicked() const { return ticked_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyTheme();
    void setTicked(bool ticked);
    void placeCard();
    void goBack();

    ConfirmAction confirm_;
    Options options_;
    QColor rightColour_;
    bool ticked_ = false;

    QWidget *card_;
    QLabel *title_;
    QLabel *content_;
    AssetImage *box_ = nullptr;
    QLabel *boxText_ = nullptr;
    QWidget *line_;
    QWidget *divider_;
    FlatTextButton *cancel_;
    FlatTextButton *right_;
};

}  // namespace ov
