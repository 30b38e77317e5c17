#pragma once

#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

#include "orvane/utils/once_result.h"

class QVariantAnimation;

namespace ov {

class FadeEffect;

// Where an overlay puts its content inside the window, after taking off the margins.
struct OverlayPlacement {
    enum class Size {
        Content,    // its own size (at most the space), aligned
        FullWidth,  // the whole width, its own height, aligned vertically
        Fill,       // the whole space
    };
    Qt::Alignment alignment = Qt::AlignCenter;
    QMargins margins;
    Size size = Size::Content;
};

// Animation timings of the overlays; tests shorten them.
struct OverlaySettings {
    std::chrono::milliseconds fade{200};
    std::chrono::milliseconds toastShown{2000};  // how long a toast stays before it fades out

    static OverlaySettings &shared();
};

// One pop-up over the window: a full-window layer that paints its barrier colour and holds one
// content widget placed by an OverlayPlacement. Toasts let every click through; dialogs and the
// loading box catch clicks, and a dismissible barrier closes on a click outside the content.
// Closing runs `onDismiss` once, emits closed() and fades the layer out before it is deleted.
class OverlayEntry : public QWidget {
    Q_OBJECT

public:
    enum class Kind { Dialog, Loading, Toast };

    OverlayEntry(Kind kind, QWidget *content, const OverlayPlacement &placement, QWidget *root);
    ~OverlayEntry() override;

    Kind kind() const { return kind_; }
    QWidget *content() const { return content_; }

    QString tag;
    QColor barrierColor = Qt::transparent;
    bool barrierDismissible = false;
    std::function<void()> onDismiss;

    // True from close() on: the entry no longer counts as shown, even while it fades out.
    bool isClosing() const { return closing_; }

    // Shows the layer, fading in over `fade` (0: at once), and takes the keyboard focus for
    // dialogs and the loading box.
    void open(std::chrono::milliseconds fade);
    // Closes the layer; a second call does nothing.
    void close(const QVariant &result = {}, std::chrono::milliseconds fade = {});

    // The result the layer was closed with, once closing.
    const QVariant &result() const { return result_; }

    // The layer that holds `widget`, nullptr when it is on no layer.
    static OverlayEntry *enclosing(const QWidget *widget);
    // Completes with the result the entry is closed with (none when it is already gone, or goes
    // without being closed).
    static QCoro::Task<QVariant> closedResult(QPointer<OverlayEntry> entry);

signals:
    void closed(const QVariant &result);
    // Esc on the layer; the host decides what it closes.
    void backRequested();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeContent();
    void fadeTo(double opacity, std::chrono::milliseconds duration, std::function<void()> done);

    Kind kind_;
    QPointer<QWidget> content_;
    OverlayPlacement placement_;
    QPointer<QWidget> previousFocus_;
    FadeEffect *opacity_ = nullptr;
    QPointer<QVariantAnimation> fade_;
    QVariant result_;
    OnceResult ending_;
    bool closing_ = false;
};

}  // namespace ov
