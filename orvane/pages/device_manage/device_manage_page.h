#pragma once

#include <QMap>
#include <QString>
#include <QWidget>

#include "orvane/net_req/user_device_detail_list.h"

namespace ov {

class DeviceManagePageLogic;

// The My Device page ("/deviceManage"): how many devices the account may connect at once and
// one card per device, this device first. It registers its controller when made and removes it
// when it goes.
class DeviceManagePage : public QWidget {
    Q_OBJECT

public:
    explicit DeviceManagePage(QWidget *parent = nullptr);
    ~DeviceManagePage() override;

    DeviceManagePageLogic &logic() const { return *logic_; }

    // {"imageName", "osName"} of the device's type; empty for a type outside the table.
    static QMap<QString, QString> getDeviceTypeImageName(const UserDeviceDetailList &device);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DeviceManagePageLogic *logic_;
};

}  // namespace ov
