#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

#include "engine/one_shot_timer.h"

namespace ov::host {

class HelperServiceClient;

// Watches the core this host started, from its confirmed start until the App stops it, and
// reports its end once: the helper's "info" no longer says it runs, the helper stops answering,
// or the core's tunnel link, once seen, is gone. Without it a dead tunnel would be shown as a
// connection. Main thread only.
class CoreWatch : public QObject {
    Q_OBJECT
public:
    struct Settings {
        std::chrono::milliseconds interval{2000};  // between two looks
        int missedAnswers = 2;                      // the helper's silences in a row that count as gone
    };
    using LinkCheck = std::function<bool(const QString &link)>;
    // `report` gets why the core is taken for ended.
    using Report = std::function<void(const QString &reason)>;

    static inline const QString kHelperGone = QStringLiteral("the helper service stopped answering");
    static inline const QString kLinkGone = QStringLiteral("the tunnel link is gone");
    static inline const QString kCoreStopped = QStringLiteral("singbox core stopped");

    CoreWatch(HelperServiceClient *helper, LinkCheck linkPresent, Report report, QObject *parent = nullptr);

    void setSettings(const Settings &settings) { settings_ = settings; }

    // Watches the core just started, whose tunnel is `link` (empty: none known); replaces any
    // earlier watch. The first look comes at once, the others an interval apart.
    void watch(const QString &link);
    void stop();
    bool isWatching() const { return watching_; }
    // A look waits for the helper's answer (a stop leaves it to end by itself).
    bool isLooking() const { return looking_ > 0; }

private:
    // One look; the next is scheduled unless the core was found gone. Nothing waits across the
    // pause but the timer, so a watch that ends leaves nothing suspended behind.
    QCoro::Task<> look(quint64 generation);
    void lookLater();
    void end(const QString &reason);

    HelperServiceClient *helper_;
    LinkCheck linkPresent_;
    Report report_;
    Settings settings_;
    std::unique_ptr<OneShotTimer> next_;
    QString link_;
    bool linkSeen_ = false;
    int missed_ = 0;
    quint64 generation_ = 0;
    bool watching_ = false;
    int looking_ = 0;
};

}  // namespace ov::host
