#pragma once

#include <QPointer>
#include <QWidget>

namespace ov {

class BannerCarousel;
class CategorySlider;
class NavigationHomePageLogic;

// The navigation portal's home ("/overTheWallNavigationHome"): the banner carousel, the
// categories in a paged slider with an edit mode that hides a category for good, the hot
// sites, and the first-visit tips over everything. Its controller lives as long as the page.
class NavigationHomePage : public QWidget {
    Q_OBJECT

public:
    explicit NavigationHomePage(QWidget *parent = nullptr);
    ~NavigationHomePage() override;

    NavigationHomePageLogic &logic() const { return *logic_; }
    CategorySlider *slider() const { return slider_; }
    BannerCarousel *carousel() const { return carousel_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    QWidget *buildBody();
    QWidget *buildTips();
    void askToHide(int position);

    NavigationHomePageLogic *logic_;
    QWidget *content_ = nullptr;
    QPointer<QWidget> tips_;
    QPointer<CategorySlider> slider_;
    QPointer<BannerCarousel> carousel_;
};

}  // namespace ov
