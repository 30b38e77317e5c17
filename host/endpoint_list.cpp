#include "endpoint_list.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QUrl>

#include "engine/arg_check.h"

namespace ov::host {

namespace args = engine::args;

namespace {

const QString kDefaultSpeedInterval = QStringLiteral("15");

QStringList textsIn(const QJsonValue &value) {
    QStringList out;
    if (!value.isArray()) return out;
    for (const QJsonValue &e : value.toArray()) {
        if (!e.isString()) return {};  // a mistyped list counts as empty
        out << e.toString();
    }
    return out;
}

bool isLoopbackHost(const QString &host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

}  // namespace

bool EndpointFilter::loopbackHttpAllowedByEnvironment() {
    return qgetenv(kAllowLoopbackHttpVariable) == "1";
}

bool EndpointFilter::accepts(const QString &base) const {
    if (base.isEmpty() || !base.endsWith(QLatin1Char('/'))) return false;
    const QUrl url(base, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return false;
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("https")) return true;
    return allowLoopbackHttp_ && scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

QStringList EndpointFilter::filtered(const QStringList &bases) const {
    QStringList out;
    for (const QString &base : bases)
        if (accepts(base)) out << base;
    return out;
}

EndpointList EndpointList::fromServiceData(const QJsonObject &data, const EndpointFilter &filter) {
    EndpointList list;
    list.api = filter.filtered(textsIn(data.value(QLatin1String("api"))));
    list.web = filter.filtered(textsIn(data.value(QLatin1String("website"))));
    for (const QString &domain : textsIn(data.value(QLatin1String("direct"))))
        if (!domain.trimmed().isEmpty()) list.direct << domain;
    const QJsonValue interval = data.value(QLatin1String("speedInterval"));
    if (interval.isString()) list.speedInterval = interval.toString();
    return list;
}

QVariantMap EndpointList::toStored() const {
    return {{QStringLiteral("api"), api},
            {QStringLiteral("web"), web},
            {QStringLiteral("direct"), direct},
            {QStringLiteral("speedInterval"), speedInterval.value_or(kDefaultSpeedInterval)}};
}

namespace StoredValue {

std::optional<QStringList> textList(const QVariant &value) {
    if (!args::isTextList(value)) return std::nullopt;
    if (value.typeId() == QMetaType::QStringList) return value.toStringList();
    QStringList out;
    for (const QVariant &e : value.toList()) out << e.toString();
    return out;
}

std::optional<QString> text(const QVariant &value) {
    if (!args::isText(value)) return std::nullopt;
    return value.toString();
}

}  // namespace StoredValue

}  // namespace ov::host
