/*
 * Keeps the overlays of one root widget in order and decides what a back request closes. Each show
 * call wraps its content in an OverlayEntry, records it, opens it and then calls restack(),
 * because opening raises the new layer above everything. Dialogs leave the list as soon as they
 * report closed(), while they may still be fading. Toasts wait in a queue that showNextToast()
 * works through with timers.
 */
#include "orvane/route/overlay_host.h"

#include "engine/clock.h"

namespace ov {

namespace {
QPointer<OverlayHost> &currentHost() {
    // The QPointer turns null when the host is deleted with its root, so current() does not return
    // a dangling pointer.
    static QPointer<OverlayHost> host;
    return host;
}
}  // namespace

OverlayHost *OverlayHost::install(QWidget *root) {
    // Only direct children count, so a host belonging to a nested widget is not mistaken for this
    // root's own.
    auto *host = root->findChild<OverlayHost *>(QString(), Qt::FindDirectChildrenOnly);
    if (!host) host = new OverlayHost(root);
    currentHost() = host;
    return host;
}

OverlayHost *OverlayHost::current() { return currentHost(); }

OverlayHost::OverlayHost(QWidget *root) : QObject(root), root_(root) {}

OverlayEntry *OverlayHost::showDialog(QWidget *content, DialogOptions options) {
    // The old dialog leaves the list through closed() and forget() before the new one is appended;
    // on screen, one fades out while the other fades in.
    if (!options.tag.isEmpty() && options.keepSingle) dismissDialog(options.tag);
    auto *entry = new OverlayEntry(OverlayEntry::Kind::Dialog, content, options.placement, root_);
    entry->tag = options.tag;
    entry->barrierColor = options.barrierColor;
    entry->barrierDismissible = options.barrierDismissible;
    entry->onDismiss = std::move(options.onDismiss);
    connect(entry, &OverlayEntry::closed, this, [this, entry] { forget(entry); });
    connect(entry, &OverlayEntry::backRequested, this, &OverlayHost::back);
    // The list order is the stacking order: restack() raises from front to back and back() closes
    // from the end.
    dialogs_.append(entry);
    entry->open(OverlaySettings::shared().fade);
    restack();
    return entry;
}

OverlayEntry *OverlayHost::dialog(const QString &tag) const {
    // Searches from the lowest dialog up, so if several share a tag the one opened first is found.
    for (const auto &entry : dialogs_) {
        if (entry && !entry->isClosing() && entry->tag == tag) return entry;
    }
    return nullptr;
}

bool OverlayHost::dismissDialog(const QString &tag, const QVariant &result) {
    OverlayEntry *entry = dialog(tag);
    if (!entry) return false;
    entry->close(result, OverlaySettings::shared().fade);
    return true;
}

QList<OverlayEntry *> OverlayHost::dialogs() const {
    QList<OverlayEntry *> open;
    for (const auto &entry : dialogs_) {
        if (entry && !entry->isClosing()) open.append(entry);
    }
    return open;
}

OverlayEntry *OverlayHost::showLoading(QWidget *content, const OverlayPlacement &placement, QColor mask) {
    // A box that follows another replaces it without any animation.
    const bool replacing = loading_ && !loading_->isClosing();
    // A box that is already fading out is left to finish; the new one then fades in as usual and
    // takes over `loading_`.
    if (replacing) loading_->close({}, std::chrono::milliseconds::zero());
    auto *entry = new OverlayEntry(OverlayEntry::Kind::Loading, content, placement, root_);
    entry->barrierColor = mask;
    connect(entry, &OverlayEntry::closed, this, [this, entry] { forget(entry); });
    connect(entry, &OverlayEntry::backRequested, this, &OverlayHost::back);
    loading_ = entry;
    entry->open(replacing ? std::chrono::milliseconds::zero() : OverlaySettings::shared().fade);
    restack();
    return entry;
}

bool OverlayHost::dismissLoading() {
    if (!loading_ || loading_->isClosing()) return false;
    loading_->close({}, OverlaySettings::shared().fade);
    // Lifts the remaining dialogs above the box while it fades out.
    restack();
    return true;
}

OverlayEntry *OverlayHost::loading() const { return loading_ && !loading_->isClosing() ? loading_.data() : nullptr; }

void OverlayHost::showToast(std::unique_ptr<QWidget> content, const OverlayPlacement &placement) {
    // The queue owns the content until its turn, so toasts that were not shown are deleted with
    // the host.
    toastQueue_.push_back({std::move(content), placement});
    if (!toastRunning_) showNextToast();
}

OverlayEntry *OverlayHost::toast() const { return toast_ && !toast_->isClosing() ? toast_.data() : nullptr; }

void OverlayHost::showNextToast() {
    if (toastQueue_.empty()) {
        toastRunning_ = false;
        return;
    }
    // Stays true until the queue runs empty, also between two toasts, so showToast() cannot start
    // a second chain of timers.
    toastRunning_ = true;
    QueuedToast next = std::move(toastQueue_.front());
    toastQueue_.pop_front();
    auto *entry = new OverlayEntry(OverlayEntry::Kind::Toast, next.content.release(), next.placement, root_);
    toast_ = entry;
    const OverlaySettings &settings = OverlaySettings::shared();
    entry->open(settings.fade);
    restack();
    // Shown for its full time, faded out, and only then the next one.
    QPointer<OverlayEntry> shown(entry);
    // With the default 200 ms fade and 2000 ms display, the toast starts to close at 2200 ms and
    // the next one opens at 2400 ms. If the layer has been deleted meanwhile, the chain still goes
    // on.
    Clock::shared().schedule(settings.fade + settings.toastShown, this, [this, shown] {
        const std::chrono::milliseconds fade = OverlaySettings::shared().fade;
        if (shown) shown->close({}, fade);
        Clock::shared().schedule(fade, this, [this] { showNextToast(); });
    });
}

bool OverlayHost::back() {
    if (dismissLoading()) return true;
    const QList<OverlayEntry *> open = dialogs();
    // Only the top dialog is considered: one that its barrier may not close also shields those
    // below it.
    if (open.isEmpty() || !open.last()->barrierDismissible) return false;
    open.last()->close({}, OverlaySettings::shared().fade);
    return true;
}

// Each raise() puts a layer on top of its siblings, so the last one raised ends up highest.
void OverlayHost::restack() {
    for (const auto &entry : dialogs_) {
        if (entry) entry->raise();
    }
    // A loading box on its way out stays under what came after it.
    if (loading_ && !loading_->isClosing()) loading_->raise();
    if (toast_) toast_->raise();
}

void OverlayHost::forget(OverlayEntry *entry) {
    // Also drops entries deleted without being closed, whose pointers have become null.
    dialogs_.removeIf([entry](const QPointer<OverlayEntry> &e) { return !e || e == entry; });
}

}  // namespace ov

#include "moc_overlay_host.cpp"
