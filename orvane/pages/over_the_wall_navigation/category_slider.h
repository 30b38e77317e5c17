#pragma once

#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <chrono>

#include "engine/clock.h"

class QVariantAnimation;

namespace ov {

class PageIndicator;

// How one tile shakes in edit mode: angle = amplitude × sin(speed × t × 2π + phase).
struct ShakeConfig {
    double amplitude = 0;  // radians
    double speed = 0;      // oscillations per run of the animation
    double phase = 0;      // radians
};

// The slider's own state: the page in view (a fraction while dragged), edit mode and the
// tiles' shake, drawn once per position and then kept.
struct CategorySliderState {
    double currentPage = 0;
    bool isEditMode = false;
    QHash<int, ShakeConfig> shakeConfigs;
};

// The portal home's categories in pages of ten tiles (5 columns, 2 rows), dragged sideways
// by the mouse; an indicator below when there is more than one page. A long press toggles edit
// mode, in which the tiles shake and carry a close badge. Tiles are drawn, not widgets:
// tileRect() tells where each one is.
class CategorySlider : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPerPage = 10;
    static constexpr int kColumns = 5;
    static constexpr std::chrono::milliseconds kShake{400};
    static constexpr std::chrono::milliseconds kLongPress{500};

    // `categories` is the home state's list itself: hiding a tile removes it there.
    explicit CategorySlider(QList<QJsonObject> &categories, QWidget *parent = nullptr);

    CategorySliderState &state() { return state_; }
    int pageCount() const;
    // Where the tile at `position` is drawn now, in the slider's coordinates.
    QRect tileRect(int position) const;
    // The tile under `point`; -1 when none.
    int tileAt(const QPoint &point) const;
    bool hasIndicator() const { return indicator_ != nullptr; }
    // The tile's angle now (0 outside edit mode).
    double angleOf(int position);
    bool isShaking() const;

    void exitEditMode();
    void toggleEditMode();
    const ShakeConfig &getConfig(int position);
    // After a confirmed hiding: the tile leaves the list and its shake, and edit mode ends.
    void removeAt(int position);
    // Shows the page that holds `position`-th page (no animation).
    void setPage(int page);

    QSize sizeHint() const override;

signals:
    // A tap on a tile outside edit mode.
    void tileTapped(int position);
    // A tap on a tile or its badge in edit mode.
    void hideRequested(int position);
    void editModeChanged(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int pageWidth() const { return width(); }
    QSize tileSize() const;
    void loadIcons();
    void settle();

    QList<QJsonObject> &categories_;
    CategorySliderState state_;
    QHash<QString, QImage> icons_;  // by icon address
    QVariantAnimation *shake_;
    QVariantAnimation *snap_;
    ClockTimer longPress_;
    PageIndicator *indicator_ = nullptr;
    bool pressed_ = false;
    bool dragging_ = false;
    bool longPressed_ = false;
    QPoint pressPos_;
    double pressPage_ = 0;
};

}  // namespace ov
