#pragma once

#include <QWidget>

namespace ov {

class ElidedLabel;

// A reward card of the referral page: a caption, then the days (and the hours when there are
// any) as large figures with their labels, laid out as HorizontalNumberUnitCard.
class RewardDayCard : public QWidget {
    Q_OBJECT

public:
    RewardDayCard(const QString &title, const QString &days, int hours, const QString &hoursLabel,
                  QWidget *parent = nullptr);

private:
    void applyTheme();

    ElidedLabel *title_;
    QList<ElidedLabel *> figures_;
    QList<ElidedLabel *> units_;
};

}  // namespace ov
