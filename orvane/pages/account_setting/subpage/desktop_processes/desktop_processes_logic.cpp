/*
 * Keeps one page's ticked names in step in memory, in the engine, in the stored preferences and in
 * the views. onInit takes the lists in, and until it has finished they are empty. After that
 * onChanged and addProcess follow one order: change the lists in memory, hand them to the engine,
 * store them, start a configuration build, then update the views. The two subclasses add no logic:
 * they pass in their preferences, conflict text and engine setter, each naming the other's ticked
 * list as its twin.
 */
#include "orvane/pages/account_setting/subpage/desktop_processes/desktop_processes_logic.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

#include <algorithm>

#include "orvane/generated/s.h"
#include "orvane/ovsingbox/host_call.h"
#include "orvane/ovsingbox/ov_sing_box.h"
#include "orvane/pages/account_setting/widgets/text_edit.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/prefs.h"
#include "orvane/widgets/common_alert_widget.h"
#include "orvane/widgets/ov_toast.h"

namespace ov {

DesktopProcessesLogic::DesktopProcessesLogic(Lists lists, std::function<QString()> conflictText,
                                             std::function<void(const QStringList &)> setEngineList, QObject *parent)
    : OVLogic(parent), lists_(lists), conflictText_(std::move(conflictText)),
      setEngineList_(std::move(setEngineList)), inputController_(new TextEditingController(this)) {}

DesktopProcessesLogic::~DesktopProcessesLogic() = default;

QCoro::Task<void> DesktopProcessesLogic::onInit() {
    QPointer<DesktopProcessesLogic> self(this);
    // The page can close while the host is answering, and the controller goes with it, so members
    // are touched only after the pointer check.
    const std::optional<QVariant> reply = co_await callHost(kHostMethod);
    if (!self) co_return;
    QStringList installed;
    // A reply that is not a map, or whose "appList" is not a list, counts as no applications, and
    // the page still opens with the stored names.
    if (reply && reply->typeId() == QMetaType::QVariantMap) {
        const QVariant list = reply->toMap().value(QStringLiteral("appList"));
        if (list.typeId() == QMetaType::QVariantList) {
            for (const QVariant &name : list.toList()) installed << name.toString();
        }
    }
    tickedProcesses_ = lists_.ticked->value();
    // The twin's ticks are copied here, and later conflict checks compare against this copy.
    otherTickedProcesses_ = lists_.twinTicked->value();
    addedProcesses_ = lists_.added->value();
    installed += addedProcesses_;
    // Character codes, no collation: every upper-case initial before every lower-case one.
    std::stable_sort(installed.begin(), installed.end(), [](const QString &a, const QString &b) { return a < b; });
    shownApplications_ = installed;
    update({kListUpdate});
}

QCoro::Task<void> DesktopProcessesLogic::onChanged(QString name, std::optional<bool> value) {
    if (!value) co_return;
    QPointer<DesktopProcessesLogic> self(this);
    // Only ticking can conflict. Unticking passes even for a name that the twin page also holds.
    if (*value && otherTickedProcesses_.contains(name)) {
        OVToast::show(conflictText_());
        co_return;
    }
    if (*value) {
        tickedProcesses_.append(name);
    } else {
        tickedProcesses_.removeOne(name);
    }
    // Runs before the first suspension, so the engine has the new list even if the page closes
    // during the write below.
    setEngineList_(tickedProcesses_);
    co_await lists_.ticked->set(tickedProcesses_);
    // Started once the write has finished and ahead of the pointer check, so a page closed
    // meanwhile still gets its change built. It is not awaited, so the views don't wait for the
    // build.
    startDetached(OVUser::shared().generateSingboxConfig(), "configuration build");
    if (!self) co_return;
    update({kListUpdate});
}

QCoro::Task<void> DesktopProcessesLogic::addProcess(QString name) {
    if (name.isEmpty()) {
        OVToast::show(S::current().add_app_hint());
        co_return;
    }
    if (otherTickedProcesses_.contains(name)) {
        OVToast::show(conflictText_());
        co_return;
    }
    QPointer<DesktopProcessesLogic> self(this);
    // The new row goes to the end. Sorting happens only in onInit, so the name moves to its sorted
    // place when the page is next opened.
    shownApplications_.append(name);
    tickedProcesses_.append(name);
    addedProcesses_.append(name);
    setEngineList_(tickedProcesses_);
    // The second write starts after a suspension that may outlive this controller, so it works
    // from copies held by the coroutine and not from members.
    const Lists lists = lists_;
    const QStringList added = addedProcesses_;
    co_await lists.ticked->set(tickedProcesses_);
    co_await lists.added->set(added);
    startDetached(OVUser::shared().generateSingboxConfig(), "configuration build");
    // Both refusals above return before this line, which leaves the dialog open for another try.
    CommonAlertWidget::dissmiss();
    if (!self) co_return;
    update({kListUpdate});
}

void DesktopProcessesLogic::onPaste() {
    const QClipboard *clipboard = QGuiApplication::clipboard();
    // Replaces the whole input text, with nothing if there is no clipboard.
    inputController_->setText(clipboard ? clipboard->text() : QString());
}

// The conflict text speaks of the proxy because a name refused here is ticked on the forced-proxy
// page. It is a function so that it is looked up when shown.
DesktopDisallowedProcessesPageLogic::DesktopDisallowedProcessesPageLogic(QObject *parent)
    : DesktopProcessesLogic({&prefs::disallowedProcesses, &prefs::forcedProxyProcesses, &prefs::addedDisallowedProcesses},
                            [] { return S::current().app_already_proxy_tip(); },
                            [](const QStringList &names) { OVSingBox::shared().setDisallowedDesktopProcesses(names); },
                            parent) {}

// Mirrors the constructor above with the ticked and twin lists swapped, so a conflict here means
// the name is already set to go direct.
DesktopForcedProxyProcessesPageLogic::DesktopForcedProxyProcessesPageLogic(QObject *parent)
    : DesktopProcessesLogic({&prefs::forcedProxyProcesses, &prefs::disallowedProcesses, &prefs::addedForcedProxyProcesses},
                            [] { return S::current().app_already_direct_tip(); },
                            [](const QStringList &names) { OVSingBox::shared().setForcedProxyDesktopProcesses(names); },
                            parent) {}

}  // namespace ov

#include "moc_desktop_processes_logic.cpp"
