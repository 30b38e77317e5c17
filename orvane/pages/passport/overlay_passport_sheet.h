#pragma once

#include <QPointer>
#include <QWidget>

#include "orvane/pages/passport/passport_sheet.h"
#include "orvane/route/navigator_host.h"

class QStackedWidget;

namespace ov {

class OverlayEntry;

// The sheet's own navigator: the sign-in pages push and pop inside it, so nothing they open
// leaves the sheet. Painted in the theme's first background. While it exists the sign-in pages
// reach it through SignInServices::sheetNavigator.
class PassportSheetView : public QWidget, public NavigatorHost {
    Q_OBJECT
public:
    enum class Page { login, signup, scanToLogin };

    // Opens on the sign-up page when `registerPage` is set, else on the sign-in page.
    explicit PassportSheetView(bool registerPage, QWidget *parent = nullptr);

    void push(Page page);
    void push(QWidget *page);
    bool canPop() const override;
    void pop() override;
    QWidget *currentPage() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Escape is the navigation bar's icon: the page before, or the sheet closes.
    void keyPressEvent(QKeyEvent *event) override;

private:
    // A keyboard alone (the TV layout has no pointer) can type at once: the page's first field
    // takes the focus, else the sheet itself.
    void focusFirstField();

    QStackedWidget *stack_;
};

// The sheet as a dialog of the window's overlay layer, sliding up from the bottom edge over
// 300 ms; one at a time under its tag.
class OverlayPassportSheet : public PassportSheet {
public:
    OverlayPassportSheet();

    void show(bool registerPage, std::function<void()> onClosed) override;
    void close() override;
    bool isMounted() const override;

private:
    QPointer<OverlayEntry> entry_;
};

}  // namespace ov
