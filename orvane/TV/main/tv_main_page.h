#pragma once

#include <QList>
#include <QWidget>

#include "orvane/utils/event_bus.h"

class QStackedWidget;

namespace ov {

class TVMainLogic;
class TvTab;

// The TV layout's shell and focus root: a tab bar (Home, Search, Options) over the page of the
// selected tab. The three pages are made once and kept; only the selected one is shown, so no
// arrow reaches a hidden page. The bar is drawn larger while the focus is in it.
class TVMainPage : public QWidget {
    Q_OBJECT
public:
    explicit TVMainPage(QWidget *parent = nullptr);

    QWidget *page(int index) const;
    QStackedWidget *pages() const { return stack_; }
    QWidget *tabBar() const { return bar_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void layoutBar();

    TVMainLogic *logic_;
    QStackedWidget *stack_;
    QWidget *bar_;
    QList<TvTab *> tabs_;
    EventSubscription languageSubscription_;
    bool shown_ = false;
};

}  // namespace ov
