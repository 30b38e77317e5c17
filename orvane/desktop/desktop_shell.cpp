#include "orvane/desktop/desktop_shell.h"

#include "orvane/desktop/win_main_tabbar_view_logic.h"

namespace ov {

void DesktopShell::install() {
    ShellTabs::setLocator([]() -> ShellTabs * { return WinMainTabbarViewLogic::obtain(); });
}

}  // namespace ov
