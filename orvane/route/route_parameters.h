#pragma once

#include <QMap>
#include <QString>

namespace ov {

// The query parameters of the route generated last ("/overTheWallNavigation?id=12" gives
// {"id": "12"}); every generated route replaces them, a route without a query with an empty map.
// Values stay texts: pages read and check them. UI thread only.
class RouteParameters {
public:
    static const QMap<QString, QString> &current();
    static QString value(const QString &key) { return current().value(key); }

    // Takes the parameters of `name`'s query.
    static void setFromName(const QString &name);
    static void clear();

    // The part of `name` before its first "?".
    static QString pathOf(const QString &name);
    // `name` with `parameters` as its query (keys in map order); `name` itself when empty.
    static QString withQuery(const QString &name, const QMap<QString, QString> &parameters);
};

}  // namespace ov
