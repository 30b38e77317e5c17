#pragma once

#include <QString>

#include <functional>

namespace ov {

// What the pop-ups ask of the shell: whether the sign-in sheet is shown (its navigator is
// mounted) and the root navigator's current route. The sign-in service and the router install
// the answers; until then the sheet counts as not shown and the route as none. UI thread only.
class ShellState {
public:
    static bool isSignInSheetShown();
    static QString currentRoute();

    static void setSignInSheetProbe(std::function<bool()> probe);
    static void setCurrentRouteProbe(std::function<QString()> probe);
};

}  // namespace ov
