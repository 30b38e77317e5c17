#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

#include "orvane/net_req/ov_base_response.h"
#include "orvane/net_req/request_collaborators.h"
#include "orvane/net_req/request_error.h"
#include "orvane/net_req/sign_out_path.h"
#include "orvane/net_req/toast_memory.h"
#include "orvane/utils/alert_presenter.h"
#include "orvane/utils/feedback.h"

namespace ov {

// Options of one request.
struct RequestOptions {
    std::optional<std::chrono::milliseconds> receiveTimeout;  // each attempt's limit; 10 s when absent
    // When the caller stops waiting: the host ends the whole request (its retries included) by
    // then, so nothing keeps running for a caller that has given up. None: no such limit.
    std::optional<std::chrono::milliseconds> totalTimeout;
};

// The client object: the default header set, in its order, and the API base it was made with.
// No request goes through it; every request copies its headers at send time.
struct OVDio {
    QList<QPair<QString, QVariant>> headers;  // values are texts or flags
    QString baseUrl;

    // The value of the header `name`; invalid when there is none.
    QVariant header(const QString &name) const;
};

// Every service request of the library: it is described to the host as the channel method
// "apiRequest", and the reply map comes back through the envelope rules: success passes,
// "401" runs the sign-out path once (unless the session sent under has ended), anything else is toasted (at most once per 10 s for the
// same text) and raised as OVUnSuccessException. UI thread only.
class OVReqUtils {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{10000};
    static inline const QString kApiRequest = QStringLiteral("apiRequest");
    // Replies of these paths come back to the caller whatever their code: the pages show them.
    static inline const QString kConfirmQRCodeLoginPath = QStringLiteral("/app/customer/confirmQRCodeLogin");
    static inline const QString kDeviceLoginPath = QStringLiteral("/app/tourist/ovdeviceLogindn");

    // The process's request client.
    static OVReqUtils &shared();
    // A separate client, for tests; the process uses shared().
    OVReqUtils();

    OVReqUtils(const OVReqUtils &) = delete;
    OVReqUtils &operator=(const OVReqUtils &) = delete;

    // The process-wide lists, each replaced as a whole: candidate API bases and web bases, best
    // first (the first entry is the base in force), and the domains the service wants routed
    // directly. They start as the build's lists (EndpointSettings) and an empty direct list.
    static QStringList apiList();
    static QStringList webList();
    static QStringList directList();
    static void setApiList(QStringList list);
    static void setWebList(QStringList list);
    static void setDirectList(QStringList list);

    // The one checked read of a list's first entry: none for an empty list.
    static std::optional<QString> firstEntry(const QStringList &list);
    static std::optional<QString> firstApi() { return firstEntry(apiList()); }
    static std::optional<QString> firstWeb() { return firstEntry(webList()); }

    // `path` as it is when it begins with "http", else the first web base followed by `path`;
    // `path` as it is while there is no web base.
    static QString imageUrl(const QString &path);

    // The API base every request goes to.
    const QString &baseUrl() const { return baseUrl_; }
    // Creates the client object with the fallback header set when there is none, then points
    // both at `url`.
    void setBaseUrl(const QString &url);
    // The client object, created with the fallback header set when there is none.
    const OVDio &dio();
    bool hasDio() const { return dio_.has_value(); }

    // Rebuilds the default header set (with a new client stamp) and resets the API base to the
    // first entry of apiList. Throws when the API list is empty, the header inputs are not
    // installed or the stored launch time cannot be deciphered; the previous header set then
    // stays in force.
    QCoro::Task<void> ovInitDio();

    // The reply map (text keys throughout), or none when the host answered nothing. Throws
    // RequestError (connection or channel failure), OVUnSuccessException or ReplyTypeError.
    QCoro::Task<std::optional<QVariantMap>> get(QString path, QVariantMap ovParams = {},
                                                std::optional<RequestOptions> ovOptions = std::nullopt);
    QCoro::Task<std::optional<QVariantMap>> post(QString path, QVariantMap ovParams = {},
                                                 std::optional<RequestOptions> ovOptions = std::nullopt);
    QCoro::Task<std::optional<QVariantMap>> put(QString path, QVariantMap body,
                                                std::optional<RequestOptions> ovOptions = std::nullopt);

    // Collaborators; until one is installed its part is skipped (no token, no toast, ...).
    void setSession(std::shared_ptr<RequestSession> session) { session_ = std::move(session); }
    // The token requests go out with now; empty without a session.
    QString sessionToken() const { return session_ ? session_->token() : QString(); }
    // The session requests go out under now; 0 without a session.
    quint64 sessionNumber() const { return session_ ? session_->number() : 0; }
    void setVpn(std::shared_ptr<SessionVpn> vpn) { vpn_ = std::move(vpn); }
    void setSignIn(std::shared_ptr<SignInFlow> signIn) { signIn_ = std::move(signIn); }
    void setAlert(std::shared_ptr<AlertPresenter> alert) { alert_ = std::move(alert); }
    void setFeedback(std::shared_ptr<Feedback> feedback) { feedback_ = std::move(feedback); }
    // Required by ovInitDio.
    void setHeaderInputs(std::shared_ptr<HeaderInputs> inputs) { headerInputs_ = std::move(inputs); }

    // True while the sign-out path of a "401" reply runs.
    bool isSigningOut() const { return signOut_.isRunning(); }

    // This build's version text.
    static QString packageVersion();

private:
    QCoro::Task<std::optional<QVariantMap>> send(QString method, QString path, QVariantMap query,
                                                 QVariantMap body, std::optional<RequestOptions> options);
    QVariant channelArguments(const QString &method, const QString &path, const QVariantMap &query,
                              const QVariantMap &body, const std::optional<RequestOptions> &options) const;
    [[noreturn]] void raiseServiceMessage(const OVBaseResponse &response, const QString &path);
    void dismissLoading();
    OVDio &ensureDio();

    QString baseUrl_;
    std::optional<OVDio> dio_;
    ToastMemory toasts_;
    SignOutPath signOut_;
    std::shared_ptr<RequestSession> session_;
    std::shared_ptr<SessionVpn> vpn_;
    std::shared_ptr<SignInFlow> signIn_;
    std::shared_ptr<AlertPresenter> alert_;
    std::shared_ptr<Feedback> feedback_;
    std::shared_ptr<HeaderInputs> headerInputs_;
    // Requests still out when the client goes see it expire and leave the client alone.
    std::shared_ptr<const bool> lifetime_ = std::make_shared<const bool>(true);
};

}  // namespace ov
