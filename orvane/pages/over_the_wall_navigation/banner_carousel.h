#pragma once

#include <QList>
#include <QWidget>

#include <chrono>

#include "engine/clock.h"
#include "orvane/pages/over_the_wall_navigation/over_the_wall_navigation_banner_entity.h"

class QVariantAnimation;

namespace ov {

class PageIndicator;

// The portal home's banners, one in view, turning to the next every 5 s with an 800 ms slide
// and looping without end; the turning stops while the carousel is hidden. An indicator at the
// bottom marks the banner on show. Picture: nothing for an empty address, the picture itself
// for a "jpg", "png" or "jpeg" address, else a preview of the page.
class BannerCarousel : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kInterval{5000};
    static constexpr std::chrono::milliseconds kSlide{800};

    explicit BannerCarousel(const QList<OverTheWallNavigationBannerEntity> &banners, QWidget *parent = nullptr);

    // Whether the banner at `imgUrl` is drawn as a picture (else as a page preview).
    static bool isPicture(const QString &imgUrl);

    int currentIndex() const { return current_; }
    bool isTurning() const;
    void setInterval(std::chrono::milliseconds interval);
    // The banner views, in order.
    const QList<QWidget *> &items() const { return items_; }

signals:
    void currentChanged(int index);
    void tapped(int index);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void turnLater();
    void turn();
    void place(double offset);

    QList<QWidget *> items_;
    int current_ = 0;
    std::chrono::milliseconds interval_ = kInterval;
    ClockTimer next_;
    QVariantAnimation *slide_;
    PageIndicator *indicator_ = nullptr;
    bool pressed_ = false;
};

}  // namespace ov
