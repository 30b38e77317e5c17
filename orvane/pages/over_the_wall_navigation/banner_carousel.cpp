/*
 * Shows one banner at a time and slides to the next on a timer. Showing the widget arms next_;
 * each firing starts slide_ and arms the timer again, the slide's values go through place(), and
 * its end moves current_ on by one. Until that end current_ still names the outgoing banner, which
 * is also the one a tap reports. Hiding stops both the timer and the slide, and showing arms the
 * timer afresh.
 */
#include "orvane/pages/over_the_wall_navigation/banner_carousel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include "orvane/pages/over_the_wall_navigation/page_indicator.h"
#include "orvane/utils/design_units.h"
#include "orvane/widgets/link_preview_card.h"
#include "orvane/widgets/network_image.h"

namespace ov {

namespace {
constexpr int kRadius = 12;

QWidget *bannerView(const OverTheWallNavigationBannerEntity &banner, QWidget *parent) {
    if (banner.imgUrl.isEmpty()) return new QWidget(parent);
    if (BannerCarousel::isPicture(banner.imgUrl)) {
        NetworkImage::Options options;
        options.fit = NetworkImage::Fit::Cover;
        options.cornerRadius = du(kRadius);
        return new NetworkImage(QUrl(banner.imgUrl), options, parent);
    }
    return new LinkPreviewCard(QUrl(banner.imgUrl), du(kRadius), parent);
}
}  // namespace

BannerCarousel::BannerCarousel(const QList<OverTheWallNavigationBannerEntity> &banners, QWidget *parent)
    : QWidget(parent), slide_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("bannerCarousel"));
    setCursor(Qt::PointingHandCursor);
    for (int i = 0; i < banners.size(); ++i) {
        QWidget *view = bannerView(banners.at(i), this);
        view->setObjectName(QStringLiteral("banner_%1").arg(i));
        // The views let the mouse through, so that presses reach the carousel and its own tap
        // handling.
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
        items_ << view;
    }
    if (items_.size() > 1) {
        indicator_ = new PageIndicator(int(items_.size()), QColor(255, 255, 255, 110), Qt::white, this);
        indicator_->raise();
    }
    slide_->setDuration(int(kSlide.count()));
    slide_->setEasingCurve(QEasingCurve::InOutCubic);
    slide_->setStartValue(0.0);
    slide_->setEndValue(1.0);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) { place(value.toDouble()); });
    // Stopping a slide midway does not emit finished, so only a completed slide advances the
    // index. With three banners, index 2 wraps to 0.
    connect(slide_, &QVariantAnimation::finished, this, [this] {
        current_ = (current_ + 1) % int(items_.size());
        place(0);
        if (indicator_) indicator_->setPosition(current_);
        emit currentChanged(current_);
    });
}

bool BannerCarousel::isPicture(const QString &imgUrl) {
    return imgUrl.endsWith(QLatin1String("jpg")) || imgUrl.endsWith(QLatin1String("png")) ||
           imgUrl.endsWith(QLatin1String("jpeg"));
}

bool BannerCarousel::isTurning() const { return next_.isActive() || slide_->state() == QAbstractAnimation::Running; }

void BannerCarousel::setInterval(std::chrono::milliseconds interval) {
    interval_ = interval;
    // Only a pending wait is restarted with the new length; a hidden carousel picks it up when
    // shown.
    if (next_.isActive()) turnLater();
}

void BannerCarousel::showEvent(QShowEvent *) {
    if (items_.size() > 1) turnLater();
}

void BannerCarousel::hideEvent(QHideEvent *) {
    next_.stop();
    if (slide_->state() == QAbstractAnimation::Running) {
        slide_->stop();
        // The interrupted slide is undone: the current banner returns to the left edge and its
        // neighbour is hidden.
        place(0);
    }
}

void BannerCarousel::resizeEvent(QResizeEvent *) {
    place(0);
    if (indicator_) indicator_->move((width() - indicator_->width()) / 2, height() - du(12));
}

// The wait is armed again as the slide starts, so the interval runs from one start to the next,
// slide included.
void BannerCarousel::turnLater() {
    next_.start(interval_, [this] {
        turn();
        turnLater();
    });
}

void BannerCarousel::turn() {
    if (items_.size() > 1 && slide_->state() != QAbstractAnimation::Running) slide_->start();
}

// Lays out the current banner and its successor for a slide that is `offset` done. At width 400
// and offset 0.25 the shift is 100: the current one sits at x -100 and the next at 300.
void BannerCarousel::place(double offset) {
    const int count = int(items_.size());
    const int shift = qRound(offset * width());
    for (int i = 0; i < count; ++i) {
        const bool current = i == current_;
        // A lone banner would otherwise count as its own successor.
        const bool next = count > 1 && i == (current_ + 1) % count;
        items_[i]->setVisible(current || (next && offset > 0));
        if (current) items_[i]->setGeometry(-shift, 0, width(), height());
        if (next && !current) items_[i]->setGeometry(width() - shift, 0, width(), height());
    }
}

void BannerCarousel::mousePressEvent(QMouseEvent *event) { pressed_ = event->button() == Qt::LeftButton; }

void BannerCarousel::mouseReleaseEvent(QMouseEvent *event) {
    if (std::exchange(pressed_, false) && rect().contains(event->position().toPoint()) && !items_.isEmpty()) {
        emit tapped(current_);
    }
}

}  // namespace ov

#include "moc_banner_carousel.cpp"
