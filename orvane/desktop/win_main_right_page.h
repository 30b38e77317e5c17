#pragma once

#include <QPointer>
#include <QWidget>

#include "orvane/route/navigator.h"

namespace ov {

class WinMainRightLogic;

// The main window's right pane: the navigator of the shown tab, built from the tab's root page
// each time the tab is shown; the navigator left behind goes with every page pushed into it.
// Building the pane registers the home controllers and starts the Mine controller.
class WinMainRightPage : public QWidget {
    Q_OBJECT

public:
    explicit WinMainRightPage(QWidget *parent = nullptr);

    Navigator *navigator() const { return navigator_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showPage(int index);

    QPointer<WinMainRightLogic> logic_;
    QPointer<Navigator> navigator_;
};

}  // namespace ov
