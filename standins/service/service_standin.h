#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QPair>
#include <QString>
#include <QTcpSocket>
#include <QUrlQuery>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "standins/service/standin_cipher.h"

class QHttpServerResponder;

namespace ov::standins {

// One request as the stand-in received it.
struct ServiceRequest {
    QByteArray method;
    QString path;
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    qint64 receivedAtMs = 0;  // on the stand-in's monotonic clock

    // The first header of that name (names compare without regard to case); empty when absent.
    QByteArray header(const QByteArray &name) const;
    int headerCount(const QByteArray &name) const;
    QJsonObject json() const;  // the body as a JSON object, empty when it is not one
};

// One HTTP answer.
struct ServiceReply {
    int status = 200;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    static ServiceReply json(const QJsonObject &object, int status = 200);
    // The service's envelope: success carries code 200 and the data.
    static ServiceReply ok(const QJsonValue &data = QJsonValue::Null);
    static ServiceReply failure(int code, const QString &msg, int status = 200);
    // The canned misbehaviours a test or the demo can ask for.
    static ServiceReply unauthorized();  // HTTP 401 {"code": "401", ...}
    static ServiceReply serverError();   // HTTP 500 {"code": 500, ...}
    static ServiceReply malformed();     // HTTP 502 with an HTML page
    ServiceReply withStatus(int code) const {
        ServiceReply reply = *this;
        reply.status = code;
        return reply;
    }
};

// How one path deviates from the service's own answer.
struct PathRule {
    std::optional<ServiceReply> reply;  // answer this instead of the service's answer
    int delayMs = 0;                    // answer only after this long
    bool hold = false;                  // answer only when release() is called for the path
    bool drop = false;                  // close the connection without an answer
    int times = -1;                     // requests it applies to before it lapses; -1: all
};

struct ServiceStandinSettings {
    QByteArray cipherKey = StandinCipher::defaultKey();
    QJsonObject fixture;  // empty: the built-in demo data
};

// The service's HTTP API for a demo account: the paths of its route table, answered from the
// fixture data. Records every request; a rule per path can make it answer 401, 500, slowly,
// only when released, with HTML, or not at all.
class ServiceStandin : public QAbstractHttpServer {
    Q_OBJECT
public:
    // On customer paths a token sent in "Authorization" must be valid (else code 401); tourist
    // paths never look at it.
    enum class Access { Tourist, Customer };
    // `user` is the token's owner on customer paths; empty on tourist paths and without a token.
    using Handler = std::function<ServiceReply(const ServiceRequest &request, const QString &user)>;

    explicit ServiceStandin(ServiceStandinSettings settings = {}, QObject *parent = nullptr);
    ~ServiceStandin() override;

    // Listens on loopback; port 0 picks a free one. Returns the port, 0 on failure.
    quint16 start(quint16 port = 0, const QHostAddress &address = QHostAddress::LocalHost);
    quint16 port() const { return port_; }
    QString baseUrl() const;  // "http://127.0.0.1:<port>/"
    // Every path is answered under "/api" too, so an API base can name itself one, as the
    // client's ranking expects: "http://127.0.0.1:<port>/api/".
    static inline const QString kApiMount = QStringLiteral("/api");
    QString apiBaseUrl() const;

    // Route table; a second route for the same method and path replaces the first.
    void addRoute(const QByteArray &method, const QString &path, Access access, Handler handler);
    // GET of any path under `prefix` ("/navigation/") that has no route of its own: the web
    // base's static files.
    void addFolderRoute(const QString &prefix, Handler handler);

    // The data under `key` with every text "$WEB/" replaced by the web base (baseUrl), so the
    // fixture's pictures and pages point at this stand-in.
    static inline const QString kWebPlaceholder = QStringLiteral("$WEB/");
    QJsonValue webData(const QString &key) const;

    // Rules of a path apply in turn: each for its `times`, the last one lapsing into the
    // service's own answer. setRule replaces the path's rules, addRule queues one more.
    void setRule(const QString &path, PathRule rule);
    void addRule(const QString &path, PathRule rule);
    void clearRules();
    // Answers the requests of `path` that a holding rule kept waiting; returns how many.
    int release(const QString &path);

    QList<ServiceRequest> requests() const;
    QList<ServiceRequest> requests(const QString &path) const;
    int requestCount(const QString &path) const;
    void clearRequests();
    // The user-space processor time spent answering so far, on the thread the stand-in runs on:
    // a test that bounds the work of that thread leaves this out.
    qint64 answeringCpuMs() const { return answeringUs_ / 1000; }

    // Session tokens of the demo accounts; `deviceId` is the device the token was issued to.
    QString issueToken(const QString &userName, const QString &deviceId = {});
    void revokeToken(const QString &token);
    // Revokes every token of `userName` but `keep`.
    void revokeOtherTokens(const QString &userName, const QString &keep);
    // The device a token was issued to; empty when unknown.
    QString tokenDevice(const QString &token) const;
    void expireTokens();  // every token issued so far stops being valid
    QString tokenOwner(const QString &token) const;

    const StandinCipher &cipher() const { return cipher_; }
    QJsonObject &data() { return data_; }  // the fixture, changed by the paths that change state
    // The account whose user name or e-mail is `id`; empty when none.
    QJsonObject account(const QString &id) const;
    // Replaces the account of the same user name, or adds it.
    void updateAccount(const QJsonObject &account);
    // Removes the account of that user name.
    void removeAccount(const QString &userName);

    // What "/app/tourist/ovneedUpdatene" offers: nothing newer, an optional update (reminded
    // after 24 hours) or a forced one.
    enum class VersionOffer { None, Optional, Forced };
    void offerVersion(VersionOffer offer);
    static std::optional<VersionOffer> versionOfferNamed(const QString &name);

    static QJsonObject demoFixture();

Q_SIGNALS:
    void requestReceived(const QString &path);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Route {
        Access access;
        Handler handler;
    };
    struct Held {
        std::shared_ptr<QHttpServerResponder> responder;
        ServiceReply reply;
        QPointer<QTcpSocket> socket;
    };
    ServiceReply answer(const ServiceRequest &request);
    std::optional<PathRule> takeRule(const QString &path);

    StandinCipher cipher_;
    QJsonObject data_;
    QHash<QString, QHash<QByteArray, Route>> routes_;  // path -> method -> route
    QList<QPair<QString, Handler>> folders_;             // prefix -> GET handler
    QHash<QString, QString> tokens_;                     // token -> user name
    QHash<QString, QString> tokenDevices_;               // token -> device id
    QElapsedTimer clock_;
    quint16 port_ = 0;

    mutable QMutex mutex_;  // guards what tests read from another thread
    QHash<QString, QList<PathRule>> rules_;
    QList<ServiceRequest> requests_;
    QHash<QString, QList<Held>> held_;  // on the stand-in's thread only
    std::atomic<qint64> answeringUs_{0};
};

// Installs the service's paths; each later path is one more addRoute here.
void installServiceRoutes(ServiceStandin &service);

}  // namespace ov::standins
