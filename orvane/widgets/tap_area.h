#pragma once

#include <QWidget>

#include <functional>

namespace ov {

// A plain area that runs its action when a left-button press is released inside it: the tap
// target of the settings rows, the package rows, the sign-in form's "remember" line and small
// icons. No highlight, no focus; the pointing hand over it.
class TapArea : public QWidget {
    Q_OBJECT

public:
    explicit TapArea(std::function<void()> onTap, QWidget *parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> onTap_;
};

}  // namespace ov
