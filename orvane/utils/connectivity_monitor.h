#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace ov {

// The platform's connectivity as a set of active connection kinds ("wifi", "ethernet", "mobile",
// "bluetooth", "other"), or "none" alone without a connection. Tests replace it with a fake.
class ConnectivityMonitor : public QObject {
    Q_OBJECT
public:
    static inline const QString kNone = QStringLiteral("none");

    using QObject::QObject;

    // Begins watching. The state found first is where changes are counted from, not a change.
    virtual void start() = 0;

Q_SIGNALS:
    void changed(const QStringList &kinds);
};

}  // namespace ov
