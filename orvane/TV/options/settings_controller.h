#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "orvane/utils/event_bus.h"
#include "orvane/utils/ov_logic.h"

namespace ov {

// One settings row of the TV Options tab.
struct OptionBean {
    QString title;
    std::optional<QString> subtitle;
    bool value = false;
};

struct SettingsState {
    QList<OptionBean> rows;
};

// The TV settings panel's controller: five switches over engine settings (local DNS, cutting
// connections, IPv6, China mode, dedicated-line forwarding), taken once from the engine and
// then changed only by the rows. Registered once. UI thread only.
class SettingsController : public OVLogic {
    Q_OBJECT
public:
    enum Row { localDns = 0, cutConnections = 1, ipv6 = 2, chinaMode = 3, dedicatedLine = 4 };

    static SettingsController *obtain();

    SettingsState state;

    void onInit();
    // Flips row `index` (update id "option" + index).
    void refreshOption(int index);
    // A select on a row: the flip follows a moment later.
    void scheduleFlip(int index);

    static QString updateId(int index) { return QStringLiteral("option") + QString::number(index); }

private:
    void init();
    void retitle();

    EventSubscription language_;
};

}  // namespace ov
