#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>

#include <optional>

#include "engine_export.h"

namespace ov::engine {

// A network manager whose requests never take their headers, body or credentials to another
// host: nothing is followed on its own and no cookie is kept or sent. Its users follow a redirect
// through nextHop(), which leads only to the same host (same scheme and port, or an upgrade from
// http to https). The host's service requests, its helper client and the App's image cache use
// one each.
class OV_ENGINE_EXPORT SameHostNetwork : public QNetworkAccessManager {
public:
    // Set to true on a reply whose redirect led to another host.
    static constexpr const char *kRefusedRedirect = "ovRefusedRedirect";
    // Redirects one request may follow; one more ends it as a redirect loop.
    static constexpr int kMaxHops = 10;

    // One request of a redirect chain.
    struct Hop {
        QNetworkRequest request;
        QByteArray verb;
        std::optional<QByteArray> body;
    };

    explicit SameHostNetwork(QObject *parent = nullptr);

    // Whether a request to `from` may follow a redirect to `to`.
    static bool isSameHostRedirect(const QUrl &from, const QUrl &to);
    // The request that follows `reply` (which was `sent`) when it is a redirect to the same host:
    // 307 and 308 keep the method and body, the others become a GET without a body (HEAD stays).
    // Nothing when the reply is no redirect, or redirects elsewhere (then kRefusedRedirect is set).
    static std::optional<Hop> nextHop(QNetworkReply *reply, const Hop &sent);
    // Whether `reply` was a redirect to another host.
    static bool refusedRedirect(const QNetworkReply *reply);
    // Sends one hop.
    QNetworkReply *send(const Hop &hop);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;
};

}  // namespace ov::engine
