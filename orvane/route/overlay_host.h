#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <memory>

#include "orvane/route/overlay_entry.h"

namespace ov {

// How a dialog is shown.
struct DialogOptions {
    // Flutter's default barrier: black at 54 %.
    static constexpr QRgb kDefaultBarrier = 0x8A000000;

    QString tag;
    // With a tag: a dialog already open under the tag is closed (its onDismiss runs) and this
    // one takes its place.
    bool keepSingle = false;
    QColor barrierColor = QColor::fromRgba(kDefaultBarrier);
    bool barrierDismissible = true;
    std::function<void()> onDismiss;
    OverlayPlacement placement;
};

// The overlay layer over one window: dialogs, the loading box and toasts are drawn there above
// every page, dialogs lowest (in the order shown), then the one loading box, then the toast.
// Toasts are queued and shown one at a time; there is at most one loading box. UI thread only.
class OverlayHost : public QObject {
    Q_OBJECT

public:
    // The layer over `root`, made on the first call (it lives as long as `root`); it becomes
    // the current one.
    static OverlayHost *install(QWidget *root);
    // The layer installed last whose window still exists; nullptr when none.
    static OverlayHost *current();

    QWidget *root() const { return root_; }

    // Shows `content` as a dialog; the returned entry lives until it has closed.
    OverlayEntry *showDialog(QWidget *content, DialogOptions options);
    // The open dialog under `tag`; nullptr when none.
    OverlayEntry *dialog(const QString &tag) const;
    // Closes the open dialog under `tag`; false when there is none.
    bool dismissDialog(const QString &tag, const QVariant &result = {});
    // The dialogs on screen, lowest first.
    QList<OverlayEntry *> dialogs() const;

    // Shows `content` as the loading box over a dimming mask that catches clicks. A box already
    // shown is replaced without animation.
    OverlayEntry *showLoading(QWidget *content, const OverlayPlacement &placement, QColor mask);
    // Closes the loading box; false when none is shown.
    bool dismissLoading();
    OverlayEntry *loading() const;

    // Queues `content` as a toast: each is shown for its full time, one after another, and
    // lets every click through.
    void showToast(std::unique_ptr<QWidget> content, const OverlayPlacement &placement);
    // The toast on screen; nullptr when none.
    OverlayEntry *toast() const;
    int queuedToasts() const { return int(toastQueue_.size()); }

    // The back request (Esc): closes the loading box when one is shown, else the top dialog
    // when its barrier may close it. False when nothing was closed.
    bool back();

private:
    explicit OverlayHost(QWidget *root);
    void restack();
    void showNextToast();
    void forget(OverlayEntry *entry);

    struct QueuedToast {
        std::unique_ptr<QWidget> content;
        OverlayPlacement placement;
    };

    QWidget *root_;
    QList<QPointer<OverlayEntry>> dialogs_;
    QPointer<OverlayEntry> loading_;
    QPointer<OverlayEntry> toast_;
    bool toastRunning_ = false;
    std::deque<QueuedToast> toastQueue_;
};

}  // namespace ov
