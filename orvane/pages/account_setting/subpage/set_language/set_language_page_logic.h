#pragma once

#include <QList>
#include <QString>

#include "orvane/generated/locale.h"
#include "orvane/utils/ov_logic.h"

namespace ov {

// The language page's controller: the nine languages in the page's fixed order and the one in
// force. Views update on "list". UI thread only.
class SetLanguagePageLogic : public OVLogic {
    Q_OBJECT

public:
    static inline const QString kListUpdate = QStringLiteral("list");

    explicit SetLanguagePageLogic(QObject *parent = nullptr);

    // en, de, es, fr, ja, ko, ru, zh-CN, zh-Hant-HK.
    static const QList<Locale> &locales();
    const Locale &selectedLocale() const { return selected_; }
    // The language's own name; "English" for one without a name.
    static QString getLanguageByLocales(const Locale &locale);

    void onReady();
    // Applies `locale`, also when it is the one in force.
    void changeLanguage(const Locale &locale);

private:
    Locale selected_{QStringLiteral("en"), std::nullopt, std::nullopt};
};

}  // namespace ov
