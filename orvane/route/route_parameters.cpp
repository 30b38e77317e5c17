/*
 * Holds the current route's query parameters in one shared map, and splits and joins route names
 * and their queries.
 */
#include "orvane/route/route_parameters.h"

#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace ov {

namespace {
QMap<QString, QString> &parameters() {
    static QMap<QString, QString> current;
    return current;
}
}  // namespace

const QMap<QString, QString> &RouteParameters::current() { return parameters(); }

void RouteParameters::clear() { parameters().clear(); }

void RouteParameters::setFromName(const QString &name) {
    // Cleared before the search for "?", so a name without a query leaves no parameters of the
    // previous route behind.
    clear();
    const qsizetype mark = name.indexOf(QLatin1Char('?'));
    if (mark < 0) return;
    const QUrlQuery query(name.mid(mark + 1));
    // A repeated key keeps its last value: "/a?x=1&x=2" gives {"x": "2"}.
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) parameters().insert(key, value);
}

QString RouteParameters::pathOf(const QString &name) {
    const qsizetype mark = name.indexOf(QLatin1Char('?'));
    return mark < 0 ? name : name.left(mark);
}

QString RouteParameters::withQuery(const QString &name, const QMap<QString, QString> &parameters) {
    if (parameters.isEmpty()) return name;
    QStringList items;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
        // Encoding keeps "&" and "=" inside a key or value from splitting the query: "a&b" becomes
        // "a%26b", which setFromName() decodes again.
        items << QString::fromLatin1(QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(it.value()));
    }
    return name + QLatin1Char('?') + items.join(QLatin1Char('&'));
}

}  // namespace ov
