/*
 * Derives facts from a time zone: whether it is China's standard time, its country, and the
 * continent of a country code, looked up in ICU's region data. An unknown input gives false or an
 * empty text, not an error.
 */
#include "orvane/ovsingbox/device_time_zone.h"

#include <QLocale>

#include <unicode/region.h>

#include <memory>

namespace ov::TimeZoneFacts {

bool isChinaStandardTime(const QTimeZone &zone, const QDateTime &at) {
    if (!zone.isValid()) return false;
    const QString name = zone.abbreviation(at);
    const bool named = name == QLatin1String("CST") || name == QStringLiteral("中国标准时间");
    // The name alone does not decide, because North America's Central time is "CST" as well: its
    // offset is -21600 seconds, China's 28800.
    return named && zone.offsetFromUtc(at) == 8 * 3600;
}

QString countryCode(const QTimeZone &zone) {
    // A zone such as UTC belongs to no country.
    if (!zone.isValid() || zone.territory() == QLocale::AnyTerritory) return {};
    return QLocale::territoryToCode(zone.territory()).toUpper();
}

QString continentOf(const QString &countryCode) {
    // ICU also takes numeric region codes such as "150"; the length keeps them out.
    if (countryCode.size() != 2) return {};
    UErrorCode status = U_ZERO_ERROR;
    const icu::Region *region = icu::Region::getInstance(countryCode.toUpper().toLatin1().constData(), status);
    if (U_FAILURE(status) || !region || region->getType() != URGN_TERRITORY) return {};
    // "DE" leads to "150", hence "Europe".
    const icu::Region *continent = region->getContainingRegion(URGN_CONTINENT);
    if (!continent) return {};
    // UN M.49 codes of the continents.
    const QString code = QString::fromLatin1(continent->getRegionCode());
    if (code == QLatin1String("002")) return QStringLiteral("Africa");
    if (code == QLatin1String("019")) return QStringLiteral("Americas");
    if (code == QLatin1String("142")) return QStringLiteral("Asia");
    if (code == QLatin1String("150")) return QStringLiteral("Europe");
    if (code == QLatin1String("009")) return QStringLiteral("Oceania");
    return {};
}

}  // namespace ov::TimeZoneFacts
