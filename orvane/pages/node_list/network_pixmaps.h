#pragma once

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

namespace ov {

// Pictures from the network for the list's rows (flags, feature icons), through the image
// cache. A row asks for one while painting; the first ask starts the download and `loaded`
// asks for a repaint once it is in. A failed address is not tried again. UI thread only.
class NetworkPixmaps : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The picture, or null while it loads or when it failed.
    QPixmap get(const QString &url);
    bool failed(const QString &url) const { return failed_.contains(url); }

signals:
    void loaded();

private:
    QCoro::Task<void> fetch(QString url);

    QHash<QString, QPixmap> pixmaps_;
    QSet<QString> pending_;
    QSet<QString> failed_;
};

}  // namespace ov
