/*
 * Draws the category tiles by hand and turns mouse input into page drags, taps and edit mode.
 * Everything hangs on state_.currentPage: dragging and the snap animation write it as a fraction,
 * tileRect() derives each tile's place from it, and both painting and hit testing go through
 * tileRect(), so a tap lands on what is seen. A press starts the long-press timer, movement beyond
 * a threshold turns it into a drag, and the release decides between settling, a tap and nothing.
 * The tile list belongs to the caller and must outlive the slider.
 */
#include "orvane/pages/over_the_wall_navigation/category_slider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRandomGenerator>
#include <QVariantAnimation>

#include <chrono>
#include <cmath>
#include <numbers>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/pages/over_the_wall_navigation/navigation_store.h"
#include "orvane/pages/over_the_wall_navigation/page_indicator.h"
#include "orvane/utils/design_units.h"
#include "orvane/utils/detached.h"
#include "orvane/widgets/image_cache.h"

namespace ov {

namespace {
constexpr int kRows = 2;
constexpr int kIconSide = 40;
constexpr int kTileHeight = 74;
constexpr std::chrono::milliseconds kSnap{250};

QUrl iconOf(const QJsonObject &category) {
    return NavigationStore::iconUrl(category.value(QStringLiteral("id")), OVThemeManager::shared().isDarkMode());
}

// The arguments are taken by value so that they live in the coroutine while the image loads.
// `done` captures the bare slider, so it may run only after the pointer check; a null image is
// dropped and the placeholder stays.
QCoro::Task<void> fetchIcon(QPointer<CategorySlider> slider, QUrl url, std::function<void(QImage)> done) {
    QImage image = co_await OVImageCache::shared().image(url);
    if (slider && !image.isNull()) done(std::move(image));
}
}  // namespace

CategorySlider::CategorySlider(QList<QJsonObject> &categories, QWidget *parent)
    : QWidget(parent),
      categories_(categories),
      shake_(new QVariantAnimation(this)),
      snap_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("categorySlider"));
    shake_->setStartValue(0.0);
    shake_->setEndValue(1.0);
    shake_->setDuration(int(kShake.count()));
    // Forward and back without end: one loop runs 0 to 1, the next 1 to 0.
    shake_->setLoopCount(-1);
    connect(shake_, &QVariantAnimation::currentLoopChanged, this, [this](int loop) {
        shake_->setDirection(loop % 2 ? QAbstractAnimation::Backward : QAbstractAnimation::Forward);
    });
    connect(shake_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    snap_->setDuration(int(kSnap.count()));
    snap_->setEasingCurve(QEasingCurve::OutCubic);
    connect(snap_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        state_.currentPage = value.toDouble();
        if (indicator_) indicator_->setPosition(state_.currentPage);
        update();
    });
    if (pageCount() > 1) {
        const OVDesignToken &tokens = OVThemeManager::shared().tokens();
        indicator_ = new PageIndicator(pageCount(), tokens.color_button_9(), tokens.color_button_1_gradient_1(), this);
    }
    loadIcons();
}

// Rounds up: 20 categories make 2 pages, 21 make 3 and an empty list makes 0, which callers that
// need a last page index must clamp.
int CategorySlider::pageCount() const { return int((categories_.size() + kPerPage - 1) / kPerPage); }

QSize CategorySlider::tileSize() const { return QSize(width() / kColumns, du(kTileHeight)); }

QSize CategorySlider::sizeHint() const {
    const int indicatorRoom = pageCount() > 1 ? du(16) : 0;
    return QSize(du(440), du(kTileHeight) * kRows + indicatorRoom);
}

// Finds the page and the slot within it, then shifts by how far that page is from the one in view.
// At width 400 a tile is 80 wide; position 17 is page 1, slot 7, so with currentPage at 0.5 its x
// is 200 + 2 × 80 = 360, in the second row.
QRect CategorySlider::tileRect(int position) const {
    const int page = position / kPerPage;
    const int slot = position % kPerPage;
    const QSize tile = tileSize();
    const int x = qRound((page - state_.currentPage) * pageWidth()) + (slot % kColumns) * tile.width();
    return QRect(QPoint(x, (slot / kColumns) * tile.height()), tile);
}

