/*
 * Turns remote keys into focus moves and actions for the whole application. The event filter sorts
 * a key into a kind and handles it in the active root; for arrows the geometry picks the target
 * among the root's items. Focus changes come back through onFocusChanged(), which updates what
 * root and region remember and tells the items. When the focus gets lost, a restore is queued for
 * after the current event. install() has to run first, and a root must be registered to be found
 * while nothing has the focus.
 */
#include "orvane/TV/focus/tv_focus.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>

#include "orvane/TV/focus/tv_focus_geometry.h"

namespace ov {

namespace {

enum class KeyKind { Other, Arrow, Select, Back, Menu };

// Writes `direction` for arrows only; for the other kinds the caller's value stays as it was.
KeyKind kindOf(const QKeyEvent *event, TvDirection *direction) {
    // Shortcut chords (Ctrl+arrow, Alt+Left) are not remote keys.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return KeyKind::Other;
    switch (event->key()) {
    case Qt::Key_Up:
        *direction = TvDirection::Up;
        return KeyKind::Arrow;
    case Qt::Key_Down:
        *direction = TvDirection::Down;
        return KeyKind::Arrow;
    case Qt::Key_Left:
        *direction = TvDirection::Left;
        return KeyKind::Arrow;
    case Qt::Key_Right:
        *direction = TvDirection::Right;
        return KeyKind::Arrow;
    case Qt::Key_Enter:  // keypad Enter
    case Qt::Key_Return:
    case Qt::Key_Space:
    case Qt::Key_Select:
        return KeyKind::Select;
    case Qt::Key_Escape:
    case Qt::Key_Back:
        return KeyKind::Back;
    case Qt::Key_Menu:
        return KeyKind::Menu;
    default:
        return KeyKind::Other;
    }
}

bool isHorizontal(TvDirection d) { return d == TvDirection::Left || d == TvDirection::Right; }

// Keeps the order of `items`, so an index the geometry returns for a rectangle is also the index
// of its item.
QList<QRect> rectsOf(const QList<TvFocusItem *> &items) {
    QList<QRect> rects;
    rects.reserve(items.size());
    for (const TvFocusItem *item : items) rects << tvGlobalRect(item->widget());
    return rects;
}

// Null when the focused widget has no item, or when its item belongs to another root.
TvFocusItem *focusedItemIn(const TvFocusRoot *root) {
    QWidget *focus = QApplication::focusWidget();
    TvFocusItem *item = focus ? TvFocusItem::of(focus) : nullptr;
    return item && tvRootOf(focus) == root ? item : nullptr;
}

}  // namespace

TvFocus &TvFocus::shared() {
    static TvFocus *focus = new TvFocus;  // lives as long as the application
    return *focus;
}

void TvFocus::install() {
    // A second connect would run onFocusChanged() twice per change. Without an application the
    // flag stays unset, so a later call can still install.
    if (installed_ || !qApp) return;
    installed_ = true;
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &TvFocus::onFocusChanged);
}

void TvFocus::addRoot(TvFocusRoot *root) {
    // Deleted roots leave null pointers behind, which are dropped here. New roots go to the end,
    // where activeRoot() starts its search.
    roots_.removeAll(nullptr);
    roots_ << root;
}

QWidget *TvFocus::focusedWidget() const {
    QWidget *focus = QApplication::focusWidget();
    return focus && TvFocusItem::of(focus) ? focus : nullptr;
}

QString TvFocus::focusedId() const {
    QWidget *focus = focusedWidget();
    return focus ? TvFocusItem::of(focus)->id : QString();
}

bool TvFocus::isLive(const TvFocusRoot *root) {
    // A closing page or dialog disables itself first: it takes no keys while it fades out.
    return root->widget()->isVisible() && root->widget()->isEnabled();
}

TvFocusRoot *TvFocus::activeRoot() const {
    // Returns even when the result is null: falling back to the list would let a root take keys
    // from a focused widget outside it.
    if (QWidget *focus = QApplication::focusWidget()) return tvRootOf(focus);
    for (auto it = roots_.crbegin(); it != roots_.crend(); ++it) {
        if (*it && isLive(*it)) return *it;
    }
    return nullptr;
}

bool TvFocus::isTextField(const QWidget *widget) {
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget) ||
           qobject_cast<const QPlainTextEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget);
}

