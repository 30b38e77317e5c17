#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

#include "orvane/net_req/request_collaborators.h"

namespace ov {

class AlertPresenter;
class OVReqUtils;
class PassportSheet;
class ServiceUi;
class WakeSignal;

// The sign-in service: the sign-in sheet with its pending outcome, password sign-in,
// registration, taking over a new session, sign-out and account deletion. Sign-in and
// registration never raise; their bodies, tokens and passwords never reach a log line.
// UI thread only.
class OVPassport : public QObject, public SignInFlow {
    Q_OBJECT
public:
    static inline const QString kSheetTag = QStringLiteral("kovpassport_smartdialog_tag");
    static inline const QString kLoginPath = QStringLiteral("/app/tourist/ovdeviceLogindn");
    static inline const QString kRegisterPath = QStringLiteral("/app/tourist/ovregisterrr");
    static inline const QString kLogoutPath = QStringLiteral("/app/customer/ovdeviceLogoutdt");
    static inline const QString kDestroyPath = QStringLiteral("/app/customer/ovdestroyAccountdt");

    static OVPassport &shared();
    // A separate service (tests); the process uses shared().
    OVPassport();
    ~OVPassport() override;

    // True when a session exists or was made through the sheet; false when the sheet closed
    // without one or another sheet is open.
    QCoro::Task<bool> login() override { return login(false, false); }
    QCoro::Task<bool> login(bool registerPage, bool switchAccount);
    QCoro::Task<void> dismiss();
    // Takes over `token`; on a failure the sheet and its pending outcome stay open, and so they
    // do when the session ends before the sign-in has (signed out, or signed in again).
    QCoro::Task<void> ovloginSuccess(QString token, bool showDialog = true);
    // `account` is a digital id or an e-mail address.
    QCoro::Task<bool> loginWithUserAccountAndPwd(QString password, QString account, bool showLoading = true);
    // `fields` are the sign-up page's: "password" (plain; sent enciphered), "userName", and
    // optionally "email" and "inviteCode".
    QCoro::Task<bool> registerAccount(QVariantMap fields);
    QCoro::Task<void> signOut(bool callApi) override;
    // True only when the service confirmed the deletion.
    QCoro::Task<bool> deleteAccount();

    bool isShowing() const { return showing_; }
    static bool isEmailAddress(const QString &text);
    // The three integrity fields of a registration from `deviceId`.
    static QVariantMap integrityFields(const QString &deviceId);

    // Collaborators and timings; tests replace them.
    void setSheet(std::shared_ptr<PassportSheet> sheet) { sheet_ = std::move(sheet); }
    void setRequests(OVReqUtils *requests) { requests_ = requests; }
    void setUi(std::shared_ptr<ServiceUi> ui) { ui_ = std::move(ui); }
    void setAlert(std::shared_ptr<AlertPresenter> alert) { alert_ = std::move(alert); }
    void setSettleDelay(std::chrono::milliseconds delay) { settleDelay_ = delay; }
    void setSignOutDelay(std::chrono::milliseconds delay) { signOutDelay_ = delay; }

private:
    struct Pending;
    QCoro::Task<QVariantMap> deviceFields();
    void settle(quint64 sheetId);
    void showRetryAlert(const QString &message);
    static QCoro::Task<bool> waitPending(std::shared_ptr<Pending> pending);

    OVReqUtils &requests() const;
    PassportSheet &sheet();
    ServiceUi &ui();
    AlertPresenter &alert();

    bool showing_ = false;
    quint64 sheetId_ = 0;
    std::shared_ptr<Pending> pending_;
    std::shared_ptr<PassportSheet> sheet_;
    OVReqUtils *requests_ = nullptr;
    std::shared_ptr<ServiceUi> ui_;
    std::shared_ptr<AlertPresenter> alert_;
    std::chrono::milliseconds settleDelay_{500};
    std::chrono::milliseconds signOutDelay_{2000};
};

}  // namespace ov
