/*
 * Takes the controller's address and secret out of a core configuration. Text is parsed first and
 * refused unless its root is an object.
 */
#include "orvane/ovsingbox/controller_endpoint.h"

#include <QJsonDocument>
#include <QJsonValue>

namespace ov {

std::optional<ControllerEndpoint> ControllerEndpoint::of(const QJsonObject &config) {
    const QJsonValue experimental = config.value(QStringLiteral("experimental"));
    const QJsonValue api = experimental.toObject().value(QStringLiteral("clash_api"));
    if (!experimental.isObject() || !api.isObject()) return std::nullopt;
    ControllerEndpoint endpoint;
    endpoint.secret = api.toObject().value(QStringLiteral("secret")).toString();
    const QJsonValue controller = api.toObject().value(QStringLiteral("external_controller"));
    // A section without an address is still usable and gives the secret with an empty url; an
    // address that is present but not a text refuses the whole section.
    if (controller.isUndefined()) return endpoint;
    if (!controller.isString()) return std::nullopt;
    endpoint.url = controller.toString();
    if (!endpoint.url.startsWith(QLatin1String("http"))) endpoint.url.prepend(QStringLiteral("http://"));
    return endpoint;
}

std::optional<ControllerEndpoint> ControllerEndpoint::ofText(const QString &config) {
    const QJsonDocument document = QJsonDocument::fromJson(config.toUtf8());
    if (!document.isObject()) return std::nullopt;
    return of(document.object());
}

}  // namespace ov