bool TvFocus::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // Seen once, at the first widget it goes to; the window object passes it on to that.
        if (!watched->isWidgetType()) return false;
        return handleKey(static_cast<QKeyEvent *>(event));
    case QEvent::Show:
        for (const QPointer<TvFocusRoot> &root : roots_) {
            if (root && root->widget() == watched) restoreLater(root, true);
        }
        return false;
    case QEvent::Hide:
        // Qt would pass the focus of a hidden item along the tab chain; the root's restore
        // order decides instead (once the focus is cleared, onFocusChanged schedules it).
        if (watched->isWidgetType() && watched == QApplication::focusWidget() &&
            TvFocusItem::of(static_cast<QWidget *>(watched))) {
            static_cast<QWidget *>(watched)->clearFocus();
        }
        return false;
    case QEvent::ApplicationActivate:
        // activeRoot() may be null here; restoreLater() then works out the root when its timer
        // fires.
        if (watched == qApp) restoreLater(activeRoot(), false);
        return false;
    default:
        return false;
    }
}

bool TvFocus::handleKey(QKeyEvent *event) {
    TvDirection direction = TvDirection::Up;
    const KeyKind kind = kindOf(event, &direction);
    if (kind == KeyKind::Other) return false;
    TvFocusRoot *root = activeRoot();
    if (!root) return false;
    QWidget *focus = QApplication::focusWidget();
    // A text field keeps its own editing keys.
    if (focus && isTextField(focus)) return false;
    const bool press = event->type() == QEvent::KeyPress;

    switch (kind) {
    case KeyKind::Menu:
        return true;
    case KeyKind::Back:
        if (!root->onBack) return false;
        // Release and repeats are swallowed, so holding the key goes back once. For the first
        // press, the handler's result decides whether the key is taken.
        if (!press) return true;
        if (event->isAutoRepeat()) return true;
        return root->onBack();
    case KeyKind::Arrow:
        if (!press) return true;
        // Repeats are let through here, so a held arrow keeps moving the focus.
        return move(direction);
    case KeyKind::Select: {
        if (!press) {
            // Auto-repeat can deliver releases while the key is still down, so only the real
            // release ends the pressed state.
            if (!event->isAutoRepeat() && pressed_) pressed_->setPressed(false);
            if (!event->isAutoRepeat()) pressed_ = nullptr;
            return true;
        }
        if (event->isAutoRepeat()) return true;
        TvFocusItem *item = focusedItemIn(root);
        // With no item focused, the press only brings the focus back and runs no action.
        if (!item) {
            root->restoreFocus();
            return true;
        }
        // Set before the action runs, so that the release or a loss of focus can find the item. If
        // the action destroys the item, the QPointer turns null.
        pressed_ = item;
        item->setPressed(true);
        if (item->onSelect) {
            // The action may close the page the item lives on.
            const std::function<void()> select = item->onSelect;
            // Runs from a copy, because destroying the item would destroy its own function in the
            // middle of the call. `item` must not be used after this.
            select();
        }
        return true;
    }
    case KeyKind::Other:
        break;
    }
    return false;
}

bool TvFocus::move(TvDirection direction) {
    TvFocusRoot *root = activeRoot();
    if (!root) return false;
    QPointer<TvFocusItem> item = focusedItemIn(root);
    if (!item) {
        root->restoreFocus();
        return true;
    }
    if (item->onDirection) {
        // Copied, and `item` held in a QPointer, because the handler may destroy the item. If it
        // declines the arrow but the item is gone, there is no position left to search from, so
        // the key counts as taken.
        const std::function<bool(TvDirection)> handler = item->onDirection;
        if (handler(direction)) return true;
        if (!item) return true;
    }
    TvFocusRegion *region = tvRegionOf(item->widget());
    const QRect from = tvGlobalRect(item->widget());
    const QList<TvFocusItem *> all = root->items();
    // The nearest item of the same region wins over a closer one outside; the second list counts
    // only when the first gives nothing. Items without a region share the null region and so form
    // a group of their own.
    QList<TvFocusItem *> inside;
    QList<TvFocusItem *> outside;
    for (TvFocusItem *other : all) {
        if (other == item) continue;
        (tvRegionOf(other->widget()) == region ? inside : outside) << other;
    }

    const int next = TvFocusGeometry::best(from, direction, rectsOf(inside));
    if (next >= 0) {
        inside[next]->requestFocus();
        return true;
    }
    // Items outside any region leave freely.
    const TvEdge edge = !region ? TvEdge::Leave : isHorizontal(direction) ? region->horizontal : region->vertical;
    switch (edge) {
    case TvEdge::Stop:
        return true;
    case TvEdge::Wrap: {
        const int end = TvFocusGeometry::wrap(from, direction, rectsOf(inside));
        if (end >= 0) inside[end]->requestFocus();
        return true;
    }
    case TvEdge::Leave: {
        const int found = TvFocusGeometry::best(from, direction, rectsOf(outside));
        // Nothing lies that way. The key is still taken, so no widget behind the filter reacts to
        // it.
        if (found < 0) return true;
        TvFocusItem *candidate = outside[found];
        // The item found only decides which region is entered. That region may choose another of
        // its items; if it chooses none, the item found gets the focus.
        TvFocusRegion *target = tvRegionOf(candidate->widget());
        TvFocusItem *chosen = target ? target->chooseOnEnter(candidate) : candidate;
        (chosen ? chosen : candidate)->requestFocus();
        return true;
    }
    }
    return true;
}

