#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace ov::engine {
class Engine;
}

namespace ov::host {

class AppDelegate;
class MainWindow;
class QuitInterceptor;
class SingleInstance;
class SystemWakeWatcher;

// The application's start after its QApplication exists, as Corvantis_VPN makes it: the single
// instance (a second launch hands its "corvantis:" link to the first and ends), the link scheme,
// the window with the engine and the host's plugin, the answers to quit and reopen requests, the
// App library's entry, the wake watch and the end of the launch. The host, its end-to-end test
// and the start benchmarks all start through here, so none of them wires the application anew.
// Lives as long as the application runs.
class ApplicationStart {
public:
    enum class Outcome { Started, AnotherInstanceRuns, Failed };

    ApplicationStart();
    ~ApplicationStart();
    ApplicationStart(const ApplicationStart &) = delete;
    ApplicationStart &operator=(const ApplicationStart &) = delete;

    // `arguments` are the process's. Failed: `error` says why.
    Outcome start(const QStringList &arguments, QString *error);

    // What the process sets before its QApplication exists; every start above calls it first.
    // On X11 a repaint reaches the display inside the request instead of through shared memory:
    // with shared memory, Qt waits for a round trip to the X server before it paints again where
    // it last flushed, and the urgent notice repaints the same band every frame for as long as
    // it is up. The window is small, so sending its pixels costs less than that wait.
    static void prepareProcess();

    // libApp.so beside the executable (a build tree), else in ../lib (installed).
    static QString appLibraryPath();

    // Null until start() got that far.
    MainWindow *window() const { return window_.get(); }
    engine::Engine *engine() const { return engine_.get(); }

private:
    // Declared in the order they are made: they end the other way round.
    std::unique_ptr<SingleInstance> instance_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<engine::Engine> engine_;
    std::unique_ptr<AppDelegate> delegate_;
    std::unique_ptr<QuitInterceptor> quit_;
    std::unique_ptr<SystemWakeWatcher> wake_;
};

}  // namespace ov::host
