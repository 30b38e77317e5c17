#pragma once

#include <QObject>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace ov {

// What the Setting page asks of the update check: whether an update is known, a report after each
// check, and a check of its own. By default UpgradeService, so the page shares the home page's
// flag, loading box, update dialog and time limit; tests install a scripted one. UI thread only.
class SettingUpgrade {
public:
    virtual ~SettingUpgrade() = default;

    virtual bool needUpgrade() const;
    // `listener` gets the needs-update flag after each check while `owner` lives.
    virtual void addChangedListener(QObject *owner, std::function<void(bool)> listener);
    // The reply's "update" flag once the update dialog it may show has closed, or none while the
    // dialog of an earlier check is still shown. Raises OVUnSuccessException (already shown to
    // the user) or another error (the time limit included) when the check fails.
    virtual QCoro::Task<std::optional<bool>> checkUpgrade(bool showLoading, bool manual);

    static SettingUpgrade &shared();
    // Installs `next` (the default when null) and returns the previous one.
    static std::unique_ptr<SettingUpgrade> replaceShared(std::unique_ptr<SettingUpgrade> next);
};

}  // namespace ov