bool TvFocus::focusRegion(TvFocusRegion *region) { return region && region->focusByRestore(); }

void TvFocus::onFocusChanged(QWidget *old, QWidget *now) {
    Q_UNUSED(old);
    TvFocusItem *nowItem = now ? TvFocusItem::of(now) : nullptr;
    // `focused_` may already be null if the item was deleted, so a separate flag remembers that an
    // item had the focus. Without it, the restore below could be missed.
    const bool hadItem = itemFocused_;
    itemFocused_ = nowItem != nullptr;
    if (focused_ && focused_ != nowItem) {
        TvFocusItem *leaving = focused_;
        // Cleared before the callback: if that moves the focus again, the nested call must not see
        // the leaving item a second time.
        focused_ = nullptr;
        // An item that loses the focus while the key is down must not stay pressed. The release
        // that follows then finds `pressed_` null and changes nothing.
        if (pressed_ == leaving) {
            leaving->setPressed(false);
            pressed_ = nullptr;
        }
        leaving->widget()->update();
        if (leaving->onFocusChange) leaving->onFocusChange(false);
    }
    if (!nowItem) {
        // No item holds the focus any more (it went away, was hidden, or its page closed), or
        // nothing does in the active window (a sheet or dialog closed with the field it had).
        if (hadItem || (!now && QApplication::activeWindow())) restoreLater(nullptr, false);
        return;
    }
    if (focused_ == nowItem) return;
    focused_ = nowItem;
    const QRect rect = tvGlobalRect(now);
    // Recorded here and not in move(), so that focus changes by mouse or by code are remembered as
    // well.
    if (TvFocusRoot *root = tvRootOf(now)) {
        root->lastItem = now;
        root->lastRect = rect;
    }
    if (TvFocusRegion *region = tvRegionOf(now)) {
        region->lastItem = now;
        region->lastRect = rect;
    }
    if (nowItem->reveal) revealInScrollArea(now);
    now->update();
    if (nowItem->onFocusChange) nowItem->onFocusChange(true);
}

void TvFocus::restoreLater(TvFocusRoot *root, bool claim) {
    // Kept apart from the guarded pointer, which is also null when a named root was deleted before
    // the timer fired. That case must end without a restore and not turn into a search for any
    // root.
    const bool anyRoot = !root;
    QPointer<TvFocusRoot> guarded(root);
    // After the pending layout, so that items have their places.
    QTimer::singleShot(0, this, [this, guarded, claim, anyRoot]() mutable {
        QWidget *focus = QApplication::focusWidget();
        // Without a named root: the root of what has the focus, else the topmost one.
        if (anyRoot) guarded = focus ? tvRootOf(focus) : activeRoot();
        if (!guarded || !isLive(guarded)) return;
        // The focus is already on an item of this root, so even a claiming root leaves it where it
        // is.
        if (focus && TvFocusItem::of(focus) && tvRootOf(focus) == guarded) return;
        // A text field keeps the focus it was given.
        if (focus && isTextField(focus)) return;
        // Without a claim, focus held elsewhere (a dialog gave it back, another page has it) stays.
        if (!claim && focus && (TvFocusItem::of(focus) || tvRootOf(focus) != guarded)) return;
        guarded->restoreFocus();
    });
}

// Stops at the nearest enclosing scroll area; one further out is not scrolled. With margins of 0
// it scrolls no further than needed to show the widget.
void TvFocus::revealInScrollArea(QWidget *widget) {
    for (QWidget *p = widget->parentWidget(); p; p = p->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(p)) {
            area->ensureWidgetVisible(widget, 0, 0);
            return;
        }
    }
}

}  // namespace ov

#include "moc_tv_focus.cpp"
