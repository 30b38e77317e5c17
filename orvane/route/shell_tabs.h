#pragma once

#include <QString>

#include <functional>

namespace ov {

// The main window's tabs as the rest of the library drives them. The main window's tab
// controller implements it and installs a locator that answers the registered controller,
// registering a new one when none is.
class ShellTabs {
public:
    virtual ~ShellTabs() = default;

    // Select tab 0 (home), 1 (node list), 2 (Mine) or 3 (notices).
    virtual void toDesktopHomePage() = 0;
    virtual void toDesktopNodesPage() = 0;
    virtual void toDesktopProfilePage() = 0;
    virtual void toDesktopNoticePage() = 0;
    // Pushes the named page onto the selected tab's navigator, unless it is showing already.
    virtual void toNamed(const QString &route) = 0;
    // The selected tab: 0 to 3.
    virtual int selectedIndex() const = 0;

    static void setLocator(std::function<ShellTabs *()> locate);
    // The tab controller; nullptr while the main window has installed no locator.
    static ShellTabs *locate();
};

}  // namespace ov
