#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace ov {

class FlatTextButton;

// How one general alert looks and behaves.
struct CommonAlertOptions {
    // True: the right button closes the alert before it runs rightBtnTapped.
    bool autoCallBackRight = true;
    // True: a tap on the dimmed background closes the alert.
    bool clickMaskDismiss = true;
    // Shown as the body instead of the message; the alert takes it over.
    QWidget *contentWidget = nullptr;
    // Set on destructive confirmations; changes nothing.
    bool isDelDialog = false;
    std::optional<QString> leftBtnTitle;  // "Cancel" when absent
    // Runs whenever this alert closes, whatever closed it.
    std::function<void()> onDismiss;
    std::function<void()> rightBtnTapped;
    std::optional<QString> rightBtnTitle;       // "OK" when absent
    std::optional<QColor> rightTitleBtnColor;  // the main text colour when absent
    bool showLeftBtn = true;
};

// The general alert: a card over a dimmed background with a title, a body (a text or the
// caller's view) and one or two buttons. There is one at a time, under one tag: showing another
// puts it in the place of the one on screen, whose onDismiss then runs like any other close.
class CommonAlertWidget : public QWidget {
    Q_OBJECT

public:
    static inline const QString kDialogTag = QStringLiteral("ksignoutAlertWidgetDialogKey");

    using Options = CommonAlertOptions;

    // Shows the alert and returns at once; nothing is shown on a window without an overlay layer.
    static void show(const QString &message, const QString &title, Options options = {});
    // Closes the alert on screen; with none, nothing happens (other dialogs, the loading box and
    // toasts are left alone).
    static void dissmiss();

    // The horizontal offset of the alert: the tab rail's 70, or 0 over the sign-in sheet and on
    // the splash page.
    static int horizontalOffset();

protected:
    void paintEvent(QPaintEvent *event) override;
    // Keyboard alone (the TV layout has no pointer): the alert, or the text field it carries,
    // takes the focus as it shows; Enter on the alert is its right button, Escape closes it.
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    CommonAlertWidget(const QString &message, const QString &title, Options options);
    void applyTheme();

    Options options_;
    QLabel *title_;
    QLabel *message_ = nullptr;
    QWidget *line_;
    QWidget *divider_ = nullptr;
    FlatTextButton *left_ = nullptr;
    FlatTextButton *right_;
};

}  // namespace ov
