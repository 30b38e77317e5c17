#pragma once

class QWidget;

namespace ov {

// A navigator that pages can go back in; the root and tab navigators implement it.
class NavigatorHost {
public:
    virtual ~NavigatorHost() = default;
    virtual bool canPop() const = 0;
    virtual void pop() = 0;

    // The navigator that shows `widget`: its nearest ancestor that is one; nullptr when none.
    static NavigatorHost *of(const QWidget *widget);
    // True when going back from `widget` would close something: the dialog it is on, or its page.
    static bool canGoBack(const QWidget *widget);
    // Goes back from `widget`: closes the dialog it is on, else pops its navigator when that
    // can pop. False when nothing was closed.
    static bool goBack(const QWidget *widget);
};

}  // namespace ov
