/*
 * Runs a DNS chooser for either the local or the remote servers, with kind_ selecting the list,
 * selection and default to work on. The engine's settings are the source: additions and deletions
 * change them first, save, and then call loadLocalDNSSetting() to derive the displayed list again.
 * Choosing a server changes only the selection, and the event fired afterwards tells other pages.
 * Adding and deleting both start from a dialog.
 */
#include "orvane/pages/account_setting/subpage/dns_setting/set_dns_page_logic.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

#include "orvane/generated/s.h"
#include "orvane/ovsingbox/ov_sing_box.h"
#include "orvane/pages/account_setting/subpage/dns_setting/dns_address_validator.h"
#include "orvane/pages/account_setting/subpage/dns_setting/dns_setting_model.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/event_bus.h"
#include "orvane/utils/event_keys.h"
#include "orvane/widgets/common_alert_widget.h"
#include "orvane/widgets/ov_toast.h"

namespace ov {

namespace {

const QString kLocal = QStringLiteral("local");
const QString kCustom = QStringLiteral("custom");

// A reference to the engine's live settings: writes take effect in memory at once, and callers
// save them separately.
DNSSettingModel &model() { return OVSingBox::shared().settings().dnsSetting; }

// Equal addresses collapse to the first, in the order of first occurrence.
QList<DnsItem> withoutDuplicates(const QList<DnsItem> &list) {
    QList<DnsItem> kept;
    for (const DnsItem &item : list) {
        if (!kept.contains(item)) kept << item;
    }
    return kept;
}

bool isLocal(const DnsItem &item) { return item.address == kLocal; }

}  // namespace

// fallback() reads kind_, so kind_ must be declared before selectedDns_ in the class.
SetDNSPageLogic::SetDNSPageLogic(Kind kind, QObject *parent)
    : OVLogic(parent), kind_(kind), selectedDns_(fallback()), textController_(new TextEditingController(this)) {}

std::optional<QList<DnsItem>> &SetDNSPageLogic::modelList(DNSSettingModel &setting) const {
    return kind_ == Kind::Local ? setting.localDns : setting.remoteDns;
}

std::optional<QString> &SetDNSPageLogic::modelSelection(DNSSettingModel &setting) const {
    return kind_ == Kind::Local ? setting.selectLocalDns : setting.selectRemoteDns;
}

const QString &SetDNSPageLogic::fallback() const {
    return kind_ == Kind::Local ? DNSSettingModel::kDefaultLocalDns : DNSSettingModel::kDefaultRemoteDns;
}

bool SetDNSPageLogic::isValidIpAddress(const QString &text) { return DnsAddressValidator::isValidIpAddress(text); }

void SetDNSPageLogic::loadLocalDNSSetting() {
    const std::optional<QList<DnsItem>> &list = modelList(model());
    if (list && !list->isEmpty()) {
        dnsList_ = kind_ == Kind::Local ? withoutDuplicates(*list) : *list;
    } else {
        addDefaultDNs();
    }
    selectedDns_ = modelSelection(model()).value_or(fallback());
    // Removes the entry from the displayed copy only; the stored list keeps it. The four built-in
    // local servers thus give three rows.
    if (kind_ == Kind::Local) dnsList_.removeIf(isLocal);
    state_.hasCustomDns = std::any_of(dnsList_.cbegin(), dnsList_.cend(),
                                      [](const DnsItem &item) { return item.type == kCustom; });
    // Deleting the last custom server also removes the Edit/Done action, so edit mode has to end
    // here.
    if (!state_.hasCustomDns) state_.isEdit = false;
    update({kListUpdate});
}

void SetDNSPageLogic::addDefaultDNs() {
    dnsList_ = kind_ == Kind::Local ? withoutDuplicates(DNSSettingModel::builtInLocalDns())
                                    : DNSSettingModel::builtInRemoteDns();
    // Storing the defaults gives addCustomDns() a full list to append to; with only the custom
    // server stored, the next load would show it alone.
    modelList(model()) = dnsList_;
    OVSingBox::shared().saveLocalDnsSetting();
}

// Returns false, with a toast and no change, for an invalid or already listed address.
bool SetDNSPageLogic::addCustomDns(const QString &text) {
    if (!isValidIpAddress(text)) {
        OVToast::show(S::current().input_dns_invalid());
        return false;
    }
    // The local page keeps its own "local" entry out of sight; one more would vanish with it.
    const bool present = (kind_ == Kind::Local && text == kLocal) ||
                         std::any_of(dnsList_.cbegin(), dnsList_.cend(), [&text](const DnsItem &item) { return item.address == text; });
    if (present) {
        OVToast::show(S::current().dns_existed());
        return false;
    }
    // Reached only for an accepted address; a rejected one leaves the dialog open with its text.
    CommonAlertWidget::dissmiss();
    std::optional<QList<DnsItem>> &list = modelList(model());
    if (!list) list.emplace();
    list->append(DnsItem{text, kCustom});
    OVSingBox::shared().saveLocalDnsSetting();
    // Derives the rows, hasCustomDns and the listener update from the stored list, so dnsList_ is
    // never appended to directly.
    loadLocalDNSSetting();
    return true;
}

void SetDNSPageLogic::changeLocalDNS(const DnsItem &entry) {
    std::optional<QString> &selection = modelSelection(model());
    // An absent selection reads as its default, here as everywhere.
    if (entry.address && selection.value_or(fallback()) == *entry.address) return;
    // Set before the event is fired, because listeners read the selection back from the engine's
    // settings.
    selection = entry.address;
    OVSingBox::shared().saveLocalDnsSetting();
    selectedDns_ = entry.address.value_or(QString());
    update({kListUpdate});
    EventBus::shared().fire(EventKeys::selectdnschanged);
    startDetached(OVUser::shared().generateSingboxConfig(), "configuration build");
}

void SetDNSPageLogic::deleteCustomDNS(const DnsItem &entry) {
    std::optional<QString> &selection = modelSelection(model());
    if (selection == entry.address) {
        selection = fallback();
        EventBus::shared().fire(EventKeys::selectdnschanged);
        startDetached(OVUser::shared().generateSingboxConfig(), "configuration build");
    }
    if (std::optional<QList<DnsItem>> &list = modelList(model())) list->removeAll(entry);
    OVSingBox::shared().saveLocalDnsSetting();
    loadLocalDNSSetting();
}

void SetDNSPageLogic::onPaste() {
    const QClipboard *clipboard = QGuiApplication::clipboard();
    // Replaces the whole field, and empties it if there is no clipboard.
    textController_->setText(clipboard ? clipboard->text() : QString());
}

void SetDNSPageLogic::toggleEdit() {
    // Only display state: nothing is saved.
    state_.isEdit = !state_.isEdit;
    update({kListUpdate});
}

QString SetDNSPageLogic::displayAddress(const DnsItem &entry) const {
    if (kind_ == Kind::Local && isLocal(entry)) return S::current().local_dns();
    return entry.address.value_or(QString());
}

void SetDNSPageLogic::showAddDialog() {
    QPointer<SetDNSPageLogic> self(this);
    CommonAlertWidget::Options options;
    // Confirm must not close the dialog by itself, since addCustomDns() decides that after
    // checking the text.
    options.autoCallBackRight = false;
    options.rightBtnTitle = S::current().confirm();
    options.rightBtnTapped = [self] {
        if (self) self->addCustomDns(self->textController()->text());
    };
    options.contentWidget = new TextEdit(
        textController_,
        [self] {
            if (self) self->onPaste();
        },
        S::current().input_dns_hint());
    CommonAlertWidget::show(QString(), S::current().input_dns(), options);
}

void SetDNSPageLogic::confirmDelete(const DnsItem &entry) {
    // The dialog may still be open when the page and its controller are gone; the guard then makes
    // Confirm do nothing.
    QPointer<SetDNSPageLogic> self(this);
    CommonAlertWidget::Options options;
    options.rightBtnTitle = S::current().confirm();
    options.rightBtnTapped = [self, entry] {
        if (self) self->deleteCustomDNS(entry);
    };
    CommonAlertWidget::show(S::current().dns_delete_alert(), S::current().common_tip(), options);
}

}  // namespace ov

#include "moc_set_dns_page_logic.cpp"
