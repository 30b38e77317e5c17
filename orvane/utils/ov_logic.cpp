#include "orvane/utils/ov_logic.h"

#include <QList>
#include <QPointer>

#include "orvane/utils/logic_refresh.h"

namespace ov {

namespace {
// The controllers a view has listened to; an ended one drops out as its pointer clears.
QList<QPointer<OVLogic>> &listened() {
    static QList<QPointer<OVLogic>> logics;
    return logics;
}
}  // namespace

void updateEveryListenedLogic() {
    listened().removeAll(nullptr);
    // A view's rebuild may end controllers or start new ones: only those listened to now.
    const QList<QPointer<OVLogic>> logics = listened();
    for (const QPointer<OVLogic> &logic : logics) {
        if (logic) logic->update();
    }
}

void OVLogic::update(const QStringList &ids) {
    if (ids.isEmpty()) {
        emit updated(QString());
        return;
    }
    for (const QString &id : ids) emit updated(id);
}

QMetaObject::Connection OVLogic::listen(QObject *context, const QString &id, std::function<void()> onUpdate) {
    if (!listened().contains(this)) {
        listened().removeAll(nullptr);
        listened().append(this);
    }
    return connect(this, &OVLogic::updated, context, [id, onUpdate = std::move(onUpdate)](const QString &updatedId) {
        if (id.isEmpty() || updatedId.isEmpty() || updatedId == id) onUpdate();
    });
}

}  // namespace ov

#include "moc_ov_logic.cpp"
