/*
 * Shrinks the node list text by copying only the listed fields, once a scan of the raw text has
 * shown that its strings allow it. Otherwise the input text is returned untouched.
 */
#include "orvane/utils/conversion_node_list.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace ov::ConversionNodeList {

namespace {

// True when every quoted string of `json` is one JSON.parse takes; our parser takes more.
bool stringsReadAlike(const QString &json) {
    bool quoted = false;
    const QChar *c = json.constData();
    const QChar *end = c + json.size();
    for (; c != end; ++c) {
        const char16_t u = c->unicode();
        if (!quoted) {
            quoted = u == u'"';
            continue;
        }
        if (u < 0x20) return false;
        if (u == u'"') {
            quoted = false;
        } else if (u == u'\\') {
            // Steps over the escaped character, so the inner quote of "a\"b" does not end the
            // string. A backslash as the last character fails.
            if (++c == end) return false;
            switch (c->unicode()) {
            case u'"': case u'\\': case u'/': case u'b': case u'f': case u'n': case u'r': case u't': case u'u':
                break;
            default:
                return false;
            }
        }
    }
    return true;
}

}  // namespace

QString of(const QString &json, const std::optional<QJsonArray> &list) {
    if (!list || !stringsReadAlike(json)) return json;
    QJsonArray projected;
    for (const QJsonValue &element : *list) {
        if (!element.isObject()) {
            projected.append(element);  // the script leaves it out as it is
            continue;
        }
        const QJsonObject node = element.toObject();
        QJsonObject kept;
        for (const char *field : kScriptFields) {
            const auto found = node.constFind(QLatin1String(field));
            // A missing field stays missing rather than becoming null: {"port":443,"name":"x"}
            // becomes {"port":443}.
            if (found != node.constEnd()) kept.insert(found.key(), found.value());
        }
        projected.append(kept);
    }
    return QString::fromUtf8(QJsonDocument(projected).toJson(QJsonDocument::Compact));
}

}  // namespace ov::ConversionNodeList
