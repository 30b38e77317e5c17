#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace ov::test {

struct HttpAnswer {
    int status = 0;  // 0: no HTTP answer (connection failed or timed out)
    QByteArray body;
};

// One request through a fresh QNetworkAccessManager, waited for on the event loop.
HttpAnswer httpRequest(const QByteArray &method, const QUrl &url,
                       const QList<QPair<QByteArray, QByteArray>> &headers = {}, const QByteArray &body = {},
                       int timeoutMs = 5000);

}  // namespace ov::test
