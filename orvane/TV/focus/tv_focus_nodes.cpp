/*
 * Marks widgets as remote-control items, regions and roots by hanging a small QObject under each,
 * and works out which item gets the focus. Lookups walk up the parent chain to a marker, while the
 * item lists search downwards and keep what that upward walk assigns to the same region or root.
 * Regions and roots choose from their remembered lastItem and lastRect before falling back to
 * flags and position; focusByRestore() and restoreFocus() turn the choice into real keyboard
 * focus.
 */
#include "orvane/TV/focus/tv_focus_nodes.h"

#include "orvane/TV/focus/tv_focus.h"
#include "orvane/TV/focus/tv_focus_geometry.h"

namespace ov {

namespace {

template <typename T>
T *attached(const QWidget *widget) {
    if (!widget) return nullptr;
    // Direct children only: an item or region of a descendant is not the widget's own.
    return widget->findChild<T *>(QString(), Qt::FindDirectChildrenOnly);
}

QList<QRect> nodeRects(const QList<TvFocusItem *> &items) {
    QList<QRect> rects;
    rects.reserve(items.size());
    for (const TvFocusItem *item : items) rects << tvGlobalRect(item->widget());
    return rects;
}

// Turns the geometry's -1 for no match into nullptr. The index must come from rectangles built
// from this same list in the same order.
TvFocusItem *pick(const QList<TvFocusItem *> &items, int index) { return index < 0 ? nullptr : items[index]; }

}  // namespace

QRect tvGlobalRect(const QWidget *widget) {
    if (!widget) return {};
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// The region is tested before the root on each widget, so a widget carrying both yields its
// region. A root without one ends the walk, so a dialog's items never join a region of the page
// around it.
TvFocusRegion *tvRegionOf(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *region = attached<TvFocusRegion>(w)) return region;
        if (attached<TvFocusRoot>(w)) return nullptr;
    }
    return nullptr;
}

TvFocusRoot *tvRootOf(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *root = attached<TvFocusRoot>(w)) return root;
    }
    return nullptr;
}

TvFocusItem::TvFocusItem(QWidget *widget) : QObject(widget) {
    widget->setFocusPolicy(Qt::StrongFocus);
    widget->setAttribute(Qt::WA_MacShowFocusRect, false);
}

TvFocusItem *TvFocusItem::attach(QWidget *widget, const QString &id) {
    TvFocusItem *item = of(widget);
    if (!item) item = new TvFocusItem(widget);
    // An empty id leaves the existing one alone, so attaching again without an id keeps it.
    if (!id.isEmpty()) item->id = id;
    TvFocus::shared().install();
    return item;
}

TvFocusItem *TvFocusItem::of(const QWidget *widget) { return attached<TvFocusItem>(widget); }

void TvFocusItem::setPressed(bool pressed) {
    if (pressed_ == pressed) return;
    pressed_ = pressed;
    widget()->update();
    emit pressedChanged(pressed);
}

bool TvFocusItem::isFocusable() const {
    const QWidget *w = widget();
    return w->isVisible() && w->isEnabled() && !w->size().isEmpty();
}

bool TvFocusItem::requestFocus() {
    if (!isFocusable()) return false;
    widget()->setFocus(Qt::OtherFocusReason);
    return true;
}

TvFocusRegion::TvFocusRegion(QWidget *widget, QString name, TvEnter enter, TvEdge horizontal, TvEdge vertical)
    : QObject(widget), name(std::move(name)), enter(enter), horizontal(horizontal), vertical(vertical) {
    // The constructor parameter has been moved from, so the text has to come from the member.
    setObjectName(this->name);
}

TvFocusRegion *TvFocusRegion::attach(QWidget *widget, const QString &name, TvEnter enter, TvEdge horizontal,
                                     TvEdge vertical) {
    // An existing region wins: the name and rules passed here are then ignored.
    if (TvFocusRegion *existing = of(widget)) return existing;
    return new TvFocusRegion(widget, name, enter, horizontal, vertical);
}

