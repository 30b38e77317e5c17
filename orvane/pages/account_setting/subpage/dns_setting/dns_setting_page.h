#pragma once

#include "orvane/pages/account_setting/subpage/dns_setting/dns_item.h"
#include "orvane/pages/account_setting/subpage/settings_page_view.h"

namespace ov {

class DNSSettingPageLogic;
class SetDNSPageLogic;

// The DNS Settings page ("/dnssetting"): the selected local and remote servers, each leading
// to its chooser, and a reset of both in the title bar.
class DNSSettingPage : public SettingsPageView {
    Q_OBJECT

public:
    explicit DNSSettingPage(QWidget *parent = nullptr);

    DNSSettingPageLogic &logic() const { return *logic_; }

private:
    QWidget *build();

    DNSSettingPageLogic *logic_;
};

// A DNS chooser: the warning, the servers with the selected one checked (custom ones with a
// delete icon in edit mode), the Edit/Done action while custom servers exist, and a round add
// button at the bottom right.
class SetDNSPage : public SettingsPageView {
    Q_OBJECT

public:
    SetDNSPageLogic &logic() const { return *logic_; }

protected:
    // `take` gives the page's controller once the page exists.
    SetDNSPage(SetDNSPageLogic *(*take)(QWidget *page), QWidget *parent);
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *build();

    SetDNSPageLogic *logic_;
    QList<DnsItem> shownServers_;  // the servers the rows were built for
    QWidget *add_ = nullptr;
};

// "/localdnssetting".
class SetLocalDNSPage : public SetDNSPage {
    Q_OBJECT
public:
    explicit SetLocalDNSPage(QWidget *parent = nullptr);
};

// "/remotednssetting".
class SetRemoteDNSPage : public SetDNSPage {
    Q_OBJECT
public:
    explicit SetRemoteDNSPage(QWidget *parent = nullptr);
};

}  // namespace ov
