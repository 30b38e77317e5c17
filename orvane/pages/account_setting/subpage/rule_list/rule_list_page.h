#pragma once

#include <QWidget>

#include <functional>

#include "orvane/pages/account_setting/subpage/rule_list/rule_list_view.h"

namespace ov {

class RuleListLogic;
class RuleListView;

// A rule-list page: it owns its controller, which the subclass has registered by type, loads
// the stored list and shows the list view, built again on a theme change.
class RuleListPage : public QWidget {
    Q_OBJECT

public:
    RuleListLogic &ruleLogic() const { return *logic_; }
    // The view in force; a theme change replaces it.
    RuleListView *view() const;

protected:
    RuleListPage(RuleListLogic *logic, std::function<RuleListTexts()> texts, Qt::InputMethodHints fieldHints,
                 QWidget *parent);
    void paintEvent(QPaintEvent *event) override;

private:
    RuleListLogic *logic_;
};

}  // namespace ov
