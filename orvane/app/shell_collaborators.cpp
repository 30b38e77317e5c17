#include "orvane/app/shell_collaborators.h"

#include "orvane/pages/home/home_page_logic.h"
#include "orvane/pages/node_list/node_list_logic.h"
#include "orvane/pages/mine/ov_mine_page_logic.h"
#include "orvane/pages/notices_list/notices_list_page_logic.h"
#include "orvane/pages/upgrade/upgrade_service.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/detached.h"

namespace ov {

namespace {
std::unique_ptr<ShellCollaborators> &collaboratorsInstance() {
    static std::unique_ptr<ShellCollaborators> shared = std::make_unique<ShellCollaborators>();
    return shared;
}
}  // namespace

bool ShellCollaborators::needUpgrade() const { return UpgradeService::shared().needUpgrade(); }

void ShellCollaborators::addUpgradeListener(QObject *owner, std::function<void()> listener) {
    UpgradeService::shared().addChangedListener(owner, [listener = std::move(listener)](bool) { listener(); });
}

void ShellCollaborators::registerHomeControllers() { HomePageLogic::obtain(); }

void ShellCollaborators::refreshFavouriteNodes() {
    startDetached(NodeListLogic::shared().getcolNodes(true), "favourites refresh");
}

void ShellCollaborators::reloadNodes() { startDetached(NodeListLogic::shared().getNodes(), "node list load"); }

void ShellCollaborators::initMine() { startDetached(OVMinePageLogic::obtain().initial(), "Mine page start"); }

void ShellCollaborators::registerNotices() { NoticesListPageLogic::obtain(); }

QCoro::Task<void> ShellCollaborators::getNotices() { return NoticesListPageLogic::obtain().getNotices(); }

bool ShellCollaborators::hasUnreadNotices() const {
    const NoticesListPageLogic *notices = ControllerRegistry::shared().find<NoticesListPageLogic>();
    return notices && notices->showsUnreadDot();
}

void ShellCollaborators::watchNotices(QObject *context, std::function<void()> onChange) {
    QObject::connect(&NoticesListPageLogic::obtain(), &NoticesListPageLogic::unreadDotChanged, context,
                     [onChange = std::move(onChange)] { onChange(); });
}

ShellCollaborators &ShellCollaborators::shared() { return *collaboratorsInstance(); }

std::unique_ptr<ShellCollaborators> ShellCollaborators::replaceShared(std::unique_ptr<ShellCollaborators> next) {
    std::unique_ptr<ShellCollaborators> previous = std::move(collaboratorsInstance());
    collaboratorsInstance() = next ? std::move(next) : std::make_unique<ShellCollaborators>();
    return previous;
}

}  // namespace ov
