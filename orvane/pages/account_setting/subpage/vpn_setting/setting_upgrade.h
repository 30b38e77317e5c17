#pragma once

#include <QObject>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace ov {

// What the Setting page asks of the update service: whether an update is known, a report after
// each check, and a manual check. UI thread only.
class SettingUpgrade {
public:
    virtual ~SettingUpgrade() = default;

    virtual bool needUpgrade() const;
    // `listener` gets the needs-update flag after each check while `owner` lives.
    virtual void addChangedListener(QObject *owner, std::function<void(bool)> listener);
    // A check with the loading box: the reply's "update" flag, or none while the update dialog
    // of an earlier check is still shown. Raises OVUnSuccessException (already shown to the
    // user) or another error when the check fails.
    virtual QCoro::Task<std::optional<bool>> checkUpgrade(bool showLoading, bool manual);

    static SettingUpgrade &shared();
    // Installs `next` (the default when null) and returns the previous one.
    static std::unique_ptr<SettingUpgrade> replaceShared(std::unique_ptr<SettingUpgrade> next);
};

}  // namespace ov
