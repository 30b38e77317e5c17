#include "core_launcher.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroProcess>

#include <chrono>

#include <sys/stat.h>

#include "engine/arg_check.h"
#include "engine/clock.h"
#include "engine/threads.h"
#include "host/file_path.h"
#include "host/helper_service_client.h"
#include "host/host_defaults.h"
#include "host/shell_quote.h"

namespace ov::host {

namespace args = engine::args;
using engine::MethodResult;

namespace {

const QString kConfigKey = QStringLiteral("singboxConfigString");
const QString kCmdKey = QStringLiteral("cmd");
// How long a killed "<core> version" may take to end.
constexpr std::chrono::milliseconds kKilledVersionWait{1000};

bool textEquals(const std::optional<QVariantMap> &reply, const QString &key, const QString &expected) {
    return reply && args::hasText(*reply, key) && reply->value(key).toString() == expected;
}

// The core's file as it is now: any copy, replacement or change over it gives another one.
// Empty when the file cannot be read.
QString fileIdentity(const QString &path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return {};
    return QStringLiteral("%1:%2:%3.%4:%5.%6")
        .arg(info.st_ino)
        .arg(info.st_size)
        .arg(info.st_mtim.tv_sec)
        .arg(info.st_mtim.tv_nsec)
        .arg(info.st_ctim.tv_sec)
        .arg(info.st_ctim.tv_nsec);
}

}  // namespace

CoreLauncher::CoreLauncher(HelperServiceClient *helper, std::function<void(const QString &)> sendStartServiceError,
                           QObject *parent)
    : QObject(parent), helper_(helper), sendStartServiceError_(std::move(sendStartServiceError)) {}

QString CoreLauncher::corePath() { return FilePath::homeWorkingDirectory() + QLatin1Char('/') + kCoreProgram; }

QString CoreLauncher::pipePath() { return FilePath::homeWorkingDirectory() + QLatin1Char('/') + kPipeName; }

QString CoreLauncher::coreCommandLine() {
    // The helper opens the pipe only by a path with no link in it: the folder as the kernel
    // resolves it, whatever links the home's path goes through.
    const QString named = FilePath::homeWorkingDirectory();
    const QString resolved = QFileInfo(named).canonicalFilePath();
    const QString dir = resolved.isEmpty() ? named : resolved;
    return shellQuote(dir + QLatin1Char('/') + kCoreProgram) + QLatin1String(" run -c ") +
           shellQuote(dir + QLatin1Char('/') + kPipeName) + QLatin1String(" -D ") + shellQuote(dir);
}

QString CoreLauncher::tunnelLinkOf(const QByteArray &configuration) {
    const QJsonArray inbounds = QJsonDocument::fromJson(configuration).object().value(QStringLiteral("inbounds")).toArray();
    for (const QJsonValue &inbound : inbounds) {
        const QJsonObject object = inbound.toObject();
        if (object.value(QStringLiteral("type")).toString() == QLatin1String("tun"))
            return object.value(QStringLiteral("interface_name")).toString();
    }
    return {};
}

void CoreLauncher::startCmdService(const QVariant &arguments, const MethodResult &result) {
    if (!args::isMap(arguments)) return result.success(false);
    ++leaves_;
    Q_EMIT coreLeaving();
    answerStart(arguments.toMap(), result);
}

QCoro::Task<> CoreLauncher::answerStart(QVariantMap arguments, MethodResult result) {
    QPointer<CoreLauncher> self(this);
    ++startsUnderWay_;
    auto starting = startCoreThroughHelper(std::move(arguments));
    const StartOutcome outcome = co_await starting;
    if (!self) co_return;
    auto ending = finishStart(outcome, std::move(result));
    co_await ending;
    if (self) --startsUnderWay_;
}

QCoro::Task<> CoreLauncher::finishStart(StartOutcome outcome, MethodResult result) {
    QPointer<CoreLauncher> self(this);
    auto pausing = Clock::shared().sleep(settings_.statusCheckDelay);
    co_await pausing;
    if (!self) co_return;
    // A core that never took its configuration has nothing to run on, whatever its process does.
    bool running = false;
    if (!outcome.helperAnswered || outcome.configHandedOver) {
        auto checking = isCoreRunning();
        running = co_await checking;
        if (!self) co_return;
    }
    if (!running) {
        auto reporting = reportCoreStartError();
        co_await reporting;
        if (!self) co_return;
        // A core that never took its configuration may still run: a failed start leaves nothing.
        if (outcome.helperAnswered) {
            auto stopping = helper_->postToHelperService(QStringLiteral("stopSingbox"));
            co_await stopping;
            if (!self) co_return;
        }
    }
    // After "startServiceError": both go through the one queue to the App, in this order. Only a
    // core that runs is a connection: the App sets no DNS and shows nothing connected for one
    // that is gone.
    result.success(running);
    // Watched from the answer on: a core that ends right after the check is seen at once.
    if (running) Q_EMIT coreRunning(tunnelLink_);
}

QCoro::Task<CoreLauncher::StartOutcome> CoreLauncher::startCoreThroughHelper(QVariantMap arguments) {
    StartOutcome outcome;
    if (!args::hasText(arguments, kConfigKey)) co_return outcome;
    const QByteArray config = arguments.value(kConfigKey).toString().toUtf8() + '\n';
    const QString pipe = pipePath();
    ConfigPipe::recreate(pipe);  // a failure shows up as a failed hand-over below

    QPointer<CoreLauncher> self(this);
    auto starting = helper_->postToHelperService(QStringLiteral("startSingbox"), {{kCmdKey, coreCommandLine()}});
    const std::optional<QVariantMap> reply = co_await starting;
    if (!self) co_return outcome;
    outcome.helperAnswered = reply.has_value();
    // Without a started core nobody would ever read the pipe.
    if (!outcome.helperAnswered) co_return outcome;

    const ConfigPipe::Timing timing = settings_.pipe;
    // Off the main thread: a configuration of many nodes takes a while to read through.
    struct Handover {
        ConfigPipe::WriteResult written;
        QString tunnelLink;
    };
    QFuture<Handover> writing = engine::async([pipe, config, timing] {
        const ConfigPipe::WriteResult written = ConfigPipe::write(pipe, config, timing);
        return Handover{written, tunnelLinkOf(config)};
    });
    const Handover handover = co_await writing;
    if (!self) co_return outcome;
    tunnelLink_ = handover.tunnelLink;
    outcome.configHandedOver = handover.written == ConfigPipe::WriteResult::Written;
    co_return outcome;
}

QCoro::Task<bool> CoreLauncher::isCoreRunning() {
    auto asking = helper_->postToHelperService(QStringLiteral("info"));
    const std::optional<QVariantMap> reply = co_await asking;
    co_return textEquals(reply, QStringLiteral("singboxStatus"), QStringLiteral("running"));
}

QCoro::Task<bool> CoreLauncher::isHelperServiceRunning() {
    auto asking = helper_->postToHelperService(QStringLiteral("info"));
    const std::optional<QVariantMap> reply = co_await asking;
    co_return textEquals(reply, QStringLiteral("mode"), QStringLiteral("service-mode"));
}

QCoro::Task<> CoreLauncher::reportCoreStartError() {
    QPointer<CoreLauncher> self(this);
    auto asking = helper_->postToHelperService(QStringLiteral("info"));
    const std::optional<QVariantMap> reply = co_await asking;
    if (!self) co_return;
    const QString key = QStringLiteral("lastError");
    QString message = kDefaultStartError;
    if (reply && args::hasText(*reply, key) && !reply->value(key).toString().isEmpty())
        message = reply->value(key).toString();
    sendStartServiceError_(message);
}

void CoreLauncher::stopSingbox(const MethodResult &result) {
    ++leaves_;
    Q_EMIT coreLeaving();
    answerStop(result);
}

QCoro::Task<> CoreLauncher::answerStop(MethodResult result) {
    auto stopping = helper_->postToHelperService(QStringLiteral("stopSingbox"));
    const std::optional<QVariantMap> reply = co_await stopping;
    result.success(reply.has_value());
}

void CoreLauncher::fetchSingboxVPNCoreRunning(const MethodResult &result) { answerCoreRunning(result); }

QCoro::Task<> CoreLauncher::answerCoreRunning(MethodResult result) {
    QPointer<CoreLauncher> self(this);
    const quint64 leaves = leaves_;
    auto asking = isCoreRunning();
    const bool running = co_await asking;
    if (self && running && leaves == leaves_ && startsUnderWay_ == 0) Q_EMIT coreFoundRunning();
    result.success(running);
}

void CoreLauncher::checkServicesIsRunning(const MethodResult &result) { answerHelperRunning(result); }

QCoro::Task<> CoreLauncher::answerHelperRunning(MethodResult result) {
    auto asking = isHelperServiceRunning();
    result.success(co_await asking);
}

void CoreLauncher::postExecMacCmd(const QVariant &arguments, const MethodResult &result) {
    const QVariantMap map = arguments.toMap();
    if (!args::isMap(arguments) || !args::hasText(map, kCmdKey)) return result.success(QVariant());
    // The helper runs commands as root: only the core's version query, exactly as the App sends it.
    if (map.value(kCmdKey).toString() != corePath() + QLatin1String(" version")) return result.success(QVariant());
    answerVersion(result);
}

QCoro::Task<> CoreLauncher::answerVersion(MethodResult result) {
    // The version needs no privilege: the user's own core, run directly with an argument list.
    if (!QFileInfo(corePath()).isExecutable()) co_return result.success(QVariant());
    // Running the core costs the start tens of milliseconds: the same file answers as it did.
    const QString identity = fileIdentity(corePath());
    const std::optional<QVariantMap> known = defaults().map(kVersionAnswerKey);
    if (!identity.isEmpty() && known && known->value(QStringLiteral("file")).toString() == identity &&
        args::hasText(*known, QStringLiteral("msg"))) {
        co_return result.success(QVariantMap{{QStringLiteral("msg"), known->value(QStringLiteral("msg"))}});
    }
    QPointer<CoreLauncher> self(this);
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(corePath(), {QStringLiteral("version")});
    // Also ends a start that failed: the limit bounds it.
    auto waiting = qCoro(process.get()).waitForFinished(settings_.versionLimit);
    const bool finished = co_await waiting;
    if (!self) co_return;
    if (!finished || process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(int(kKilledVersionWait.count()));
        }
        co_return result.success(QVariant());
    }
    const QString answer = QString::fromUtf8(process->readAll());
    // Only when the file did not change while it ran.
    if (!identity.isEmpty() && fileIdentity(corePath()) == identity)
        defaults().setMap(kVersionAnswerKey, QVariantMap{{QStringLiteral("file"), identity}, {QStringLiteral("msg"), answer}});
    result.success(QVariantMap{{QStringLiteral("msg"), answer}});
}

HostDefaults &CoreLauncher::defaults() const { return defaults_ ? *defaults_ : HostDefaults::standard(); }

}  // namespace ov::host

#include "moc_core_launcher.cpp"
