#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

namespace ov {

// What the content pages ask of the route table: a named page over the whole main window, and
// the navigation portal's page behind sign-in. The route table installs a locator; until it
// has, nothing opens.
class AppRouter {
public:
    virtual ~AppRouter() = default;

    // Pushes `route` onto the root navigator, unless it is the current route already.
    virtual void toRootNamed(const QString &route) = 0;
    // Signs the user in first, then opens the portal page in the selected tab with `parameters`
    // ({"id": category id as text} or none).
    virtual void toOverTheWallNavigationPage(const QVariantMap &parameters) = 0;

    static void setLocator(std::function<AppRouter *()> locate);
    // nullptr while no route table is installed.
    static AppRouter *locate();
};

}  // namespace ov
