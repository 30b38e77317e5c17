#include "helper_service_client.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroNetworkReply>

#include <cmath>

#include "host/file_path.h"
#include "host/helper_token.h"

namespace ov::host {

namespace {

bool jsonEncodable(const QVariant &v) {
    switch (v.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::QString:
    case QMetaType::QStringList:
        return true;
    case QMetaType::Double:
        return std::isfinite(v.toDouble());
    case QMetaType::QVariantList:
        for (const QVariant &e : v.toList())
            if (!jsonEncodable(e)) return false;
        return true;
    case QMetaType::QVariantMap: {
        const QVariantMap map = v.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            if (!jsonEncodable(it.value())) return false;
        return true;
    }
    default:
        return false;
    }
}

// A transfer that failed below HTTP (refused, timed out, cut off) has no usable body; an HTTP
// error status does, and its body counts like any other.
bool transferCompleted(QNetworkReply *reply) {
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) return false;
    const int error = reply->error();
    return error == QNetworkReply::NoError || error >= QNetworkReply::ContentAccessDenied;
}

}  // namespace

HelperServiceClient::HelperServiceClient(QObject *parent)
    : QObject(parent), manager_(new QNetworkAccessManager(this)) {
    manager_->setProxy(QNetworkProxy::NoProxy);  // loopback only; a system proxy must not see it
}

QString HelperServiceClient::tokenFile() const {
    if (!tokenFile_.isEmpty()) return tokenFile_;
    return QDir(FilePath::homeWorkingDirectory()).filePath(HelperToken::kFileName);
}

QCoro::Task<std::optional<QVariantMap>> HelperServiceClient::postToHelperService(QString path, QVariantMap body) {
    QByteArray data;
    if (!body.isEmpty()) {
        if (!jsonEncodable(body)) co_return std::nullopt;
        data = QJsonDocument(QJsonObject::fromVariantMap(body)).toJson(QJsonDocument::Compact);
    }

    QNetworkRequest request(QUrl(baseUrl_ + path));
    request.setRawHeader("User-Agent", "Corvantis-Service");
    const QString token = HelperToken::read(tokenFile());
    if (!token.isEmpty()) request.setRawHeader(HelperToken::kHeader, token.toLatin1());

    // A custom verb: post() would add "Content-Type: application/x-www-form-urlencoded".
    QPointer<QNetworkReply> reply = data.isEmpty() ? manager_->sendCustomRequest(request, "POST")
                                                   : manager_->sendCustomRequest(request, "POST", data);
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);  // never give up before the time-out
    QObject::connect(&timer, &QTimer::timeout, reply.data(), &QNetworkReply::abort);
    timer.start(timeout_);

    // Nothing of `this` is touched after this point: the client may be gone when the reply ends.
    co_await qCoro(reply.data()).waitForFinished();
    timer.stop();
    if (!reply) co_return std::nullopt;
    reply->deleteLater();
    if (!transferCompleted(reply)) co_return std::nullopt;

    const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
    if (!doc.isObject()) co_return std::nullopt;
    co_return doc.object().toVariantMap();
}

}  // namespace ov::host
