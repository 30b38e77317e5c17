#pragma once

#include <QString>
#include <QStringList>

#include "orvane/utils/ov_logic.h"

namespace ov {

// The dedicated-line forwarding choice: "auto", "iplc" or "direct", stored under
// "kDetourSettingKey", kept by the engine for the next connect and, while connected, applied to
// the core at once. The titles are those of the language in force when it was made. Views
// follow every update. UI thread only.
class DetourSettingLogic : public OVLogic {
    Q_OBJECT

public:

    explicit DetourSettingLogic(QObject *parent = nullptr);

    const QStringList &values() const { return values_; }
    const QStringList &titles() const { return titles_; }
    const QString &selectedValue() const { return selected_; }
    // The title of `value`; empty for a value that is not one of the three.
    QString titleOf(const QString &value) const;

    void onReady();
    // Applies `value`, also when it is the one selected.
    void changeDetour(const QString &value);

private:
    QStringList values_;
    QStringList titles_;
    QString selected_ = QStringLiteral("auto");
};

}  // namespace ov
