#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace ov {

// The controller a core configuration names in "experimental.clash_api": where the core listens
// and the secret every request to it must carry. Each build makes a fresh secret, and a core
// knows only the one of the configuration it was started with.
struct ControllerEndpoint {
    QString url;  // "http://127.0.0.1:9090"; empty when the configuration names no address
    QString secret;

    // None when the configuration has no usable controller section.
    static std::optional<ControllerEndpoint> of(const QJsonObject &config);
    static std::optional<ControllerEndpoint> ofText(const QString &config);
};

}  // namespace ov
