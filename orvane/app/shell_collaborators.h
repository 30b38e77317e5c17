#pragma once

#include <QObject>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace ov {

// What the shell (main window, tab shells) asks of other screens' controllers: the update
// check, the notices list, the node list, the Mine page and the home controller. The notices
// are NoticesListPageLogic's, the node list NodeListLogic's, the Mine page's OVMinePageLogic, the
// update flag UpgradeService's and the home controllers HomePageLogic's. UI thread only.
class ShellCollaborators {
public:
    virtual ~ShellCollaborators() = default;

    // UpgradeService.needUpgrade.
    virtual bool needUpgrade() const;
    // UpgradeService.addChangedListener: `listener` runs on every report while `owner` lives.
    virtual void addUpgradeListener(QObject *owner, std::function<void()> listener);

    // Registers NoticesListPageLogic when none is.
    virtual void registerNotices();
    // NoticesListPageLogic.getNotices (registering the controller when none is).
    virtual QCoro::Task<void> getNotices();
    // The notices' unread state of the last good reply; false before the first.
    virtual bool hasUnreadNotices() const;
    // Runs `onChange` whenever that state changes, while `context` lives.
    virtual void watchNotices(QObject *context, std::function<void()> onChange);

    // NodeListLogic.getcolNodes(isRefresh: true), not awaited.
    virtual void refreshFavouriteNodes();
    // NodeListLogic.getNodes, not awaited.
    virtual void reloadNodes();

    // Registers the home controller, whose construction registers MainTabViewLogic and then
    // NodeListLogic, with the application's services.
    virtual void registerHomeControllers();
    // OVMinePageLogic.initial (registering the controller when none is).
    virtual void initMine();

    static ShellCollaborators &shared();
    // Installs `collaborators` and returns the previous ones; nullptr puts back the defaults.
    static std::unique_ptr<ShellCollaborators> replaceShared(std::unique_ptr<ShellCollaborators> collaborators);
};

}  // namespace ov
