/*
 * Keeps the device page's header count and the id of this device, builds the ordered list of rows,
 * and runs the two dialogs that change the account: removing a device and naming one. onReady must
 * run first, because the rows can only put this device on top once its id is in state_. Removing
 * and naming both end by fetching the account record again rather than editing the rows. The
 * change notification then leads to a recount and a rebuild, and the rows are worked out afresh
 * from the record each time they are asked for.
 */
#include "orvane/pages/device_manage/device_manage_page_logic.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QSet>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/pages/account_setting/widgets/text_edit.h"
#include "orvane/pages/device_manage/online_device_count.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/event_keys.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/widgets/common_alert_widget.h"
#include "orvane/widgets/ov_loading.h"
#include "orvane/widgets/ov_toast.h"

namespace ov {

DeviceManagePageLogic::DeviceManagePageLogic(QObject *parent) : OVLogic(parent) {}

// The page can go while the id is being fetched, so self is checked before any member is touched.
// A record change that arrives before the subscription is not missed, because the count at the end
// reads the record as it stands then.
QCoro::Task<void> DeviceManagePageLogic::onReady() {
    QPointer<DeviceManagePageLogic> self(this);
    const QString deviceId = co_await OVCommonUtils::shared().ovGetDevId();
    if (!self) co_return;
    state_.currentDeviceId = deviceId;
    subscription_ = EventBus::shared().listen([this](const QString &event) {
        if (event == EventKeys::kOVUserInfoChangedNotification) getOnLineDeviceCount();
    });
    getOnLineDeviceCount();
}

void DeviceManagePageLogic::getOnLineDeviceCount() {
    state_.deviceCount = OnlineDeviceCount::current();
    update({kRefreshList});
}

// Works on a copy, so the account record is never reordered. With the record listing A, B, A and a
// connected local device C that is also the current one, entries becomes A, B, A, C, then C, A, B,
// A, and the result is C, A, B.
QList<UserDeviceDetailList> DeviceManagePageLogic::rows(const std::optional<OVUserInfo> &info,
                                                        const UserDeviceDetailList &localDevice,
                                                        const QString &currentDeviceId) {
    QList<UserDeviceDetailList> entries =
        info && info->userDeviceDetailList ? *info->userDeviceDetailList : QList<UserDeviceDetailList>();
    if (localDevice.deviceId && !OnlineDeviceCount::lists(entries, *localDevice.deviceId)) entries.append(localDevice);
    const auto current = std::find_if(entries.begin(), entries.end(), [&](const UserDeviceDetailList &device) {
        return device.deviceId == currentDeviceId;
    });
    if (current != entries.end()) {
        // Copied before the erase, which leaves the iterator pointing at nothing usable. Moving
        // this device up before duplicates are dropped means the copy at the top is the one that
        // stays.
        const UserDeviceDetailList first = *current;
        entries.erase(current);
        entries.prepend(first);
    }
    QList<UserDeviceDetailList> out;
    QSet<QString> seen;
    for (const UserDeviceDetailList &device : entries) {
        // Devices without an id are different devices as far as anyone can tell.
        if (device.deviceId) {
            if (seen.contains(*device.deviceId)) continue;
            seen.insert(*device.deviceId);
        }
        out.append(device);
    }
    return out;
}

QList<UserDeviceDetailList> DeviceManagePageLogic::currentRows() const {
    return rows(OVUser::shared().userInfo(), OnlineDeviceCount::localDevice(), state_.currentDeviceId);
}

// An absent record, a record without a list and an empty list all count as nothing listed. A
// connected local device still keeps the list on show, since rows() would add it.
bool DeviceManagePageLogic::showsEmpty() const {
    const std::optional<OVUserInfo> &info = OVUser::shared().userInfo();
    const bool listed = info && info->userDeviceDetailList && !info->userDeviceDetailList->isEmpty();
    return !listed && !OnlineDeviceCount::localDevice().deviceId;
}

// A device without an id never matches, not even while currentDeviceId is still empty, because an
// empty optional differs from every string.
bool DeviceManagePageLogic::isCurrentDevice(const UserDeviceDetailList &device) const {
    return device.deviceId == state_.currentDeviceId;
}

bool DeviceManagePageLogic::showEidtContent(const UserDeviceDetailList &device) const {
    return isCurrentDevice(device) || !device.deviceDiyName.value_or(QString()).isEmpty();
}

bool DeviceManagePageLogic::canDelete(const UserDeviceDetailList &device) const {
    return !isCurrentDevice(device) && device.deviceId;
}

// The dialog may be answered after the page has gone, hence the guarded pointer. The device is
// captured by value because the caller's reference need not last until the tap.
void DeviceManagePageLogic::confirmDelete(const UserDeviceDetailList &device) {
    const S &s = S::current();
    QPointer<DeviceManagePageLogic> self(this);
    CommonAlertOptions options;
    options.leftBtnTitle = s.common_cancel();
    options.rightBtnTitle = s.device_management_alert_remove();
    options.rightTitleBtnColor = OVThemeManager::shared().tokens().color_text_warning();
    options.isDelDialog = true;
    options.rightBtnTapped = [self, device] {
        if (self) startDetached(self->deleteDevices(device), "device removal");
    };
    CommonAlertWidget::show(s.device_management_alert_content(), s.common_tip(), options);
}

// Neither request needs the page once sent: the account record refreshes even when the page
// has gone meanwhile.
QCoro::Task<void> DeviceManagePageLogic::deleteDevices(UserDeviceDetailList device) {
    OVLoadingTicket loading;
    const QVariantMap body{{QStringLiteral("deviceIds"), device.deviceId.value_or(QString())}};
    try {
        co_await OVReqUtils::shared().put(kRemovePath, body);
    } catch (const std::exception &) {
        // The request layer has shown the service's message; the list stays.
        co_return;
    }
    co_await OVUser::shared().fetchUserInfo();
}

// One controller serves each opening of the dialog, so its text is replaced first; otherwise the
// text of an earlier, abandoned edit would show.
void DeviceManagePageLogic::editDeviceName(const UserDeviceDetailList &device) {
    const S &s = S::current();
    noteController_.setText(device.deviceDiyName.value_or(QString()));
    QPointer<DeviceManagePageLogic> self(this);
    auto *input = new TextEdit(&noteController_, [self] {
        if (self) self->onPaste();
    }, s.device_management_edit_name_hint(), kNoteMaxLength);
    input->setObjectName(QStringLiteral("deviceNoteInput"));
    CommonAlertOptions options;
    options.contentWidget = input;
    // commitDiyName closes the dialog itself, after the requests, and returns without closing it
    // when the note is empty.
    options.autoCallBackRight = false;
    options.rightBtnTitle = s.confirm();
    options.rightTitleBtnColor = OVThemeManager::shared().tokens().color_text_1();
    options.rightBtnTapped = [self] {
        if (self) startDetached(self->commitDiyName(self->noteController_.text()), "device note");
    };
    CommonAlertWidget::show(QString(), s.device_management_edit_name(), options);
}

// The text is taken by value so that it lives in the coroutine across the awaits. After the first
// await no member of the page's controller is used, so the page may close in the meantime.
QCoro::Task<void> DeviceManagePageLogic::commitDiyName(QString text) {
    if (text.isEmpty()) {
        OVToast::show(S::current().device_management_edit_name_hint());
        co_return;
    }
    const QVariantMap body{{QStringLiteral("deviceDiyName"), text}};
    {
        // The inner block ends the ticket's life before the dialog is dismissed.
        OVLoadingTicket loading;
        try {
            co_await OVReqUtils::shared().post(kNotePath, body);
            co_await OVUser::shared().fetchUserInfo();
        } catch (const std::exception &) {
            // The request layer has shown the service's message.
        }
    }
    CommonAlertWidget::dissmiss();
}

// Replaces the whole note instead of inserting at the cursor; without a clipboard the note becomes
// empty.
void DeviceManagePageLogic::onPaste() {
    const QClipboard *clipboard = QGuiApplication::clipboard();
    noteController_.setText(clipboard ? clipboard->text() : QString());
}

}  // namespace ov

#include "moc_device_manage_page_logic.cpp"
