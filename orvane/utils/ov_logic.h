#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace ov {

// The controller half of a screen: it owns the screen's state and tells its views when to
// rebuild, by update ids ("list", "RefreshList", "themeupdate"). A view rebuilds from the state
// when an id it listens under is named. UI thread only.
class OVLogic : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Notifies the listeners of each id, in order; with no ids, every listener once.
    void update(const QStringList &ids = {});

    // Runs `onUpdate` whenever `id` is updated (or everything is) until `context` is destroyed.
    // An empty `id` listens to every update.
    QMetaObject::Connection listen(QObject *context, const QString &id, std::function<void()> onUpdate);

signals:
    // `id` is empty when every listener is meant.
    void updated(const QString &id);
};

}  // namespace ov
