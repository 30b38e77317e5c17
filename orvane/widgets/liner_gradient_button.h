#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QList>

#include <functional>
#include <optional>

#include "orvane/widgets/ov_text_style.h"

namespace ov {

// The yellow gradient button: as wide as its space, `height` high with corners of that radius,
// its label centred on one line. Without a tap action it is disabled and flat grey, whatever
// colours were given, with the label in the accent text colour.
class LinerGradientButton : public QAbstractButton {
    Q_OBJECT

public:
    struct Options {
        std::optional<double> height;  // design units; 49 when absent
        std::optional<OVTextStyle> textStyle;
        std::optional<QList<QColor>> colours;
        std::function<void()> onTap;  // none: disabled
    };

    LinerGradientButton(const QString &label, Options options = {}, QWidget *parent = nullptr);

    int buttonHeight() const { return height_; }
    // Equal to the height: a full pill.
    int cornerRadius() const { return height_; }
    // The label's style after the merge (and the disabled reset).
    OVTextStyle labelStyle() const;
    // The background's colours, left to right.
    QList<QColor> backgroundColours() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Options options_;
    int height_;
};

}  // namespace ov
