#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "orvane/generated/locale.h"
#include "orvane/utils/device_locale.h"

namespace ov {

// A language tag that is not one to three parts joined by "-".
class LanguageTagError : public std::runtime_error {
public:
    explicit LanguageTagError(QString source)
        : std::runtime_error("Invalid language tag"), source_(std::move(source)) {}
    const QString &source() const { return source_; }

private:
    QString source_;
};

// The interface language: the user's stored choice, else the device's language when it is one
// of the nine, else English; and the switch to another one at run time. UI thread only.
class OVLanguageUtils {
public:
    static OVLanguageUtils &shared();

    OVLanguageUtils(const OVLanguageUtils &) = delete;
    OVLanguageUtils &operator=(const OVLanguageUtils &) = delete;

    // Opens the preference store; the locale can be read once it has completed.
    QCoro::Task<void> init();

    // The locale to show now, worked out afresh on every call. Throws std::logic_error before
    // init has completed. A stored tag that does not parse counts as none.
    Locale currentLocale() const;
    // The tag of currentLocale ("en", "zh-CN", "zh-Hant-HK").
    QString currentLanguage() const;

    // "lang", "lang-COUNTRY" or "lang-Script-COUNTRY", parts taken as they are. Throws
    // LanguageTagError for any other number of parts.
    static Locale transTagToLocale(const QString &tag);
    // The locale's parts joined by "-".
    static QString languageTag(const Locale &locale);

    // Applies `locale` at once: every open widget gets a LanguageChange event, the catalogue
    // loads it, every live controller's views are built again, the choice is stored, the request headers are rebuilt (awaited) and then the
    // event "klocalLanguageStoreKey" is fired. A failed header rebuild propagates, and the event
    // is not fired; the rest stays in effect.
    QCoro::Task<void> ovChangeLocale(Locale locale);

    // The nine tags with each language's own name (the language page lists them in an order of
    // its own).
    const QList<QPair<QString, QString>> &languageNameMap() const { return languageNameMap_; }
    // The own name of the language `tag`; none for a tag that is not one of the nine.
    std::optional<QString> languageName(const QString &tag) const;

    void setDeviceLocale(std::unique_ptr<DeviceLocale> device);
    // The rebuild of the request client's default headers, awaited by ovChangeLocale so that the
    // next request carries the new "Accept-Language": the shared client's ovInitDio unless
    // replaced (tests).
    void setHeaderRebuild(std::function<QCoro::Task<void>()> rebuild);

private:
    OVLanguageUtils();
    Locale deviceLocale() const;

    QList<QPair<QString, QString>> languageNameMap_;
    std::unique_ptr<DeviceLocale> device_;
    std::function<QCoro::Task<void>()> headerRebuild_;
    bool initialised_ = false;
};

}  // namespace ov
