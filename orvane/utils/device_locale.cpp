/*
 * Takes the first UI language Qt reports for the system and normalises it through
 * withLikelyScript; an empty language list gives an empty tag.
 */
#include "orvane/utils/device_locale.h"

#include <QLocale>
#include <QStringList>

namespace ov {

QString SystemDeviceLocale::preferredTag() const {
    const QStringList languages = QLocale::system().uiLanguages();
    return withLikelyScript(languages.isEmpty() ? QString() : languages.first());
}

QString SystemDeviceLocale::withLikelyScript(const QString &tag) {
    QStringList parts = QString(tag).replace(QLatin1Char('_'), QLatin1Char('-')).split(QLatin1Char('-'));
    static const QStringList traditionalRegions{QStringLiteral("TW"), QStringLiteral("HK"), QStringLiteral("MO")};
    // Exactly two parts means no script is given: "zh_HK" becomes "zh-Hant-HK", while "zh-Hans-HK"
    // has three parts and stays.
    if (parts.size() == 2 && parts[0].compare(QLatin1String("zh"), Qt::CaseInsensitive) == 0 &&
        traditionalRegions.contains(parts[1].toUpper())) {
        parts.insert(1, QStringLiteral("Hant"));
    }
    return parts.join(QLatin1Char('-'));
}

}  // namespace ov
