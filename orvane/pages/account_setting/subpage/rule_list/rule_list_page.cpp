/*
 * Ties one controller to a view that can be built many times. The constructor takes the controller
 * over and initialises it before the builder is set up, and each build makes a new RuleListView on
 * that same controller, so what the controller holds outlasts the view.
 */
#include "orvane/pages/account_setting/subpage/rule_list/rule_list_page.h"

#include <QPainter>
#include <QVBoxLayout>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/pages/account_setting/subpage/rule_list/rule_list_logic.h"
#include "orvane/widgets/ov_theme_builder.h"

namespace ov {

RuleListPage::RuleListPage(RuleListLogic *logic, std::function<RuleListTexts()> texts, Qt::InputMethodHints fieldHints,
                           QWidget *parent)
    : QWidget(parent), logic_(logic) {
    logic_->setParent(this);
    logic_->onInit();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The texts come from a function, so they are fetched anew on each build.
    column->addWidget(new OVThemeBuilder([this, texts = std::move(texts), fieldHints]() -> QWidget * {
        // The page paints its own background from the theme, so it needs a repaint besides the new
        // view.
        update();
        return new RuleListView(*logic_, texts(), fieldHints);
    }, this));
}

RuleListView *RuleListPage::view() const { return findChild<RuleListView *>(); }

void RuleListPage::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), OVThemeManager::shared().tokens().color_bg_2());
}

}  // namespace ov

#include "moc_rule_list_page.cpp"
