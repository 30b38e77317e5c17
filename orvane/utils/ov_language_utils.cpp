/*
 * Decides which language the client shows and carries out a switch to another one. The stored tag
 * comes first, then the device's language, then English. init() must finish before the current
 * locale is read, because the stored tag comes from preferences. A switch loads the new texts,
 * rebuilds the views, stores the tag and renews the request headers before other parts are told.
 */
#include "orvane/utils/ov_language_utils.h"

#include <QApplication>
#include <QEvent>
#include <QLocale>
#include <QWidget>

#include "engine/heap_trim.h"
#include "orvane/generated/s.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/event_bus.h"
#include "orvane/utils/event_keys.h"
#include "orvane/utils/logic_refresh.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/sp_util.h"

namespace ov {

OVLanguageUtils &OVLanguageUtils::shared() {
    static OVLanguageUtils utils;
    return utils;
}

OVLanguageUtils::OVLanguageUtils()
    : languageNameMap_{
          {QStringLiteral("en"), QStringLiteral("English")},
          {QStringLiteral("ja"), QStringLiteral("日本語")},
          {QStringLiteral("ko"), QStringLiteral("한국어")},
          {QStringLiteral("ru"), QStringLiteral("русский")},
          {QStringLiteral("zh-CN"), QStringLiteral("简体中文")},
          {QStringLiteral("zh-Hant-HK"), QStringLiteral("繁體中文")},
          {QStringLiteral("es"), QStringLiteral("Español")},
          {QStringLiteral("de"), QStringLiteral("Deutsch")},
          {QStringLiteral("fr"), QStringLiteral("Français")},
      },
      device_(std::make_unique<SystemDeviceLocale>()),
      headerRebuild_([] { return OVReqUtils::shared().ovInitDio(); }) {}

QCoro::Task<void> OVLanguageUtils::init() {
    co_await SpUtil::getInstance();
    // Set only once the preferences are open; if opening throws, currentLocale() keeps refusing to
    // answer.
    initialised_ = true;
}

Locale OVLanguageUtils::currentLocale() const {
    if (!initialised_) throw std::logic_error("OVLanguageUtils read before init");
    const QVariant stored = SpUtil::getDynamic(prefs::language.key());
    // With nothing stored, the value is not a text and the device's language applies.
    if (stored.typeId() == QMetaType::QString) {
        try {
            return transTagToLocale(stored.toString());
        } catch (const LanguageTagError &) {
            // Only an edit from outside stores such a tag: follow the device instead.
        }
    }
    return deviceLocale();
}

QString OVLanguageUtils::currentLanguage() const { return languageTag(currentLocale()); }

Locale OVLanguageUtils::deviceLocale() const {
    const QString full = device_->preferredTag();
    // Keeps just the language part: "de-AT" and "de_AT" both give "de".
    QString tag = full.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0);
    if (tag == QLatin1String("zh")) {
        // The name table has no plain "zh", so the script picks the entry: "zh-Hant-TW" leads to
        // "zh-Hant-HK".
        tag = full.contains(QLatin1String("Hant")) ? QStringLiteral("zh-Hant-HK") : QStringLiteral("zh-CN");
    }
    // A language outside the name table, such as "pt", falls back to English.
    if (!languageName(tag)) tag = QStringLiteral("en");
    return transTagToLocale(tag);
}

Locale OVLanguageUtils::transTagToLocale(const QString &tag) {
    const QStringList parts = tag.split(QLatin1Char('-'));
    switch (parts.size()) {
    case 1:
        return Locale{parts[0], std::nullopt, std::nullopt};
    case 2:
        // In a two-part tag the second part is the country: "zh-CN" has no script. Only three
        // parts, as in "zh-Hant-HK", carry one. languageTag() joins them again in the same order.
        return Locale{parts[0], std::nullopt, parts[1]};
    case 3:
        return Locale{parts[0], parts[1], parts[2]};
    default:
        throw LanguageTagError(tag);
    }
}

QString OVLanguageUtils::languageTag(const Locale &locale) {
    QString tag = locale.languageCode;
    if (locale.scriptCode) tag += QLatin1Char('-') + *locale.scriptCode;
    if (locale.countryCode) tag += QLatin1Char('-') + *locale.countryCode;
    return tag;
}

// Takes the locale by value, as a reference could dangle once the coroutine suspends.
QCoro::Task<void> OVLanguageUtils::ovChangeLocale(Locale locale) {
    const QString tag = languageTag(locale);
    // Every open widget retranslates from the event loop, after the catalogue has loaded below.
    QLocale::setDefault(QLocale(tag));
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // The event queue takes ownership of the posted event and deletes it.
        QCoreApplication::postEvent(window, new QEvent(QEvent::LanguageChange));
    }
    S::load(locale);
    // The views of every live controller are built again from their state in the new language,
    // the pages under the one on top included.
    updateEveryListenedLogic();
    startDetached(prefs::language.set(tag), "store the language");
    // Awaited before the event goes out, so listeners run with the new headers in place. If the
    // rebuild throws, the event is not sent.
    co_await headerRebuild_();
    EventBus::shared().fire(EventKeys::klocalLanguageStoreKey);
    // Every view was built again: what the old ones held is free now.
    engine::HeapTrim::request();
}

std::optional<QString> OVLanguageUtils::languageName(const QString &tag) const {
    for (const auto &[key, name] : languageNameMap_) {
        if (key == tag) return name;
    }
    return std::nullopt;
}

// deviceLocale() uses the source without a null check, so `device` must not be null.
void OVLanguageUtils::setDeviceLocale(std::unique_ptr<DeviceLocale> device) { device_ = std::move(device); }

void OVLanguageUtils::setHeaderRebuild(std::function<QCoro::Task<void>()> rebuild) {
    headerRebuild_ = std::move(rebuild);
}

}  // namespace ov
