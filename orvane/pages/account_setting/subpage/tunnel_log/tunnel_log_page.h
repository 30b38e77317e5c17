#pragma once

#include <QCoro/QCoroTask>

#include "orvane/pages/account_setting/subpage/settings_page_view.h"
#include "orvane/utils/ov_logic.h"

namespace ov {

// The tunnel log page's controller: the log text the host supplies. UI thread only.
class TunnelLogPageLogic : public OVLogic {
    Q_OBJECT

public:
    using OVLogic::OVLogic;

    const QString &logText() const { return logText_; }
    void onReady();
    // A failed call or an answer that is not a text keeps the text.
    QCoro::Task<void> loadLogs();

private:
    QString logText_;
};

// The tunnel log page ("/tunnelLog"), which no page opens: a diagnostic page with a fixed English
// title.
class TunnelLogPage : public SettingsPageView {
    Q_OBJECT

public:
    static inline const QString kTitle = QStringLiteral("Tunnel Log");

    explicit TunnelLogPage(QWidget *parent = nullptr);

    TunnelLogPageLogic &logic() const { return *logic_; }

private:
    QWidget *build();

    TunnelLogPageLogic *logic_;
};

}  // namespace ov
