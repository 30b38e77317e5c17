#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace ov {

class Feedback;
class OVReqUtils;

// Cancels the requests it was handed to; one handed over after cancel() never starts.
class CancelToken : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void cancel();
    bool isCancelled() const { return cancelled_; }

Q_SIGNALS:
    void cancelled();

private:
    bool cancelled_ = false;
};

// The answer of a reachability test that reached its target with status 200.
struct TestDomainResponse {
    int statusCode = 0;
    QByteArray body;
};

// The endpoint lists as the host tested them, and direct reachability tests. UI thread only.
class OVReqService {
public:
    static constexpr std::chrono::milliseconds kDefaultAnswerLimit{15000};
    static inline const QString kGetAvailableApiAndWeb = QStringLiteral("getAvailableApiAndWeb");
    static inline const QString kDefaultSpeedInterval = QStringLiteral("15");
    static inline const QString kStatus204Toast = QStringLiteral("URL Code 204");

    // The process's service, over OVReqUtils::shared(). A service outlives its calls.
    static OVReqService &shared();
    // A separate one over `requests`, for tests.
    explicit OVReqService(OVReqUtils &requests);
    ~OVReqService();

    OVReqService(const OVReqService &) = delete;
    OVReqService &operator=(const OVReqService &) = delete;

    // How long ovGetAvailableApiAndWeb waits for the host.
    void setAnswerLimit(std::chrono::milliseconds limit) { answerLimit_ = limit; }
    // Where a newly installed speed interval goes (the engine controller's).
    void setSpeedIntervalSink(std::function<void(const QString &)> sink) { speedInterval_ = std::move(sink); }
    // Shows the toast of a 204 answer.
    void setFeedback(std::shared_ptr<Feedback> feedback) { feedback_ = std::move(feedback); }

    // Asks the host for its tested API and web lists (at most the answer limit) and installs a
    // successful answer. Never raises: no answer, another shape or `success` false change
    // nothing.
    QCoro::Task<void> ovGetAvailableApiAndWeb();

    // The host's "apiListBackgroundUpdate": installs its lists when `success` is true; missing
    // "api" or "web" lists count as empty here.
    void installBackgroundUpdate(const QVariant &arguments);

    using ErrorCallback = std::function<void(const QString &error)>;
    using SuccessCallback = std::function<void(const TestDomainResponse &response)>;
    // One direct GET of `url` (never through a proxy) with the header "orvane: 1", ended after
    // `timeout`; exactly one of the callbacks runs: success for status 200, error with
    // "statusCode:<n>" for other 2xx statuses (204 also toasts) and with the failure's text for
    // anything else, a time-out and a cancellation.
    QCoro::Task<void> ovTestDomain(QString url, ErrorCallback onError, SuccessCallback onSuccess,
                                   std::chrono::seconds timeout, QPointer<CancelToken> cancelTk = {});

private:
    // Installs the three lists, the API base and the speed interval (first or last); nothing
    // when no installable API base is left.
    bool install(const QStringList &api, const QStringList &web, const QStringList &direct,
                 const QString &speedInterval, bool intervalFirst);
    QNetworkAccessManager *network();

    OVReqUtils &requests_;
    std::chrono::milliseconds answerLimit_ = kDefaultAnswerLimit;
    std::function<void(const QString &)> speedInterval_;
    std::shared_ptr<Feedback> feedback_;
    QPointer<QNetworkAccessManager> network_;
};

}  // namespace ov
