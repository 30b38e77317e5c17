#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "engine_export.h"
#include "messenger.h"
#include "window_manager.h"

namespace ov::engine {

// What the App's entry routine receives.
struct EngineContext {
    Messenger *messenger = nullptr;  // the App uses Side::App
    QWidget *view = nullptr;         // the App's root view, the window's content
    WindowManager *window = nullptr;
    QStringList arguments;           // the process's launch arguments
};

// The App's exported entry; returns 0 when it started.
using AppEntryFunction = int (*)(EngineContext *);
inline constexpr const char *kAppEntrySymbol = "ov_app_main";

// A plugin's handle on the engine: its messenger and the view it serves.
class OV_ENGINE_EXPORT PluginRegistrar {
public:
    PluginRegistrar(Messenger *messenger, QWidget *view) : messenger_(messenger), view_(view) {}
    Messenger *messenger() const { return messenger_; }
    QWidget *view() const { return view_; }

private:
    Messenger *messenger_;
    QWidget *view_;
};

// Embeds the App in a host window: owns the messenger, the root view and the window manager,
// hands out plugin registrars and loads the App library.
class OV_ENGINE_EXPORT Engine : public QObject {
    Q_OBJECT
public:
    explicit Engine(QWidget *window, QObject *parent = nullptr);
    ~Engine() override;

    Messenger *messenger() const { return messenger_; }
    QWidget *view() const { return view_; }
    WindowManager *windowManager() const { return windowManager_; }

    // One registrar per key, in registration order.
    PluginRegistrar *registrarForPlugin(const QString &key);
    QStringList registeredPluginKeys() const { return pluginKeys_; }

    // Loads the App library and runs its entry. On failure `error` says why.
    bool run(const QString &libraryPath, const QStringList &arguments, QString *error);

private:
    Messenger *messenger_;
    QWidget *view_;
    WindowManager *windowManager_;
    QStringList pluginKeys_;
    QList<PluginRegistrar *> registrars_;
    EngineContext context_;
};

}  // namespace ov::engine
