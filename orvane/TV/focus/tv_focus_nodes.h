#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

namespace ov {

enum class TvDirection { Up, Down, Left, Right };
// How a region chooses its item when the focus comes in from outside.
enum class TvEnter { Restore, Entry, Nearest };
// What an arrow does at a region's edge, per axis.
enum class TvEdge { Stop, Leave, Wrap };

// Makes a widget a focusable item of the remote-control layout. It lives as the widget's child,
// so it goes with the widget; the widget gets real keyboard focus, its look reads hasFocus() and
// pressed(). UI thread only.
class TvFocusItem : public QObject {
    Q_OBJECT
public:
    // The item of `widget`, made when missing.
    static TvFocusItem *attach(QWidget *widget, const QString &id = {});
    // The item of `widget`; nullptr when it is none.
    static TvFocusItem *of(const QWidget *widget);

    QWidget *widget() const { return static_cast<QWidget *>(parent()); }

    QString id;
    bool autofocus = false;
    bool entry = false;
    // The enclosing scroll area brings the item into view when it gains the focus.
    bool reveal = false;
    std::function<void()> onSelect;
    std::function<void(bool focused)> onFocusChange;
    // Runs before normal movement; true when it handled the key.
    std::function<bool(TvDirection)> onDirection;

    bool pressed() const { return pressed_; }
    void setPressed(bool pressed);
    // Takes the keyboard focus when the widget can show it.
    bool requestFocus();
    // Shown, enabled and inside its window.
    bool isFocusable() const;

signals:
    void pressedChanged(bool pressed);

private:
    explicit TvFocusItem(QWidget *widget);
    bool pressed_ = false;
};

// A named group of items: every item below its widget (up to a nested region or root) belongs
// to it. It remembers where the focus last was inside it.
class TvFocusRegion : public QObject {
    Q_OBJECT
public:
    static TvFocusRegion *attach(QWidget *widget, const QString &name, TvEnter enter, TvEdge horizontal,
                                 TvEdge vertical);
    static TvFocusRegion *of(const QWidget *widget);

    QWidget *widget() const { return static_cast<QWidget *>(parent()); }
    const QString name;
    TvEnter enter;
    TvEdge horizontal;
    TvEdge vertical;

    // The focusable items of the region, in widget-tree order.
    QList<TvFocusItem *> items() const;
    // The item the enter rule chooses, given the candidate the movement found (may be null).
    TvFocusItem *chooseOnEnter(TvFocusItem *candidate) const;
    // Focuses the item the restore rule chooses; false when the region holds no item.
    bool focusByRestore();

    QPointer<QWidget> lastItem;
    QRect lastRect;  // global

private:
    TvFocusRegion(QWidget *widget, QString name, TvEnter enter, TvEdge horizontal, TvEdge vertical);
};

// The focus root of a page or dialog: the keys act inside it only; it has an optional back
// handler and gives the focus back when nothing holds it.
class TvFocusRoot : public QObject {
    Q_OBJECT
public:
    static TvFocusRoot *attach(QWidget *widget);
    static TvFocusRoot *of(const QWidget *widget);

    QWidget *widget() const { return static_cast<QWidget *>(parent()); }
    // True when it handled the back key; unset: the key is not handled.
    std::function<bool()> onBack;

    QList<TvFocusItem *> items() const;
    // Last focused item if it still exists; else the item nearest to where the focus was; else
    // the autofocus item, the first entry item, the top-left item, the first item.
    TvFocusItem *restoreCandidate() const;
    bool restoreFocus();

    QPointer<QWidget> lastItem;
    QRect lastRect;  // global; empty before the first focus

    ~TvFocusRoot() override;

private:
    explicit TvFocusRoot(QWidget *widget);
};

// The nearest region or root around `widget` (the widget itself included).
TvFocusRegion *tvRegionOf(const QWidget *widget);
TvFocusRoot *tvRootOf(const QWidget *widget);
// The item's rectangle in global coordinates.
QRect tvGlobalRect(const QWidget *widget);

}  // namespace ov
