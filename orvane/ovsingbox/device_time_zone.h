#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include "engine/clock.h"

namespace ov {

// The device's time zone and clock as the engine reads them; tests put in their own.
class DeviceTimeZone {
public:
    virtual ~DeviceTimeZone() = default;
    virtual QTimeZone zone() const = 0;
    virtual QDateTime now() const = 0;
};

class SystemTimeZone : public DeviceTimeZone {
public:
    QTimeZone zone() const override { return QTimeZone::systemTimeZone(); }
    QDateTime now() const override { return Clock::shared().currentDateTime(); }
};

// What the engine derives from a time zone.
namespace TimeZoneFacts {

// The zone's name at `at` is "CST" or "中国标准时间" and its offset from UTC is exactly +8 hours.
bool isChinaStandardTime(const QTimeZone &zone, const QDateTime &at);
// The ISO 3166 alpha-2 code (upper case) of the zone's country; empty when the zone has none.
QString countryCode(const QTimeZone &zone);
// The continent of an ISO 3166 alpha-2 code: "Africa", "Americas", "Asia", "Europe" or
// "Oceania"; empty for a code the country data does not know.
QString continentOf(const QString &countryCode);

}  // namespace TimeZoneFacts

}  // namespace ov
