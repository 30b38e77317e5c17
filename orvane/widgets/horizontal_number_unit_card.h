#pragma once

#include <QWidget>

namespace ov {

class ElidedLabel;

// A figure card of the referral page: a caption above a large number with its unit.
class HorizontalNumberUnitCard : public QWidget {
    Q_OBJECT

public:
    HorizontalNumberUnitCard(const QString &title, const QString &number, const QString &unit,
                             QWidget *parent = nullptr);

private:
    void applyTheme();

    ElidedLabel *title_;
    ElidedLabel *number_;
    ElidedLabel *unit_;
};

}  // namespace ov
