#include "orvane/route/shell_tabs.h"

namespace ov {

namespace {
std::function<ShellTabs *()> &locator() {
    static std::function<ShellTabs *()> locate;
    return locate;
}
}  // namespace

void ShellTabs::setLocator(std::function<ShellTabs *()> locate) { locator() = std::move(locate); }

ShellTabs *ShellTabs::locate() { return locator() ? locator()() : nullptr; }

}  // namespace ov
