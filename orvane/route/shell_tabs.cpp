/*
 * Holds one replaceable locator callback; each locate() call runs it afresh, so the answer can
 * change between calls.
 */
#include "orvane/route/shell_tabs.h"

namespace ov {

namespace {
std::function<ShellTabs *()> &tabsLocator() {
    static std::function<ShellTabs *()> locate;
    return locate;
}
}  // namespace

void ShellTabs::setLocator(std::function<ShellTabs *()> locate) { tabsLocator() = std::move(locate); }

ShellTabs *ShellTabs::locate() { return tabsLocator() ? tabsLocator()() : nullptr; }

}  // namespace ov
