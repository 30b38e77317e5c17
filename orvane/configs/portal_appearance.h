#pragma once

#include <QDBusConnection>
#include <QDBusVariant>

#include <optional>

#include "orvane/configs/system_appearance.h"

namespace ov {

// The desktop portal's "color-scheme" (org.freedesktop.appearance) over D-Bus; without a portal
// answer, or when it states no preference, the lightness of the application palette decides.
// The bus is joined and the portal asked without blocking: until it answers, the palette decides.
class PortalAppearance : public SystemAppearance {
    Q_OBJECT

public:
    explicit PortalAppearance(QObject *parent = nullptr);
    bool isDark() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void ask(QDBusConnection bus);
    void setScheme(std::optional<bool> dark);
    static bool paletteIsDark();

    std::optional<bool> portalDark_;  // none: no portal answer or no preference
};

}  // namespace ov
