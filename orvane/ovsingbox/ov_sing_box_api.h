#pragma once

#include <QString>
#include <QUrl>

namespace ov {

// Paths of the core's controller interface.
struct OVSingBoxApi {
    static inline const QString proxies = QStringLiteral("/proxies");
    static inline const QString connections = QStringLiteral("/connections");

    // Selects a member of `group`: the group name appended as it is.
    static QString proxyChange(const QString &group) { return proxies + QLatin1Char('/') + group; }
    // Delay test of `tag`: the tag percent-encoded as one path segment.
    static QString proxyDelay(const QString &tag) {
        return proxies + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(tag)) + QStringLiteral("/delay");
    }
};

}  // namespace ov
