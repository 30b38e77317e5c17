#pragma once

#include <QAbstractButton>

#include <chrono>
#include <functional>

class QVariantAnimation;

namespace ov {

// The toggle widget alone (no title or row): SwitchSettingRow and the debug page place it.
// A 60 by 32 pill, yellow gradient when on and the theme's button colour when off, with a white
// knob that slides to the new side in 200 ms. It shows the value it is given; a tap only calls
// the action.
class AppSettingItemSwitch : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kWidth = 60;
    static constexpr int kHeight = 32;
    static constexpr int kKnob = 24;
    static constexpr std::chrono::milliseconds kSlide{200};

    AppSettingItemSwitch(bool value, std::function<void()> onTap, QWidget *parent = nullptr);

    bool value() const { return value_; }
    // Shows `value`, sliding the knob when it changed.
    void setValue(bool value);
    // 0 at the left end, 1 at the right end.
    double knobPosition() const { return position_; }

    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool value_;
    double position_;
    std::function<void()> onTap_;
    QVariantAnimation *slide_;
};

}  // namespace ov
