#pragma once

#include <QPointer>

#include "orvane/pages/passport/login/login_page_logic.h"
#include "orvane/pages/passport/widgets/passport_scroll_page.h"

class QAbstractButton;

namespace ov {

class ImageButton;

class OVTextFormField;
class OVThemeSvg;

// The password sign-in page of the sign-in sheet. Making it registers a new LoginPageLogic,
// which fills the form from the remembered sign-in. Object names: "loginAccountField",
// "loginPasswordField", "loginEyeButton", "loginRememberRow", "loginForgetButton",
// "loginSignInButton", "loginScanLink", "loginSignupLink".
class OVLoginPage : public PassportScrollPage {
    Q_OBJECT

public:
    explicit OVLoginPage(QWidget *parent = nullptr);

    LoginPageLogic *logic() const { return logic_; }
    OVTextFormField *accountField() const { return account_; }
    OVTextFormField *passwordField() const { return password_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refreshForm();

    QPointer<LoginPageLogic> logic_;
    OVTextFormField *account_;
    OVTextFormField *password_;
    ImageButton *eye_ = nullptr;
    OVThemeSvg *remember_ = nullptr;
    QWidget *rememberRow_ = nullptr;
    bool ready_ = false;
};

}  // namespace ov
