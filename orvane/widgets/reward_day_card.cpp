/*
 * Builds a card with a caption above one centred row of large figures, each followed by its unit
 * label. The constructor creates the labels and collects them in lists by role; applyTheme,
 * registered with the theme manager, then only recolours them, so a theme change leaves the layout
 * as it is.
 */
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
    // Laid out as the number card that stands beside it on the referral page: its title and
    // figures then line up with that card's, centred in the same way.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 17, 0, 0);
    column->setSpacing(0);
    // This stretch and the one after the row share the spare height, which centres both lines
    // below the top margin.
    column->addStretch(1);
    title_ = new ElidedLabel(title, figure_styles::caption(), Qt::AlignCenter, this);
    title_->setObjectName(QStringLiteral("cardTitle"));
    column->addWidget(title_);

    auto *line = new QHBoxLayout;
    line->setSpacing(0);
    line->addStretch(1);
    auto addFigure = [&](const QString &text, const char *name) {
        auto *label = new ElidedLabel(text, figure_styles::figure(), Qt::AlignCenter, this);
        label->setObjectName(name);
        figures_ << label;
        line->addWidget(label);
    };
    auto addUnit = [&](const QString &text, const char *name, int before, int after) {
        auto *label = new ElidedLabel(text, figure_styles::unit(), Qt::AlignLeft | Qt::AlignBottom, this);
        label->setObjectName(name);
        // Units align to the first figure, so figures_ must not be empty here: a figure has to be
        // added before the first unit.
        figure_styles::alignToFigure(label, figures_.first());
        units_ << label;
        line->addSpacing(before);
        line->addWidget(label, 0, Qt::AlignTop);
        if (after > 0) line->addSpacing(after);
    };
    addFigure(days, "cardDays");
    // The trailing gap exists only when an hours figure follows; with hours at 0 or below the row
    // ends at the day unit.
    addUnit(S::current().vip_text_day(), "cardDayLabel", du(6), hours > 0 ? du(6) : 0);
    if (hours > 0) {
        addFigure(QString::number(hours), "cardHours");
        addUnit(hoursLabel, "cardHoursLabel", du(6), 0);
    }
    line->addStretch(1);
    column->addLayout(line);
    column->addStretch(1);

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
