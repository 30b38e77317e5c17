#pragma once

#include <QRegularExpression>
#include <QString>

#include <functional>
#include <optional>

#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/ov_singbox_conversion.h"

namespace ov::test {

using AssetLoader = std::function<std::optional<QString>(const QString &asset)>;

// `load` with the templates' controller moved from their fixed port to 127.0.0.1:`port`. Tests
// that run the built configuration on a core take a free port: programs running side by side on
// one machine (other test programs, other build trees) cannot all bind the fixed one.
inline AssetLoader withControllerPort(AssetLoader load, quint16 port) {
    return [load = std::move(load), port](const QString &asset) -> std::optional<QString> {
        const std::optional<QString> stored = load(asset);
        if (!stored || (asset != OVSingboxConversion::kTemplateAsset && asset != OVSingboxConversion::kUiTemplateAsset))
            return stored;
        static const QRegularExpression controller(QStringLiteral(R"("external_controller"\s*:\s*"[^"]*")"));
        QString text = OVCommonUtils::ovDecryptStr(*stored);
        if (!text.contains(controller)) return std::nullopt;  // the build then says the template is missing
        text.replace(controller, QStringLiteral(R"("external_controller": "127.0.0.1:%1")").arg(port));
        return OVCommonUtils::oveEncryptStr(text);
    };
}

}  // namespace ov::test