// The tile width is rounded down, so at width 402 the last 2 pixels of a page belong to no tile
// and give -1, as do the empty slots of the last page.
int CategorySlider::tileAt(const QPoint &point) const {
    for (int i = 0; i < categories_.size(); ++i)
        if (tileRect(i).contains(point)) return i;
    return -1;
}

bool CategorySlider::isShaking() const { return shake_->state() == QAbstractAnimation::Running; }

const ShakeConfig &CategorySlider::getConfig(int position) {
    auto it = state_.shakeConfigs.find(position);
    if (it == state_.shakeConfigs.end()) {
        QRandomGenerator *random = QRandomGenerator::global();
        ShakeConfig config;
        config.amplitude = 0.02 + 0.02 * random->generateDouble();
        config.speed = 1 + 1.5 * random->generateDouble();
        config.phase = 2 * std::numbers::pi * random->generateDouble();
        it = state_.shakeConfigs.insert(position, config);
    }
    return *it;
}

// Gives radians. With amplitude 0.03, speed 1 and phase 0, a quarter of the way through the run
// gives sin(π/2) × 0.03 = 0.03.
double CategorySlider::angleOf(int position) {
    if (!state_.isEditMode) return 0;
    const ShakeConfig &config = getConfig(position);
    const double t = shake_->currentValue().toDouble();
    return config.amplitude * std::sin(config.speed * t * 2 * std::numbers::pi + config.phase);
}

void CategorySlider::toggleEditMode() {
    state_.isEditMode = !state_.isEditMode;
    if (state_.isEditMode) {
        shake_->setDirection(QAbstractAnimation::Forward);
        shake_->start();
    } else {
        shake_->stop();
    }
    update();
    emit editModeChanged(state_.isEditMode);
}

void CategorySlider::exitEditMode() {
    if (state_.isEditMode) toggleEditMode();
}

// Because categories_ is a reference, the caller's list shrinks too. The page is clamped after the
// removal: with 11 tiles and page 1 in view, removing one leaves a single page and the view goes
// to page 0. The inner max keeps an emptied list at page 0 rather than -1.
void CategorySlider::removeAt(int position) {
    if (position < 0 || position >= categories_.size()) return;
    categories_.removeAt(position);
    state_.shakeConfigs.remove(position);
    exitEditMode();
    setPage(std::min(int(state_.currentPage), std::max(pageCount() - 1, 0)));
    update();
}

void CategorySlider::setPage(int page) {
    // A snap still running would overwrite the page set here on its next step.
    snap_->stop();
    state_.currentPage = std::clamp(page, 0, std::max(pageCount() - 1, 0));
    if (indicator_) indicator_->setPosition(state_.currentPage);
    update();
}

void CategorySlider::loadIcons() {
    QPointer<CategorySlider> self(this);
    for (const QJsonObject &category : categories_) {
        const QUrl url = iconOf(category);
        const QString key = url.toString();
        if (icons_.contains(key)) continue;
        // The null image marks the address as requested, so categories that share an icon fetch it
        // once. Painting takes null as "draw the placeholder", which also covers a fetch that
        // brought nothing.
        icons_.insert(key, QImage());
        startDetached(fetchIcon(self, url, [this, key](QImage image) {
                          icons_.insert(key, std::move(image));
                          update();
                      }),
                      "portal category icon");
    }
}

void CategorySlider::resizeEvent(QResizeEvent *) {
    if (indicator_) indicator_->move((width() - indicator_->width()) / 2, du(kTileHeight) * kRows + du(6));
}

