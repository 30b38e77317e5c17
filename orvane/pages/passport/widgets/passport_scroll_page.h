#pragma once

#include <QPointer>
#include <QWidget>

#include "engine/clock.h"

class QScrollArea;
class QVBoxLayout;

namespace ov {

class PassportNavBar;

// The frame of the sheet's form pages: the bar over a scrolling column whose content is at
// least as high as the page and whose bottom padding is the on-screen keyboard's height. A
// press outside a control takes the focus away from the fields. When a field takes the focus,
// the keyboard's height is read after 400 ms and the field is scrolled to 24 above it when it
// lies below. Object name of the scroll area: "passportScroll".
class PassportScrollPage : public QWidget {
    Q_OBJECT

public:
    explicit PassportScrollPage(QWidget *parent = nullptr);
    ~PassportScrollPage() override;

    // Puts `bar` above the scrolling column.
    void setBar(PassportNavBar *bar);
    PassportNavBar *bar() const { return bar_; }
    // The column the page adds its rows to.
    QVBoxLayout *column() const { return column_; }
    QScrollArea *scrollArea() const { return scroll_; }
    double keyboardInset() const { return keyboardInset_; }
    // Takes the focus away from the fields (their focus-loss checks run now).
    void clearFieldFocus();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onFocusChanged(QWidget *now);
    void afterKeyboardWait();
    void setKeyboardInset(double inset);
    void scrollToFocusedField();

    QVBoxLayout *outer_;
    PassportNavBar *bar_ = nullptr;
    QScrollArea *scroll_;
    QWidget *content_;
    QVBoxLayout *column_;
    ClockTimer keyboardWait_;
    double keyboardInset_ = 0;
    QMetaObject::Connection focusWatch_;
};

}  // namespace ov
