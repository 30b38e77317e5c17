#include "core_watch.h"

#include <QPointer>

#include "engine/arg_check.h"
#include "engine/clock.h"
#include "host/helper_service_client.h"

namespace ov::host {

namespace args = engine::args;

CoreWatch::CoreWatch(HelperServiceClient *helper, LinkCheck linkPresent, Report report, QObject *parent)
    : QObject(parent), helper_(helper), linkPresent_(std::move(linkPresent)), report_(std::move(report)),
      next_(Clock::shared().makeTimer()) {}

void CoreWatch::lookLater() {
    next_->start(settings_.interval, [this] { look(generation_); });
}

void CoreWatch::watch(const QString &link) {
    ++generation_;
    watching_ = true;
    link_ = link;
    linkSeen_ = false;
    missed_ = 0;
    // A core that ends right after its start must not pass for a connection for an interval.
    next_->start(std::chrono::milliseconds(0), [this] { look(generation_); });
}

void CoreWatch::stop() {
    ++generation_;
    watching_ = false;
    next_->stop();
}

void CoreWatch::end(const QString &reason) {
    stop();
    report_(reason);
}

QCoro::Task<> CoreWatch::look(quint64 generation) {
    QPointer<CoreWatch> self(this);
    if (!link_.isEmpty()) {
        // The link comes up a moment after the start; only one seen can be gone.
        const bool present = linkPresent_(link_);
        if (linkSeen_ && !present) co_return end(kLinkGone);
        linkSeen_ = linkSeen_ || present;
    }
    auto asking = helper_->postToHelperService(QStringLiteral("info"));
    ++looking_;
    const std::optional<QVariantMap> reply = co_await asking;
    if (!self) co_return;
    --looking_;
    if (generation != generation_) co_return;
    if (!reply) {
        if (++missed_ >= settings_.missedAnswers) co_return end(kHelperGone);
        co_return lookLater();
    }
    missed_ = 0;
    const QString status = QStringLiteral("singboxStatus");
    if (args::hasText(*reply, status) && reply->value(status).toString() == QLatin1String("running"))
        co_return lookLater();
    const QString lastError = QStringLiteral("lastError");
    end(args::hasText(*reply, lastError) && !reply->value(lastError).toString().isEmpty() ? reply->value(lastError).toString()
                                                                                         : kCoreStopped);
}

}  // namespace ov::host

#include "moc_core_watch.cpp"
