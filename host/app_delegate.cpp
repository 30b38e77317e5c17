#include "app_delegate.h"

#include "host/ov_apple_plugin.h"
#include "engine/process_exit.h"

namespace ov::host {

AppDelegate::AppDelegate(OvApplePlugin *plugin, QObject *parent) : QObject(parent), plugin_(plugin) {}

void AppDelegate::applicationDidFinishLaunching(SystemWakeWatcher *wakeWatcher) {
    plugin_->observeSystemWake(wakeWatcher);
    // On a worker while the window comes up: the App learns the folder only once it is filled.
    plugin_->startPreparingWorkingDirectory();
}

bool AppDelegate::applicationShouldTerminate() {
    // No time-out: until the App answers (or sends "exitApp") the process keeps running.
    return !plugin_->sendApplicationShouldTerminate([](const engine::MethodResponse &) { engine::ProcessExit::exitNow(0); });
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows) {
    if (!hasVisibleWindows) plugin_->sendApplicationShouldHandleReopen();
    return true;
}

void AppDelegate::requestQuit() {
    if (applicationShouldTerminate()) engine::ProcessExit::exitNow(0);
}

}  // namespace ov::host

#include "moc_app_delegate.cpp"
