#pragma once

#include <QString>

namespace ov {

// The device's first preferred locale as a full tag ("de-AT", "zh-Hant-TW"); tests replace it.
class DeviceLocale {
public:
    virtual ~DeviceLocale() = default;
    virtual QString preferredTag() const = 0;
};

// The desktop's first preferred UI language. Linux names Chinese by region alone ("zh-TW"), so
// the traditional-Chinese regions get their likely script here ("zh-Hant-TW").
class SystemDeviceLocale : public DeviceLocale {
public:
    QString preferredTag() const override;

    // "zh-TW", "zh_HK", "zh-MO" -> "zh-Hant-TW", ...; anything else unchanged (with "-").
    static QString withLikelyScript(const QString &tag);
};

}  // namespace ov
