/*
 * Converts between the portal's typed values and the JSON text kept in the preferences, and sends
 * click reports. Reads are immediate and pass over elements of the wrong kind. Writes and reports
 * are started as detached tasks, so callers do not wait for them. A stored list is replaced as a
 * whole, so a caller has to pass the complete list.
 */
#include "orvane/pages/over_the_wall_navigation/navigation_store.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "orvane/net_req/ov_all_req.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/json_reader.h"
#include "orvane/utils/ordered_json.h"
#include "orvane/utils/prefs.h"

namespace ov {

namespace {
// Gives no value for empty text, for text that does not parse and for JSON other than an array,
// such as {"a":1}. Both callers turn that into an empty array, so absent and damaged data look
// alike to them.
std::optional<QJsonArray> storedArray(const Pref<QString> &pref) {
    const QString text = pref.value();
    if (text.isEmpty()) return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isArray()) return std::nullopt;
    return document.array();
}

// The id is taken by value, so the coroutine keeps its own copy after the caller has returned.
QCoro::Task<void> sendClick(qint64 id) { co_await OVAllReq::overTheWallNavigationClick(id); }
}  // namespace

bool NavigationStore::showTips() { return prefs::portalShowTips.value(); }

void NavigationStore::neverShowTips() { startDetached(prefs::portalShowTips.set(false), "store the portal tips flag"); }

QList<qint64> NavigationStore::hideList() {
    QList<qint64> ids;
    // value_or returns the array by value, which the loop keeps alive; a reference into the
    // temporary optional would dangle.
    for (const QJsonValue &value : storedArray(prefs::portalHiddenCategories).value_or(QJsonArray())) {
        if (const auto id = JsonReader::wholeNumber(value)) ids << *id;
    }
    return ids;
}

void NavigationStore::storeHideList(const QList<qint64> &ids) {
    OrderedJson::Array array;
    for (qint64 id : ids) array.push_back(id);
    startDetached(prefs::portalHiddenCategories.set(QString::fromUtf8(OrderedJson(std::move(array)).toJson())),
                  "store the hidden portal categories");
}

QList<OverTheWallNavigationEntity> NavigationStore::cache(qint64 parentId) {
    QList<OverTheWallNavigationEntity> list;
    // Each parent id has its own preference entry, so storing one category leaves the others'
    // caches alone.
    for (const QJsonValue &value : storedArray(prefs::portalCategoryCache.of(QString::number(parentId))).value_or(QJsonArray())) {
        if (value.isObject()) list << OverTheWallNavigationEntity::fromJson(value.toObject());
    }
    return list;
}

void NavigationStore::storeCache(qint64 parentId, const QList<OverTheWallNavigationEntity> &list) {
    OrderedJson::Array array;
    for (const OverTheWallNavigationEntity &entity : list) array.push_back(entity.toJson());
    startDetached(prefs::portalCategoryCache.of(QString::number(parentId)).set(QString::fromUtf8(OrderedJson(std::move(array)).toJson())),
                  "store a portal category");
}

bool NavigationStore::reportClick(const QJsonValue &id) {
    const std::optional<qint64> whole = JsonReader::wholeNumber(id);
    if (!whole) return false;
    startDetached(sendClick(*whole), "report a portal tap");
    // Says that the report was started, not that it arrived.
    return true;
}

QUrl NavigationStore::iconUrl(const QJsonValue &id, bool dark) {
    const QString name = JsonReader::textFormOf(id);
    // Encoding keeps characters of the id from changing the path: "a/b" becomes "a%2Fb", still a
    // single file name.
    const QString file = QString::fromLatin1(QUrl::toPercentEncoding(name)) +
                         (dark ? QStringLiteral("_dark.png") : QStringLiteral(".png"));
    return QUrl(OVReqUtils::imageUrl(QStringLiteral("navigation/") + file));
}

}  // namespace ov
