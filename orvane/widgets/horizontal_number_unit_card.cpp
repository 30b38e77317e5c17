/*
 * Lays out a caption above a centred row of a figure and its unit, using three elided labels.
 * Fonts and sizes are set once at construction; a theme change reaches applyTheme(), which renews
 * the colours alone.
 */
#include "orvane/widgets/horizontal_number_unit_card.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "orvane/utils/controller_registry.h"
#include "orvane/widgets/elided_label.h"
#include "orvane/widgets/figure_styles.h"

namespace ov {

HorizontalNumberUnitCard::HorizontalNumberUnitCard(const QString &title, const QString &number, const QString &unit,
                                                   QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("horizontalNumberUnitCard"));
    auto *column = new QVBoxLayout(this);
    // The stretches centre the content in what this top margin leaves, so it sits 8.5 pixels below
    // the true middle.
    column->setContentsMargins(0, 17, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);
    title_ = new ElidedLabel(title, figure_styles::caption(), Qt::AlignCenter, this);
    title_->setObjectName(QStringLiteral("cardTitle"));
    column->addWidget(title_);

    auto *line = new QHBoxLayout;
    line->setSpacing(du(6));
    line->addStretch(1);
    number_ = new ElidedLabel(number, figure_styles::figure(), Qt::AlignCenter, this);
    number_->setObjectName(QStringLiteral("cardNumber"));
    unit_ = new ElidedLabel(unit, figure_styles::unit(), Qt::AlignLeft | Qt::AlignBottom, this);
    unit_->setObjectName(QStringLiteral("cardUnit"));
    // Works together with the unit's bottom alignment and the AlignTop below: for a figure ascent
    // of 28 and a unit descent of 4 the label is 32 high, and both baselines lie at 28.
    figure_styles::alignToFigure(unit_, number_);
    line->addWidget(number_);
    line->addWidget(unit_, 0, Qt::AlignTop);
    line->addStretch(1);
    column->addLayout(line);
    column->addStretch(1);

    OVThemeManager *manager = ControllerRegistry::shared().putIfAbsent(&OVThemeManager::shared());
    manager->watch(this, [this] { applyTheme(); });
}

void HorizontalNumberUnitCard::applyTheme() {
    // Dereferencing is valid because each of the three shared styles sets a colour.
    title_->setColour(*figure_styles::caption().color);
    number_->setColour(*figure_styles::figure().color);
    unit_->setColour(*figure_styles::unit().color);
}

}  // namespace ov

#include "moc_horizontal_number_unit_card.cpp"
