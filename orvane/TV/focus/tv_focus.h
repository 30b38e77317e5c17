#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "orvane/TV/focus/tv_focus_nodes.h"

class QKeyEvent;

namespace ov {

// The remote-control focus of the TV layout. As an application event filter it sees the keys
// before any widget, so scroll areas, buttons and lists never take the arrows for themselves:
// arrows move the focus geometrically inside the active focus root (regions with their enter
// and edge rules, direction handlers first), Enter, Return, keypad Enter, Space and Select run
// the focused item's action on press (repeats swallowed), Escape and Back go to the root's back
// handler unless a text field has the focus, and the Menu key does nothing. Keys reach widgets
// untouched while the focus is outside every root. UI thread only.
class TvFocus : public QObject {
    Q_OBJECT
public:
    static TvFocus &shared();

    // Installs the filter on the application once.
    void install();

    // The focused item's widget and id; nullptr and "" when no item has the focus.
    QWidget *focusedWidget() const;
    QString focusedId() const;

    // The root the keys act in: the focused widget's, else (nothing focused) the most recent
    // visible root; nullptr when the focus is outside every root.
    TvFocusRoot *activeRoot() const;

    // One arrow as the remote sends it; true when the key is taken.
    bool move(TvDirection direction);
    // Gives the focus to `region`'s choice by its restore rule.
    static bool focusRegion(TvFocusRegion *region);

    void addRoot(TvFocusRoot *root);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TvFocus() = default;
    bool handleKey(QKeyEvent *event);
    void onFocusChanged(QWidget *old, QWidget *now);
    // Gives `root` the focus after the current event; a claiming root (just shown) takes it
    // from elsewhere, any other only when nothing of it holds the focus. A null root means the
    // root of whatever holds the focus then, else the topmost one.
    void restoreLater(TvFocusRoot *root, bool claim);
    static void revealInScrollArea(QWidget *widget);
    static bool isTextField(const QWidget *widget);
    static bool isLive(const TvFocusRoot *root);

    bool installed_ = false;
    QList<QPointer<TvFocusRoot>> roots_;
    QPointer<TvFocusItem> pressed_;
    QPointer<TvFocusItem> focused_;
    bool itemFocused_ = false;
};

}  // namespace ov
