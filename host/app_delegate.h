#pragma once

#include <QObject>

namespace ov::host {

class OvApplePlugin;
class SystemWakeWatcher;

// The application's answers to launch, quit and reopen requests.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(OvApplePlugin *plugin, QObject *parent = nullptr);

    void applicationDidFinishLaunching(SystemWakeWatcher *wakeWatcher);

    // True: the process may end now. False: the App was asked and ends it by replying.
    bool applicationShouldTerminate();
    // Always true; tells the App to show itself when no window is visible.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);

    // A quit request from a signal or the session manager.
    void requestQuit();

private:
    OvApplePlugin *plugin_;
};

}  // namespace ov::host
