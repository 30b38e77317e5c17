/*
 * Builds the messenger, root view and window manager around a host window, then loads the App
 * library and calls its entry routine with pointers to them. Plugins get registrars that share the
 * same messenger and view.
 */
#include "engine.h"

#include <QLibrary>
#include <QVBoxLayout>

namespace ov::engine {

// The view is a child of the window, not of the engine, so the window deletes it. Without a window
// it has neither parent nor layout.
Engine::Engine(QWidget *window, QObject *parent)
    : QObject(parent),
      messenger_(new Messenger(this)),
      view_(new QWidget(window)),
      windowManager_(new WindowManager(window, this)) {
    view_->setObjectName(QStringLiteral("engineView"));
    if (window) {
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view_);
    }
}

// Registrars are plain objects without a QObject parent, so they are freed here; a pointer from
// registrarForPlugin is good until then.
Engine::~Engine() { qDeleteAll(registrars_); }

PluginRegistrar *Engine::registrarForPlugin(const QString &key) {
    pluginKeys_.append(key);
    auto *registrar = new PluginRegistrar(messenger_, view_);
    registrars_.append(registrar);
    return registrar;
}

bool Engine::run(const QString &libraryPath, const QStringList &arguments, QString *error) {
    // The App lives for the whole process: never unloaded.
    QLibrary library(libraryPath);
    // Makes the App's symbols available to libraries loaded after it.
    library.setLoadHints(QLibrary::ExportExternalSymbolsHint);
    if (!library.load()) {
        if (error) *error = QStringLiteral("cannot load %1: %2").arg(libraryPath, library.errorString());
        return false;
    }
    auto entry = reinterpret_cast<AppEntryFunction>(library.resolve(kAppEntrySymbol));
    if (!entry) {
        if (error) *error = QStringLiteral("%1 has no entry routine %2").arg(libraryPath, QLatin1String(kAppEntrySymbol));
        return false;
    }
    // Kept in a member because the entry gets its address: the App may hold the pointer after run
    // returns, while the engine lives.
    context_ = EngineContext{messenger_, view_, windowManager_, arguments};
    const int status = entry(&context_);
    if (status != 0) {
        if (error) *error = QStringLiteral("the App's entry routine failed with status %1").arg(status);
        return false;
    }
    return true;
}

}  // namespace ov::engine

#include "moc_engine.cpp"
