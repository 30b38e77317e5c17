/*
 * Finds what going back would close by looking outwards from a widget, first for an enclosing
 * overlay and only then for a navigator.
 */
#include "orvane/route/navigator_host.h"

#include <QWidget>

#include "orvane/route/overlay_entry.h"

namespace ov {

NavigatorHost *NavigatorHost::of(const QWidget *widget) {
    // Starts at the parent, so a widget that is itself a navigator gets the one around it.
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *navigator = dynamic_cast<NavigatorHost *>(w)) return navigator;
    }
    return nullptr;
}

bool NavigatorHost::canGoBack(const QWidget *widget) {
    if (OverlayEntry *entry = OverlayEntry::enclosing(widget)) return !entry->isClosing();
    NavigatorHost *navigator = of(widget);
    return navigator && navigator->canPop();
}

bool NavigatorHost::goBack(const QWidget *widget) {
    if (OverlayEntry *entry = OverlayEntry::enclosing(widget)) {
        // An overlay already closing ends the request; the page beneath is not popped.
        if (entry->isClosing()) return false;
        entry->close({}, OverlaySettings::shared().fade);
        return true;
    }
    NavigatorHost *navigator = of(widget);
    if (!navigator || !navigator->canPop()) return false;
    navigator->pop();
    return true;
}

}  // namespace ov
