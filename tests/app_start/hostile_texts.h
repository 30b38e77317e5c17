#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QTimer>

#include <utility>

#include "orvane/widgets/bounded_markup.h"
#include "orvane/widgets/elided_label.h"
#include "orvane/widgets/html_body.h"
#include "standins/service/service_standin.h"
#include "tests/support/thread_cpu_clock.h"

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
    // An address on this machine that counts who comes.
    QString here(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1/").arg(port_.serverPort()) + path; }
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

    // `data` with every picture the service names pointing at this machine: the pop-up notice's
    // (a notice not shown before), the nodes' flags and signs, the portal's banners.
    QJsonObject withPicturesHere(QJsonObject data) const {
        QJsonObject pop = data.value("popNotice").toObject();
        pop.insert("noticeId", 9001);
        pop.insert("noticeContent", here("pop.png"));
        data.insert("popNotice", pop);
        QJsonArray nodes;
        for (const QJsonValue &value : data.value("nodes").toArray()) {
            QJsonObject node = value.toObject();
            node.insert("countryImg", here("flag.png"));
            node.insert("functionTypeImgs", QJsonArray{here("function.png")});
            nodes.append(node);
        }
        data.insert("nodes", nodes);
        QJsonArray banners;
        for (const QJsonValue &value : data.value("banners").toArray()) {
            QJsonObject banner = value.toObject();
            banner.insert("imgUrl", here("banner.png"));
            banners.append(banner);
        }
        data.insert("banners", banners);
        return data;
    }

    // Markup no person writes, each starting with "Top": nested thousands of levels deep, or
    // megabytes long.
    static QList<std::pair<const char *, QString>> markupCases() {
        const auto repeated = [](const QString &part, int times) {
            QString out;
            out.reserve(part.size() * times);
            for (int i = 0; i < times; ++i) out += part;
            return out;
        };
        const auto nested = [&](const QString &open, const QString &close, int levels) {
            return QStringLiteral("Top") + repeated(open, levels) + QStringLiteral("Deep") + repeated(close, levels);
        };
        return {
            {"300 nested tables", nested("<table><tr><td>", "</td></tr></table>", 300)},
            {"3,000 nested tables", nested("<table><tr><td>", "</td></tr></table>", 3000)},
            {"30,000 nested tables", nested("<table><tr><td>", "</td></tr></table>", 30000)},
            {"100,000 nested divs", nested("<div>", "</div>", 100000)},
            {"50,000 nested lists", nested("<ul><li>", "</li></ul>", 50000)},
            {"100,000 paragraphs", QStringLiteral("Top") + repeated("<p>Para</p>", 100000)},
            {"2,000,000 characters", QStringLiteral("Top ") + QString(2000000, u'x')},
        };
    }

    // Fails unless `document` holds no table and no more structure or text than the markup limits.
    static void expectBounded(const QTextDocument &document) {
        const MarkupLimits limits;
        // How deep frames (tables, floats) nest.
        int deepest = 0;
        QList<std::pair<QTextFrame *, int>> open{{document.rootFrame(), 0}};
        while (!open.isEmpty()) {
            const auto [frame, depth] = open.takeLast();
            EXPECT_EQ(qobject_cast<QTextTable *>(frame), nullptr);
            deepest = std::max(deepest, depth);
            for (QTextFrame *child : frame->childFrames()) open.append({child, depth + 1});
        }
        EXPECT_LE(deepest, limits.depth);
        EXPECT_LE(document.blockCount(), 2 * limits.elements + 1);
        EXPECT_LE(document.toPlainText().remove(QRegularExpression(QStringLiteral("\\s"))).size(), limits.text + 1);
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

// How long the UI thread went without turning its event loop since the last restart, seen by a
// 2 ms timer, and the processor time the application spent on it meanwhile (read on the UI
// thread). The checks bound processor time: the faults (a parse that nests deep, a text of
// megabytes) are work on the UI thread, while a busy machine stretches the wall-clock time of any
// step without the UI thread doing more. The in-process service stand-in answers on the UI thread
// too: its time is left out.
class UiGapMeter {
public:
    explicit UiGapMeter(const standins::ServiceStandin &service) : service_(service) {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            const qint64 now = clock_.elapsed();
            const qint64 cpuNow = appCpuMs();
            longest_ = std::max(longest_, now - last_);
            longestCpu_ = std::max(longestCpu_, cpuNow - lastCpu_);
            last_ = now;
            lastCpu_ = cpuNow;
        });
        restart();
        timer_.start();
    }
    void restart() {
        clock_.start();
        last_ = 0;
        longest_ = 0;
        startCpu_ = lastCpu_ = appCpuMs();
        longestCpu_ = 0;
    }
    // Wall-clock, for the figures.
    qint64 longestMs() const { return std::max(longest_, clock_.elapsed() - last_); }
    // The most processor time the application spent on the UI thread between two turns of its loop.
    qint64 longestCpuMs() const { return std::max(longestCpu_, appCpuMs() - lastCpu_); }
    // The application's processor time on the UI thread since the restart.
    qint64 cpuMs() const { return appCpuMs() - startCpu_; }

private:
    qint64 appCpuMs() const { return threadUserCpuMs() - service_.answeringCpuMs(); }

    const standins::ServiceStandin &service_;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    qint64 startCpu_ = 0;
    qint64 lastCpu_ = 0;
    qint64 longestCpu_ = 0;
};

// This process's resident memory now and at its peak, in MiB.
inline std::pair<qint64, qint64> residentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    qint64 now = 0;
    qint64 peak = 0;
    if (!status.open(QIODevice::ReadOnly)) return {0, 0};
    for (const QByteArray &line : status.readAll().split('\n')) {
        const auto kib = [&line] { return line.mid(6).trimmed().split(' ').first().toLongLong(); };
        if (line.startsWith("VmRSS:")) now = kib() / 1024;
        if (line.startsWith("VmHWM:")) peak = kib() / 1024;
    }
    return {now, peak};
}

}  // namespace ov::test