void CategorySlider::paintEvent(QPaintEvent *) {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    // Keeps the tiles, tilted ones included, out of the strip below, where the indicator sits.
    painter.setClipRect(QRect(0, 0, width(), du(kTileHeight) * kRows));
    QFont font = this->font();
    font.setPixelSize(sp(12));
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const int icon = du(kIconSide);
    for (int i = 0; i < categories_.size(); ++i) {
        const QRect tile = tileRect(i);
        // Tiles of pages out of view are skipped; during a drag parts of two pages pass this test.
        if (!tile.intersects(rect())) continue;
        painter.save();
        // Moves the origin to the tile's centre and back around the rotation, so that the tile
        // swings about its middle. The painter wants degrees, while angleOf() gives radians.
        painter.translate(tile.center());
        painter.rotate(angleOf(i) * 180 / std::numbers::pi);
        painter.translate(-tile.center());
        const QRect iconRect(tile.center().x() - icon / 2, tile.top() + du(6), icon, icon);
        const QImage image = icons_.value(iconOf(categories_.at(i)).toString());
        if (image.isNull()) {
            QPainterPath placeholder;
            placeholder.addRoundedRect(QRectF(iconRect), du(10), du(10));
            painter.fillPath(placeholder, tokens.color_card_1());
        } else {
            painter.drawImage(iconRect, image);
        }
        painter.setPen(tokens.color_text_1());
        const QRect label(tile.left() + 2, iconRect.bottom() + du(6), tile.width() - 4, metrics.height());
        painter.drawText(label, Qt::AlignHCenter | Qt::AlignTop,
                         metrics.elidedText(categories_.at(i).value(QStringLiteral("title")).toString(), Qt::ElideRight,
                                            label.width()));
        if (state_.isEditMode) {
            const int badge = du(16);
            const QRectF badgeRect(iconRect.right() - badge / 2.0, iconRect.top() - badge / 2.0 + 2, badge, badge);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0xFF3B30));
            painter.drawEllipse(badgeRect);
            painter.setPen(QPen(Qt::white, du(2), Qt::SolidLine, Qt::RoundCap));
            // The cross is inset by 32% on each side: in a badge 16 pixels wide that is 5.12,
            // leaving a mark of 5.76.
            const QRectF mark = badgeRect.adjusted(badge * 0.32, badge * 0.32, -badge * 0.32, -badge * 0.32);
            painter.drawLine(mark.topLeft(), mark.bottomRight());
            painter.drawLine(mark.topRight(), mark.bottomLeft());
        }
        painter.restore();
    }
}

void CategorySlider::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = true;
    dragging_ = false;
    longPressed_ = false;
    pressPos_ = event->position().toPoint();
    pressPage_ = state_.currentPage;
    snap_->stop();
    // Fires while the button is still down, so edit mode changes before the release. longPressed_
    // then tells the release that this press is used up.
    longPress_.start(kLongPress, [this] {
        if (!pressed_ || dragging_) return;
        longPressed_ = true;
        toggleEditMode();
    });
}

void CategorySlider::mouseMoveEvent(QMouseEvent *event) {
    if (!pressed_) return;
    const int dx = event->position().toPoint().x() - pressPos_.x();
    // Smaller movements still count as a tap or long press. Once crossed, the threshold is not
    // tested again, so dragging back to the start remains a drag.
    if (!dragging_ && std::abs(dx) > du(8)) {
        dragging_ = true;
        longPress_.stop();
    }
    if (dragging_ && pageWidth() > 0) {
        // Counted from the page at the press, not from the last move. At width 400, pulling 100
        // pixels left from page 0 gives 0.25; the clamp stops the drag at the first and last page.
        state_.currentPage = std::clamp(pressPage_ - double(dx) / pageWidth(), 0.0, double(std::max(pageCount() - 1, 0)));
        if (indicator_) indicator_->setPosition(state_.currentPage);
        update();
    }
}

void CategorySlider::mouseReleaseEvent(QMouseEvent *event) {
    if (!std::exchange(pressed_, false)) return;
    longPress_.stop();
    if (dragging_) {
        settle();
        return;
    }
    // Without this, the release that ends a long press would also ask to hide the tile under it.
    if (longPressed_) return;
    const int position = tileAt(event->position().toPoint());
    if (position < 0) {
        event->ignore();  // the page's tap outside the tiles
        return;
    }
    if (state_.isEditMode) {
        emit hideRequested(position);
    } else {
        emit tileTapped(position);
    }
}

// Slides to the nearest whole page: 1.4 goes back to 1, and 0.5 goes on to 1 because std::round
// takes halves away from zero.
void CategorySlider::settle() {
    const double target = std::round(state_.currentPage);
    snap_->setStartValue(state_.currentPage);
    snap_->setEndValue(target);
    snap_->start();
}

}  // namespace ov

#include "moc_category_slider.cpp"
