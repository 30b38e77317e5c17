#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include "orvane/utils/ov_logic.h"
#include "orvane/utils/pref.h"

namespace ov {

class TextEditingController;

struct DesktopDisallowedProcessesPageState {};
struct DesktopForcedProxyProcessesPageState {};

// The controller of one application page: the installed applications the host lists and the
// names added by hand, each with a tick. Ticked names are stored, handed to the engine and
// reach the configuration at its next build. A name ticked on the twin page is refused here.
// Views rebuild on "list". UI thread only.
class DesktopProcessesLogic : public OVLogic {
    Q_OBJECT

public:
    static inline const QString kListUpdate = QStringLiteral("list");
    static inline const QString kHostMethod = QStringLiteral("getInstalledApplications");

    // Declarations that live as long as the process.
    struct Lists {
        const Pref<QStringList> *ticked;      // this page's ticked names
        const Pref<QStringList> *twinTicked;  // the twin page's
        const Pref<QStringList> *added;       // the names added by hand here
    };

    DesktopProcessesLogic(Lists lists, std::function<QString()> conflictText,
                          std::function<void(const QStringList &)> setEngineList, QObject *parent = nullptr);
    ~DesktopProcessesLogic() override;

    const QStringList &shownApplications() const { return shownApplications_; }
    const QStringList &tickedProcesses() const { return tickedProcesses_; }
    const QStringList &otherTickedProcesses() const { return otherTickedProcesses_; }
    const QStringList &addedProcesses() const { return addedProcesses_; }
    TextEditingController *inputController() const { return inputController_; }

    // Asks the host for the installed applications, reads the stored lists and lists both,
    // sorted by character codes. A failed host call lists only the names added by hand.
    QCoro::Task<void> onInit();
    // Ticks (true) or unticks (false) `name`; nothing without a value.
    QCoro::Task<void> onChanged(QString name, std::optional<bool> value);
    // Adds a typed name, ticked, as typed; closes the Add dialog when it was taken.
    QCoro::Task<void> addProcess(QString name);
    // The clipboard's text into the input field.
    void onPaste();

private:
    void publish();

    Lists lists_;
    std::function<QString()> conflictText_;
    std::function<void(const QStringList &)> setEngineList_;
    QStringList shownApplications_;
    QStringList tickedProcesses_;
    QStringList otherTickedProcesses_;
    QStringList addedProcesses_;
    TextEditingController *inputController_;
};

// "App Forced Direct": the processes that bypass the proxy.
class DesktopDisallowedProcessesPageLogic : public DesktopProcessesLogic {
    Q_OBJECT

public:
    explicit DesktopDisallowedProcessesPageLogic(QObject *parent = nullptr);
    DesktopDisallowedProcessesPageState &state() { return state_; }

private:
    DesktopDisallowedProcessesPageState state_;
};

// "App Forced Proxy": the processes that always go through the proxy.
class DesktopForcedProxyProcessesPageLogic : public DesktopProcessesLogic {
    Q_OBJECT

public:
    explicit DesktopForcedProxyProcessesPageLogic(QObject *parent = nullptr);
    DesktopForcedProxyProcessesPageState &state() { return state_; }

private:
    DesktopForcedProxyProcessesPageState state_;
};

}  // namespace ov
