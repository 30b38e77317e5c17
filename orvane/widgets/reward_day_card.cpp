#include "orvane/widgets/reward_day_card.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "orvane/generated/s.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/widgets/elided_label.h"
#include "orvane/widgets/figure_styles.h"

namespace ov {

RewardDayCard::RewardDayCard(const QString &title, const QString &days, int hours, const QString &hoursLabel,
                             QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("rewardDayCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(du(20), 24, du(20), 24);
    column->setSpacing(0);
    title_ = new ElidedLabel(title, figure_styles::caption(), Qt::AlignLeft | Qt::AlignVCenter, this);
    title_->setObjectName(QStringLiteral("cardTitle"));
    column->addWidget(title_);
    column->addStretch(1);

    auto *line = new QHBoxLayout;
    line->setSpacing(0);
    auto addFigure = [&](const QString &text, const char *name) {
        auto *label = new ElidedLabel(text, figure_styles::figure(), Qt::AlignCenter, this);
        label->setObjectName(name);
        figures_ << label;
        line->addWidget(label);
    };
    auto addUnit = [&](const QString &text, const char *name, int before, int after) {
        auto *label = new ElidedLabel(text, figure_styles::unit(), Qt::AlignLeft | Qt::AlignBottom, this);
        label->setObjectName(name);
        figure_styles::alignToFigure(label, figures_.first());
        units_ << label;
        line->addSpacing(before);
        line->addWidget(label, 0, Qt::AlignTop);
        line->addSpacing(after);
    };
    addFigure(days, "cardDays");
    addUnit(S::current().vip_text_day(), "cardDayLabel", du(6), du(6));
    if (hours > 0) {
        addFigure(QString::number(hours), "cardHours");
        addUnit(hoursLabel, "cardHoursLabel", du(6), 0);
    }
    line->addStretch(1);
    column->addLayout(line);

    OVThemeManager *manager = ControllerRegistry::shared().putIfAbsent(&OVThemeManager::shared());
    manager->watch(this, [this] { applyTheme(); });
}

void RewardDayCard::applyTheme() {
    title_->setColour(*figure_styles::caption().color);
    for (ElidedLabel *label : figures_) label->setColour(*figure_styles::figure().color);
    for (ElidedLabel *label : units_) label->setColour(*figure_styles::unit().color);
}

}  // namespace ov

#include "moc_reward_day_card.cpp"
