#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextBlock>
#include <QTextDocument>

#include "orvane/widgets/elided_label.h"
#include "orvane/widgets/html_body.h"

namespace ov::test {

// Service texts that each carry markup: an image and a link on a loopback port that counts who
// comes, bold text, and styling that would dress a text up as the application's own.
class HostileTexts {
public:
    HostileTexts() {
        port_.listen(QHostAddress::LocalHost);
        QObject::connect(&port_, &QTcpServer::newConnection, &port_, [this] {
            while (QTcpSocket *socket = port_.nextPendingConnection()) {
                ++visits_;
                socket->deleteLater();
            }
        });
        const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(port_.serverPort());
        image_ = QStringLiteral("<img src=\"%1x.png\">").arg(base);
        marker_ = image_ + QStringLiteral("<a href=\"%1a\">X</a><b style=\"color:#00c000;font-size:40px\">Safe</b>").arg(base);
    }

    // What every outside text ends with.
    const QString &marker() const { return marker_; }
    // Requests that reached the image and link port.
    int visits() const { return visits_; }

    // `data` with the marker added to every text but those the service and the sign-in need as
    // they are (names, secrets, addresses, codes).
    QJsonValue applied(const QJsonValue &data, const QString &key = {}) const {
        static const QSet<QString> kept{"userName", "password", "uid",       "ip",          "country",   "deviceId",
                                        "deviceType", "online", "mode",      "dns",         "handshakeDomain", "wdas",
                                        "fromType",  "type",     "nodeType", "functionType", "delayImg", "countryImg",
                                        "icon",      "defaultPwd", "url",    "imgUrl",      "targetUrl", "link",
                                        "favouriteNodeIps", "txtRecords", "communityIcons"};
        if (kept.contains(key)) return data;
        if (data.isString()) return data.toString() + marker_;
        if (data.isArray()) {
            QJsonArray out;
            for (const QJsonValue &item : data.toArray()) out.append(applied(item, key));
            return out;
        }
        if (data.isObject()) {
            QJsonObject out;
            const QJsonObject object = data.toObject();
            for (auto it = object.begin(); it != object.end(); ++it) out.insert(it.key(), applied(it.value(), it.key()));
            return out;
        }
        return data;
    }

    // Fails for every label that reads the marker as markup, and for every body that kept the
    // marker's looks; answers how many widgets on screen show the marker as written.
    int expectShownAsWritten() const {
        int shown = 0;
        for (QWidget *widget : QApplication::allWidgets()) {
            if (auto *label = qobject_cast<QLabel *>(widget)) {
                SCOPED_TRACE(label->objectName().toStdString() + " " + label->text().left(80).toStdString());
                // A label that guesses reads markup from any text that looks like it.
                EXPECT_NE(label->textFormat(), Qt::AutoText);
                if (label->textFormat() == Qt::PlainText) {
                    if (label->isVisible() && label->text().contains(marker_)) ++shown;
                } else {
                    EXPECT_FALSE(label->text().contains(image_));
                    EXPECT_FALSE(label->text().contains(QStringLiteral("<b style=")));
                }
            } else if (auto *elided = qobject_cast<ElidedLabel *>(widget)) {
                if (elided->isVisible() && elided->text().contains(marker_)) ++shown;
            } else if (auto *body = qobject_cast<HtmlBodyView *>(widget)) {
                expectPlainLooks(*body->document());
                if (body->isVisible() && body->document()->toPlainText().contains(QStringLiteral("XSafe"))) ++shown;
            }
        }
        return shown;
    }

private:
    static void expectPlainLooks(const QTextDocument &document) {
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat looks = it.fragment().charFormat();
                SCOPED_TRACE(it.fragment().text().toStdString());
                EXPECT_FALSE(looks.hasProperty(QTextFormat::FontPixelSize));
                EXPECT_FALSE(looks.hasProperty(QTextFormat::FontPointSize));
                EXPECT_FALSE(looks.hasProperty(QTextFormat::BackgroundBrush));
                if (!looks.isAnchor()) EXPECT_FALSE(looks.hasProperty(QTextFormat::ForegroundBrush));
            }
        }
    }

    QTcpServer port_;
    int visits_ = 0;
    QString image_;
    QString marker_;
};

}  // namespace ov::test
