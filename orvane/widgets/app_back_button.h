#pragma once

#include "orvane/widgets/image_button.h"

namespace ov {

// The back arrow of the app bars: the back vector at 21 by 21 design units, tinted with the
// theme's symbol colour; a tap goes back from the page it is on when that can go back.
class AppBackButton : public ImageButton {
    Q_OBJECT

public:
    explicit AppBackButton(QWidget *parent = nullptr);
};

// The same arrow always in black, for the navigation portal; it shows only while the page it is
// on can go back, and is an empty box otherwise.
class AppBackBlackButton : public ImageButton {
    Q_OBJECT

public:
    explicit AppBackBlackButton(QWidget *parent = nullptr);

    // Whether the arrow shows now.
    bool isShown() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};

}  // namespace ov
