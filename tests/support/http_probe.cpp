/*
 * Turns Qt's asynchronous reply into a plain return value: the finished signal sets a flag that
 * waitUntil polls while the event loop runs, and the reply is read only if that flag was set in
 * time.
 */
#include "http_probe.h"

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "tests/support/test_util.h"

namespace ov::test {

HttpAnswer httpRequest(const QByteArray &method, const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers,
                       const QByteArray &body, int timeoutMs) {
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers) request.setRawHeader(name, value);
    QBuffer data;
    data.setData(body);
    data.open(QIODevice::ReadOnly);
    QNetworkReply *reply = manager.sendCustomRequest(request, method, body.isEmpty() ? nullptr : &data);
    bool done = false;
    QObject::connect(reply, &QNetworkReply::finished, [&done] { done = true; });
    waitUntil([&] { return done; }, timeoutMs);
    HttpAnswer answer;
    if (done) {
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
    } else {
        // Aborting emits finished, which still writes to `done`, so this must happen while that
        // local lives; the answer keeps status 0.
        reply->abort();
    }
    delete reply;
    return answer;
}

}  // namespace ov::test
