#pragma once

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

#include "orvane/net_req/ov_user_info.h"
#include "orvane/pages/account_setting/widgets/text_edit.h"
#include "orvane/pages/device_manage/device_manage_page_state.h"
#include "orvane/utils/event_bus.h"
#include "orvane/utils/ov_logic.h"

namespace ov {

// The My Device page's controller, alive as long as its page: counts and orders the account's
// devices, removes another device and sets this device's note. Views rebuild on "RefreshList".
class DeviceManagePageLogic : public OVLogic {
    Q_OBJECT

public:
    static inline const QString kRefreshList = QStringLiteral("RefreshList");
    static inline const QString kRemovePath = QStringLiteral("/app/customer/ovdeviceRemovede");
    static inline const QString kNotePath = QStringLiteral("/app/customer/ovdeviceDiyNameme");
    static constexpr int kNoteMaxLength = 30;

    explicit DeviceManagePageLogic(QObject *parent = nullptr);

    DeviceManagePageState &state() { return state_; }
    TextEditingController &noteController() { return noteController_; }

    // Learns this device's id, follows the account record's changes and counts.
    QCoro::Task<void> onReady();
    void getOnLineDeviceCount();

    // The rows: the account's devices, this device added while connected and not listed yet,
    // this device first, and each id once (devices without an id are never merged).
    static QList<UserDeviceDetailList> rows(const std::optional<OVUserInfo> &info,
                                            const UserDeviceDetailList &localDevice, const QString &currentDeviceId);
    // rows() over the signed-in record and this device's record.
    QList<UserDeviceDetailList> currentRows() const;
    // The empty view replaces the list.
    bool showsEmpty() const;

    bool isCurrentDevice(const UserDeviceDetailList &device) const;
    // The note chip shows on this device's row and on rows with a note.
    bool showEidtContent(const UserDeviceDetailList &device) const;
    // A device can be removed when it is another device and has an id to name it by.
    bool canDelete(const UserDeviceDetailList &device) const;

    // Asks first, then removes the device from the account and refreshes the record.
    void confirmDelete(const UserDeviceDetailList &device);
    QCoro::Task<void> deleteDevices(UserDeviceDetailList device);
    // Opens the note dialog with the device's note.
    void editDeviceName(const UserDeviceDetailList &device);
    QCoro::Task<void> commitDiyName(QString text);
    void onPaste();

private:
    DeviceManagePageState state_;
    TextEditingController noteController_;
    EventSubscription subscription_;
};

}  // namespace ov
