#pragma once

#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace ov {

class AlertPresenter;
class OVPassport;
class OVReqUtils;
class PassportSheetView;
class RememberedPassword;
class ServiceUi;

// The height an on-screen keyboard covers at the bottom of the window, in logical pixels.
class KeyboardInsetProvider {
public:
    virtual ~KeyboardInsetProvider() = default;
    virtual double bottomInset() const = 0;
};

// What the sign-in sheet's pages use around them, in one place so tests can replace each part.
// Unset parts fall back to the process's instances. UI thread only.
struct SignInServices {
    OVPassport *passport = nullptr;
    OVReqUtils *requests = nullptr;
    std::shared_ptr<ServiceUi> ui;
    std::shared_ptr<AlertPresenter> alert;
    RememberedPassword *remembered = nullptr;
    // A desktop has no on-screen keyboard: 0 unless replaced.
    std::shared_ptr<KeyboardInsetProvider> keyboard;
    // Puts a text on the clipboard.
    std::function<void(const QString &)> copyText;
    // Between one QR status answer and the next question.
    std::chrono::milliseconds qrPollInterval{2000};

    static SignInServices &shared();

    OVPassport &passportRef();
    OVReqUtils &requestsRef();
    ServiceUi &uiRef();
    AlertPresenter &alertRef();
    RememberedPassword &rememberedRef();
    double keyboardInset();
    void copy(const QString &text);

    // The navigator of the sign-in sheet on screen; nullptr while none is mounted.
    QPointer<PassportSheetView> sheetNavigator;
};

}  // namespace ov
