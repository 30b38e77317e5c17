/*
 * Puts the tab pages in a stack that fills the window and lays the tab bar over it. The selected
 * index and the bar's active flag live in TVMainLogic; when it updates, or the language changes,
 * rebuild() applies them to the stack, the titles and the bar's geometry. Tabs and pages are
 * matched purely by position, so their orders must agree.
 */
#include "orvane/TV/main/tv_main_page.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStackedWidget>

#include <algorithm>
#include <cmath>
#include <utility>

#include "orvane/TV/focus/tv_focus.h"
#include "orvane/TV/home/tv_home_page.h"
#include "orvane/TV/main/tv_main_logic.h"
#include "orvane/TV/main/tv_tab.h"
#include "orvane/TV/widgets/tv_style.h"
#include "orvane/TV/options/option_page.h"
#include "orvane/TV/search/tv_search_page.h"
#include "orvane/generated/s.h"
#include "orvane/route/main_page_queue.h"
#include "orvane/route/page_registry.h"
#include "orvane/utils/event_bus.h"
#include "orvane/utils/event_keys.h"

namespace ov {

namespace {

// The constructor of this static object registers the route during static initialisation; the
// factory makes a new page on each call.
const PageRegistration tvMainRegistration(QStringLiteral("/TVMainPage"), [] { return new TVMainPage; });

constexpr int kTabWidth = 150;
constexpr int kTabTextPadding = 16;  // either side of the title inside its pill
constexpr int kTabHeight = 52;
constexpr int kTabGap = 12;
constexpr int kBarPadding = 8;

// The bar behind the tabs: a soft dark pill.
class TabBarFace : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 255, 255, 28), 1));
        painter.setBrush(QColor(20, 22, 34, 200));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
    }
};

}  // namespace

TVMainPage::TVMainPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tv-main-page"));
    setAutoFillBackground(true);
    // The TV design is dark in either desktop theme.
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0x0D, 0x0E, 0x17));
    p.setColor(QPalette::Base, QColor(0x0D, 0x0E, 0x17));
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Text, Qt::white);
    setPalette(p);
    TvFocusRoot::attach(this);
    logic_ = TVMainLogic::obtain();

    stack_ = new QStackedWidget(this);
    stack_->setObjectName(QStringLiteral("tv-pages"));
    // The order home, search, options has to match the titles in rebuild(), since one index
    // selects both the tab and the page.
    stack_->addWidget(new TVHomePage);
    stack_->addWidget(new TVSearchPage);
    stack_->addWidget(new OptionPage);

    bar_ = new TabBarFace(this);
    bar_->setObjectName(QStringLiteral("tabbar"));
    // TVMainLogic finds the tabs through this region when it has to put the focus back on the bar.
    logic_->tabBarRegion = TvFocusRegion::attach(bar_, QStringLiteral("tabbar"), TvEnter::Restore, TvEdge::Stop, TvEdge::Leave);
    for (int i = 0; i < TVMainLogic::kTabCount; ++i) tabs_ << new TvTab(i, logic_, bar_);

    logic_->listen(this, QString(), [this] { rebuild(); });
    languageSubscription_ = EventBus::shared().listen([this](const QString &event) {
        if (event == EventKeys::klocalLanguageStoreKey) rebuild();
    });
    rebuild();
}

QWidget *TVMainPage::page(int index) const { return stack_->widget(index); }

void TVMainPage::rebuild() {
    const S &s = S::current();
    const QStringList titles{s.tv_tab_home(), s.tv_tab_search(), s.tv_tab_options()};
    // Titles are set before layoutBar(), which measures them to find the width of the tabs. The
    // titles list needs an entry for each tab.
    for (int i = 0; i < tabs_.size(); ++i) tabs_[i]->setTitle(titles[i]);
    stack_->setCurrentIndex(logic_->currentIndex());
    layoutBar();
    for (TvTab *tab : std::as_const(tabs_)) tab->update();
}

void TVMainPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    stack_->setGeometry(rect());
    layoutBar();
}

void TVMainPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A page can be shown many times; only the first show is reported to the queue.
    if (std::exchange(shown_, true)) return;
    MainPageQueue::pageShown(this);
}

// Computes the bar afresh from the titles, the page's width and the active flag, so it runs after
// a change to any of them.
void TVMainPage::layoutBar() {
    // Larger while the focus is in the bar.
    const bool active = logic_->isTabBarActive();
    const int grow = active ? 2 : 0;
    const int barHeight = active ? 76 : 68;
    // Height and top change together so that the bottom edge stays put: 44 + 76 and 52 + 68 are
    // both 120.
    const int top = active ? 44 : 52;
    // Every pill as wide as the widest title needs, never narrower than the design's 150.
    const QFontMetricsF metrics(TvStyle::font(22, QFont::DemiBold));
    double widest = 0;
    for (const TvTab *tab : std::as_const(tabs_)) widest = std::max(widest, metrics.horizontalAdvance(tab->title()));
    // A widest title of 130.2 gives 131 + 32 = 163 pixels, one of 100 falls back to 150; an active
    // bar adds 2 to either.
    const int tabWidth = std::max(kTabWidth, int(std::ceil(widest)) + 2 * kTabTextPadding) + grow;
    const int tabHeight = kTabHeight + grow;
    // The last term makes the side margins match the space above and below the tabs. Three active
    // tabs of 152 give 456 + 24 + 16 + 22 = 518.
    const int barWidth = int(tabs_.size()) * tabWidth + (int(tabs_.size()) - 1) * kTabGap + 2 * kBarPadding +
                         (barHeight - tabHeight);
    bar_->setGeometry((width() - barWidth) / 2, top, barWidth, barHeight);
    // Half of that extra space plus the padding: 11 + 8 = 19 in the active bar, which leaves 19 on
    // the right as well.
    int x = (barHeight - tabHeight) / 2 + kBarPadding;
    for (TvTab *tab : std::as_const(tabs_)) {
        tab->setGeometry(x, (barHeight - tabHeight) / 2, tabWidth, tabHeight);
        x += tabWidth + kTabGap;
    }
    // The bar overlaps the stack, its sibling, and has to stay on top of it.
    bar_->raise();
}

}  // namespace ov

#include "moc_tv_main_page.cpp"
