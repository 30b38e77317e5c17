#include "orvane/utils/ov_logic.h"

namespace ov {

void OVLogic::update(const QStringList &ids) {
    if (ids.isEmpty()) {
        emit updated(QString());
        return;
    }
    for (const QString &id : ids) emit updated(id);
}

QMetaObject::Connection OVLogic::listen(QObject *context, const QString &id, std::function<void()> onUpdate) {
    return connect(this, &OVLogic::updated, context, [id, onUpdate = std::move(onUpdate)](const QString &updatedId) {
        if (id.isEmpty() || updatedId.isEmpty() || updatedId == id) onUpdate();
    });
}

}  // namespace ov
