#pragma once

#include <QPointer>

#include "orvane/pages/passport/signup/signup_page_logic.h"
#include "orvane/pages/passport/widgets/passport_scroll_page.h"

class QLabel;

namespace ov {

class ImageButton;
class OVTextFormField;


// The sign-up page of the sign-in sheet. Making it registers a new SignupPageLogic. Object
// names: "signupAccountId", "signupCopyButton", "signupPasswordField", "signupConfirmField",
// "signupEmailField", "signupInviteField" (absent for a guest), "signupButton",
// "signupSigninLink".
class SignupPage : public PassportScrollPage {
    Q_OBJECT

public:
    explicit SignupPage(QWidget *parent = nullptr);

    SignupPageLogic *logic() const { return logic_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refreshForm();

    QPointer<SignupPageLogic> logic_;
    QLabel *accountId_;
    OVTextFormField *password_;
    OVTextFormField *confirm_;
    OVTextFormField *email_;
    OVTextFormField *invite_ = nullptr;
    ImageButton *passwordEye_;
    ImageButton *confirmEye_;
    bool ready_ = false;
};

}  // namespace ov
