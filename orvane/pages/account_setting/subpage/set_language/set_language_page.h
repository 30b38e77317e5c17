#pragma once

#include "orvane/pages/account_setting/subpage/settings_page_view.h"

namespace ov {

class SetLanguagePageLogic;

// The language page ("/setLanguage"): nine languages, the one in force checked.
class SetLanguagePage : public SettingsPageView {
    Q_OBJECT

public:
    explicit SetLanguagePage(QWidget *parent = nullptr);

    SetLanguagePageLogic &logic() const { return *logic_; }

private:
    QWidget *build();

    SetLanguagePageLogic *logic_;
};

}  // namespace ov