TvFocusRegion *TvFocusRegion::of(const QWidget *widget) { return attached<TvFocusRegion>(widget); }

QList<TvFocusItem *> TvFocusRegion::items() const {
    QList<TvFocusItem *> found;
    for (TvFocusItem *item : widget()->findChildren<TvFocusItem *>()) {
        // The search is recursive, so items of nested regions turn up too; asking which region
        // each belongs to drops them.
        if (item->isFocusable() && tvRegionOf(item->widget()) == this) found << item;
    }
    return found;
}

TvFocusItem *TvFocusRegion::chooseOnEnter(TvFocusItem *candidate) const {
    const QList<TvFocusItem *> all = items();
    auto entryItem = [&]() -> TvFocusItem * {
        for (TvFocusItem *item : all) {
            if (item->entry) return item;
        }
        return nullptr;
    };
    switch (enter) {
    case TvEnter::Nearest:
        return candidate;
    case TvEnter::Entry:
        if (TvFocusItem *e = entryItem()) return e;
        return candidate;
    case TvEnter::Restore:
        if (lastItem) {
            TvFocusItem *last = TvFocusItem::of(lastItem);
            // Membership in the current list matters: the remembered widget may be alive but
            // hidden, disabled or moved to another region.
            if (last && all.contains(last)) return last;
        }
        // The remembered widget may be gone, for example after a list was rebuilt; the item whose
        // centre is closest to its old global place is taken instead.
        if (!lastRect.isNull()) {
            if (TvFocusItem *near = pick(all, TvFocusGeometry::nearest(lastRect, nodeRects(all)))) return near;
        }
        if (TvFocusItem *e = entryItem()) return e;
        return candidate;
    }
    return candidate;
}

bool TvFocusRegion::focusByRestore() {
    const QList<TvFocusItem *> all = items();
    if (all.isEmpty()) return false;
    // No movement supplies a candidate here, so the first item serves: a Nearest region focuses
    // it, the other rules use it last.
    TvFocusItem *chosen = chooseOnEnter(all.first());
    return chosen && chosen->requestFocus();
}

TvFocusRoot::TvFocusRoot(QWidget *widget) : QObject(widget) { TvFocus::shared().addRoot(this); }

TvFocusRoot::~TvFocusRoot() = default;

TvFocusRoot *TvFocusRoot::attach(QWidget *widget) {
    if (TvFocusRoot *existing = of(widget)) return existing;
    TvFocus::shared().install();
    return new TvFocusRoot(widget);
}

TvFocusRoot *TvFocusRoot::of(const QWidget *widget) { return attached<TvFocusRoot>(widget); }

QList<TvFocusItem *> TvFocusRoot::items() const {
    QList<TvFocusItem *> found;
    for (TvFocusItem *item : widget()->findChildren<TvFocusItem *>()) {
        if (item->isFocusable() && tvRootOf(item->widget()) == this) found << item;
    }
    return found;
}

TvFocusItem *TvFocusRoot::restoreCandidate() const {
    const QList<TvFocusItem *> all = items();
    if (all.isEmpty()) return nullptr;
    if (lastItem) {
        TvFocusItem *last = TvFocusItem::of(lastItem);
        if (last && all.contains(last)) return last;
    }
    if (!lastRect.isNull()) {
        if (TvFocusItem *near = pick(all, TvFocusGeometry::nearest(lastRect, nodeRects(all)))) return near;
    }
    // An autofocus item goes before an entry item wherever the two stand in the tree, hence two
    // separate passes.
    for (TvFocusItem *item : all) {
        if (item->autofocus) return item;
    }
    for (TvFocusItem *item : all) {
        if (item->entry) return item;
    }
    if (TvFocusItem *corner = pick(all, TvFocusGeometry::topLeft(nodeRects(all)))) return corner;
    return all.first();
}

bool TvFocusRoot::restoreFocus() {
    TvFocusItem *item = restoreCandidate();
    return item && item->requestFocus();
}

}  // namespace ov

#include "moc_tv_focus_nodes.cpp"
