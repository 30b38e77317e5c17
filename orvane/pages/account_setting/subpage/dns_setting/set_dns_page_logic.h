#pragma once

#include <QList>
#include <QString>

#include "orvane/pages/account_setting/subpage/dns_setting/dns_item.h"
#include "orvane/pages/account_setting/widgets/text_edit.h"
#include "orvane/utils/ov_logic.h"

namespace ov {

struct DNSSettingModel;

// A DNS chooser's modes.
struct SetDNSPageState {
    bool isEdit = false;
    bool hasCustomDns = false;
};

// The shared controller of the two DNS choosers: one kind of server (local or remote) listed,
// selected, added and deleted in the engine's DNS setting, saved after each change. A new
// selection is announced with "selectdnschanged" and rebuilds the configuration. Views update
// on "list". UI thread only.
class SetDNSPageLogic : public OVLogic {
    Q_OBJECT

public:
    static inline const QString kListUpdate = QStringLiteral("list");
    enum class Kind { Local, Remote };

    SetDNSPageLogic(Kind kind, QObject *parent);

    Kind kind() const { return kind_; }
    SetDNSPageState &state() { return state_; }
    const QList<DnsItem> &dnsList() const { return dnsList_; }
    const QString &selectedDns() const { return selectedDns_; }
    TextEditingController *textController() const { return textController_; }

    void onReady() { loadLocalDNSSetting(); }
    void loadLocalDNSSetting();
    static bool isValidIpAddress(const QString &text);
    // False (with a toast) when refused; the dialog then stays open.
    bool addCustomDns(const QString &text);
    void changeLocalDNS(const DnsItem &entry);
    void deleteCustomDNS(const DnsItem &entry);
    bool isDnsSelected(const DnsItem &entry) const { return entry.address.value_or(QString()) == selectedDns_; }
    bool showDeleteBtn(const DnsItem &entry) const { return state_.isEdit && entry.type == QLatin1String("custom"); }
    void onPaste();
    void toggleEdit();
    // How a row shows its entry: "local" on the local page is the catalogue's name for it.
    QString displayAddress(const DnsItem &entry) const;

    // The add dialog, and the confirmation before a delete.
    void showAddDialog();
    void confirmDelete(const DnsItem &entry);

private:
    std::optional<QList<DnsItem>> &modelList(DNSSettingModel &model) const;
    std::optional<QString> &modelSelection(DNSSettingModel &model) const;
    const QString &fallback() const;
    void addDefaultDNs();

    Kind kind_;
    SetDNSPageState state_;
    QList<DnsItem> dnsList_;
    QString selectedDns_;
    TextEditingController *textController_;
};

// The local chooser's controller ("/localdnssetting").
class SetLocalDNSPageLogic : public SetDNSPageLogic {
    Q_OBJECT
public:
    explicit SetLocalDNSPageLogic(QObject *parent = nullptr) : SetDNSPageLogic(Kind::Local, parent) {}
};

// The remote chooser's controller ("/remotednssetting").
class SetRemoteDNSPageLogic : public SetDNSPageLogic {
    Q_OBJECT
public:
    explicit SetRemoteDNSPageLogic(QObject *parent = nullptr) : SetDNSPageLogic(Kind::Remote, parent) {}
};

}  // namespace ov
