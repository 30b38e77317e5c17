#pragma once

#include <QByteArray>
#include <QString>

namespace ov {

// Where the device record and the device id come from; tests replace it.
class DeviceInfoSource {
public:
    virtual ~DeviceInfoSource() = default;
    // The machine's model name.
    virtual QString modelName() const = 0;
    // The operating system's version as it reports it ("12", "22.04", ...).
    virtual QString systemVersion() const = 0;
    // The machine id; empty when there is none. It never leaves the process as it is.
    virtual QByteArray machineId() const = 0;
};

// Linux: the DMI product name when readable (else the OS's pretty name), the OS release
// version and the systemd machine id.
class LinuxDeviceInfo : public DeviceInfoSource {
public:
    explicit LinuxDeviceInfo(QString dmiProductNamePath = QStringLiteral("/sys/class/dmi/id/product_name"));
    QString modelName() const override;
    QString systemVersion() const override;
    QByteArray machineId() const override;

private:
    QString dmiProductNamePath_;
};

namespace DeviceIdentity {

// An application-specific id derived from the machine id: HMAC-SHA256 keyed by the machine id
// over this application's UUID, cut to 128 bits and formatted as a version-4 UUID, so the raw
// machine id is never sent and other applications cannot link the two. Empty for an empty id.
QString appSpecificId(const QByteArray &machineId);

// A version text as exactly three decimal numbers: "12" -> "12.0.0", "22.04" -> "22.4.0",
// "14.5.1.2" -> "14.5.1", text without a leading number -> "0.0.0".
QString threeNumberVersion(const QString &version);

}  // namespace DeviceIdentity

}  // namespace ov
