#include "orvane/ovsingbox/ov_sing_box_mac_os.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QVariantMap>

#include <QCoro/QCoroFuture>

#include <filesystem>

#include "engine/arg_check.h"
#include "engine/threads.h"
#include "orvane/generated/s.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/ovsingbox/engine_header_inputs.h"
#include "orvane/ovsingbox/host_call.h"
#include "orvane/ovsingbox/mac_system_dns.h"
#include "orvane/pages/passport/ov_user.h"
#include "engine/clock.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/log.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/sp_util.h"
#include "orvane/utils/wake_signal.h"
#include "orvane/widgets/common_alert_presenter.h"

namespace ov {

namespace args = engine::args;

namespace {

// Puts a copy of `from` at `to` in one step, keeping its permissions (the programs stay
// executable); the file at `to`, if any, is replaced only by a whole copy.
bool installCopy(const QString &from, const QString &to) {
    if (!QFileInfo(from).isFile()) return false;
    const QString part = to + QStringLiteral(".part-") + QString::number(QRandomGenerator::global()->generate(), 16);
    if (!QFile::copy(from, part)) return false;
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(part).toStdString(), QFile::encodeName(to).toStdString(), error);
    if (error) QFile::remove(part);
    return !error;
}

}  // namespace

OVSingBoxMacOS &OVSingBoxMacOS::shared() {
    static QPointer<OVSingBoxMacOS> instance;
    if (!instance) {
        instance = new OVSingBoxMacOS();
        instance->setParent(QCoreApplication::instance());
    }
    return *instance;
}

OVSingBoxMacOS::OVSingBoxMacOS() : location_(InstallLocation::standard()), resourceFolder_(AppResources::folder()) {}

OVSingBoxMacOS::~OVSingBoxMacOS() = default;

MacSystemDns &OVSingBoxMacOS::systemDns() const { return dns_ ? *dns_ : MacSystemDns::instance(); }

AlertPresenter &OVSingBoxMacOS::alert() const {
    static CommonAlertPresenter common;
    return alert_ ? *alert_ : static_cast<AlertPresenter &>(common);
}

std::optional<QString> OVSingBoxMacOS::orvaneServicePath() const {
    if (!workingDir_) return std::nullopt;
    return QDir(*workingDir_).filePath(kHelperProgram);
}

std::optional<QString> OVSingBoxMacOS::singboxCorePath() const {
    if (!workingDir_) return std::nullopt;
    return QDir(*workingDir_).filePath(kCoreProgram);
}

void OVSingBoxMacOS::showLocationAlert() {
    const S &s = S::current();
    alert().show(
        {.message = s.application_alert(), .title = s.common_tip(), .showCancel = false, .actionTitle = s.common_ok()});
}

QCoro::Task<void> OVSingBoxMacOS::initService() {
    QPointer<OVSingBoxMacOS> self(this);
    try {
        auto opening = SpUtil::getInstance();
        co_await opening;
    } catch (const std::exception &error) {
        qCDebug(lcConnect) << "engine layer: preference store unavailable:" << error.what();
    }
    if (!self) co_return;

    auto askingNative = callHost(QStringLiteral("getWorkingDir"));
    const std::optional<QVariant> native = co_await askingNative;
    if (!self || !native || !args::isText(*native)) co_return;
    nativeWorkingDir_ = native->toString();

    auto askingStore = callHost(QStringLiteral("isMacAppStoreVersion"));
    const std::optional<QVariant> store = co_await askingStore;
    if (!self || !store || !args::isBool(*store)) co_return;
    storeVersion_ = store->toBool();

    if (!location_.isInstalled()) showLocationAlert();

    auto askingHome = callHost(QStringLiteral("getUserHomeWorkingPath"));
    const std::optional<QVariant> home = co_await askingHome;
    if (!self || !home || !args::isText(*home) || home->toString().isEmpty()) co_return;
    workingDir_ = home->toString();

    // The core's check runs the core (in a fresh home) and may copy it: it comes once the first
    // pages are up, or as soon as a start of the core needs it.
    coreChecked_ = std::make_shared<WakeSignal>();
    coreCheckStarted_ = false;
    Clock::shared().schedule(coreCheckDelay_, this, [this, checked = coreChecked_] { startCoreCheck(checked); });
}

void OVSingBoxMacOS::startCoreCheck(const std::shared_ptr<WakeSignal> &checked) {
    // Only the check of the last initService, and only once.
    if (checked != coreChecked_ || coreCheckStarted_ || !workingDir_) return;
    coreCheckStarted_ = true;
    startDetached(checkCoreThenWake(*singboxCorePath(), checked), "core check");
}

QCoro::Task<void> OVSingBoxMacOS::coreChecked() {
    // Copied: a second initService may replace the member meanwhile.
    const std::shared_ptr<WakeSignal> checked = coreChecked_;
    if (!checked) co_return;
    startCoreCheck(checked);
    auto waiting = WakeSignal::wait(checked);
    co_await waiting;
}

QCoro::Task<void> OVSingBoxMacOS::checkCoreThenWake(QString corePath, std::shared_ptr<WakeSignal> checked) {
    try {
        auto checking = checkCore(corePath);
        co_await checking;
    } catch (...) {
        checked->fire();
        throw;
    }
    checked->fire();
}

QCoro::Task<void> OVSingBoxMacOS::checkCore(QString corePath) {
    QPointer<OVSingBoxMacOS> self(this);
    if (!QFileInfo::exists(corePath)) {
        auto copying = copyFromResources(kCoreProgram, corePath);
        co_await copying;
        co_return;
    }
    auto asking = callHost(QStringLiteral("postExecMacCmd"), QVariantMap{{QStringLiteral("cmd"), corePath + QStringLiteral(" version")}});
    const std::optional<QVariant> reply = co_await asking;
    if (!self) co_return;
    if (reply && args::isMap(*reply) && args::hasText(reply->toMap(), QStringLiteral("msg"))) {
        const QString version = extractVersion(reply->toMap().value(QStringLiteral("msg")).toString());
        if (version != kExpectedCoreVersion) {
            auto replacing = copyFromResources(kCoreProgram, corePath);
            if (!co_await replacing || !self) co_return;
        }
    }
    if (prefs::coreNeedsUpdate.value()) {
        auto replacing = copyFromResources(kCoreProgram, corePath);
        if (!co_await replacing || !self) co_return;
        auto storing = prefs::coreNeedsUpdate.set(false);
        co_await storing;
    }
}

QCoro::Task<bool> OVSingBoxMacOS::copyFromResources(QString program, QString target) {
    const QString source = QDir(resourceFolder_).filePath(program);
    // The core is tens of megabytes: never on the UI thread.
    QFuture<bool> copying = engine::async(installCopy, source, target);
    const bool copied = co_await copying;
    if (!copied) qCDebug(lcConnect) << "engine layer: could not copy" << program << "into the working directory";
    co_return copied;
}

QString OVSingBoxMacOS::extractVersion(const QString &output) {
    static const QRegularExpression pattern(QStringLiteral("version (\\d+\\.\\d+\\.\\d+(-\\w+)?)"));
    const QRegularExpressionMatch match = pattern.match(output);
    if (!match.hasMatch()) return QStringLiteral("Version not found in the input string.");
    return match.captured(1);
}

QCoro::Task<void> OVSingBoxMacOS::loadAdagent() {
    QFile file(QDir(resourceFolder_).filePath(kAdagentFile));
    if (file.exists() && file.open(QIODevice::ReadOnly)) adagent_ = QString::fromUtf8(file.readAll());
    OVReqUtils::shared().setHeaderInputs(std::make_shared<EngineHeaderInputs>());
    co_return;
}

QCoro::Task<bool> OVSingBoxMacOS::startService() {
    QPointer<OVSingBoxMacOS> self(this);
    const quint64 stops = stops_;
    if (!location_.isInstalled()) {
        showLocationAlert();
        co_return false;
    }
    auto checked = coreChecked();
    co_await checked;
    if (!self) co_return false;
    auto checking = checkServicesIsRunning();
    const bool running = co_await checking;
    if (!self) co_return false;
    if (!running) {
        auto installing = installService();
        if (!co_await installing || !self) co_return false;
        // The helper needs a moment after its installation before it takes a start.
        auto pausing = Clock::shared().sleep(installPause_);
        co_await pausing;
        if (!self) co_return false;
    }
    if (stops != stops_) co_return false;
    auto starting = startCmdServiceSince(stops);
    co_return co_await starting;
}

QCoro::Task<bool> OVSingBoxMacOS::checkServicesIsRunning() { return callHostForFlag(QStringLiteral("checkServicesIsRunning")); }

QCoro::Task<bool> OVSingBoxMacOS::fetchSingboxVPNCoreRunning() {
    return callHostForFlag(QStringLiteral("fetchSingboxVPNCoreRunning"));
}

QCoro::Task<bool> OVSingBoxMacOS::installService() {
    if (installing_) co_return false;
    const std::optional<QString> helperPath = orvaneServicePath();
    if (!helperPath) co_return false;
    QPointer<OVSingBoxMacOS> self(this);
    installing_ = true;

    // The installation starts when the user has read why the administrator prompt comes (the
    // Linux text: there are no login items to keep the helper allowed in).
    auto closed = std::make_shared<WakeSignal>();
    const S &s = S::current();
    // After an alert on screen (a connection that ended), never in its place.
    alert().show({.message = s.linux_root_permission(),
                  .title = s.common_tip(),
                  .showCancel = false,
                  .actionTitle = s.common_ok(),
                  .onDismiss = [closed] { closed->fire(); },
                  .afterShown = true});
    co_await WakeSignal::wait(closed);
    if (!self) co_return false;

    auto copying = copyFromResources(kHelperProgram, *helperPath);
    const bool copied = co_await copying;
    if (!self) co_return false;
    bool installed = false;
    if (copied) {
        auto asking = callHostForResponse(QStringLiteral("install_service"));
        const std::optional<engine::MethodResponse> response = co_await asking;
        if (!self) co_return false;
        installed = response && response->isSuccess() && args::isBool(response->value) && response->value.toBool();
        // Run from a build tree by a normal user: there is no copy root may run.
        if (response && response->isError() && response->code == kHelperNotInstalledCode)
            alert().show({.message = S::current().alert_install_with_cmake(),
                          .title = S::current().common_tip(),
                          .showCancel = false,
                          .actionTitle = S::current().common_ok()});
    }
    installing_ = false;
    co_return installed;
}

QCoro::Task<bool> OVSingBoxMacOS::startCmdService() {
    QPointer<OVSingBoxMacOS> self(this);
    const quint64 stops = stops_;
    auto checked = coreChecked();
    co_await checked;
    if (!self) co_return false;
    auto starting = startCmdServiceSince(stops);
    co_return co_await starting;
}

QCoro::Task<bool> OVSingBoxMacOS::startCmdServiceSince(quint64 stops) {
    QPointer<OVSingBoxMacOS> self(this);
    auto checking = fetchSingboxVPNCoreRunning();
    const bool running = co_await checking;
    if (!self) co_return false;

    OVUser &user = OVUser::shared();
    auto reading = user.config();
    QString config = (co_await reading).value_or(QString());
    if (!self || stops != stops_) co_return false;
    if (config.isEmpty()) {
        auto building = user.generateSingboxConfig();
        co_await building;
        if (!self || stops != stops_) co_return false;
        auto readingBuilt = user.config();
        config = (co_await readingBuilt).value_or(QString());
        if (!self || stops != stops_) co_return false;
    }
    if (running) {
        // A core already runs (one a start that timed out left, or one of an earlier
        // configuration): its controller secret and DNS state are not known to be this
        // configuration's, so it makes way for a core started on it, which the DNS step, the
        // controller and the host's watch then follow.
        auto stopping = callHostForFlag(QStringLiteral("stopSingbox"));
        co_await stopping;
        if (!self || stops != stops_) co_return false;
        startedConfig_.clear();
    }
    auto starting = callHostForFlag(QStringLiteral("startCmdService"),
                                    QVariantMap{{QStringLiteral("singboxConfigString"), config},
                                                {QStringLiteral("serviceBaseUrl"), QStringLiteral("http://127.0.0.1:19033/")},
                                                {QStringLiteral("userAgent"), QStringLiteral("Vantorel-Service")}});
    const bool started = co_await starting;
    if (!self) co_return started;
    if (started && stops != stops_) {
        // A stop came while the start waited: the stop wins, also over a start that succeeded
        // after it. Its DNS revert has gone out already; the core goes again.
        auto stopping = stopService();
        co_await stopping;
        co_return false;
    }
    if (started) {
        startedConfig_ = config;
        startDetached(systemDns().set({dnsFromConfig(config)}), "system DNS on the tunnel");
    }
    co_return started;
}

QCoro::Task<bool> OVSingBoxMacOS::stopService() {
    QPointer<OVSingBoxMacOS> self(this);
    ++stops_;
    auto stopping = callHostForFlag(QStringLiteral("stopSingbox"));
    const bool stopped = co_await stopping;
    if (!self) co_return stopped;
    const bool oursLeft = !stopped && !startedConfig_.isEmpty();
    startedConfig_.clear();
    // Queued after any set still under way, so the revert is what stays. It goes out at once,
    // whatever else this stop waits for.
    auto reverting = systemDns().set({});
    if (!oursLeft) {
        startDetached(std::move(reverting), "system DNS back to automatic");
        co_return stopped;
    }
    // A core of ours whose helper went away: when its link is gone, its DNS went with it; when
    // the revert could not be made, it goes through a helper installed again, and the user
    // hears why the DNS stays when that cannot be done.
    const bool reverted = co_await reverting;
    if (!self || reverted) co_return stopped;
    auto checking = checkServicesIsRunning();
    const bool running = co_await checking;
    if (!self || running) co_return stopped;
    auto installing = installService();
    const bool installed = co_await installing;
    if (!self) co_return stopped;
    if (installed) {
        startDetached(systemDns().set({}), "system DNS back to automatic");
    } else {
        const S &s = S::current();
        alert().show({.message = s.dns_reset_failed_alert(),
                      .title = s.common_tip(),
                      .showCancel = false,
                      .actionTitle = s.common_ok(),
                      .afterShown = true});
    }
    co_return stopped;
}

namespace {

// "a.b.c.d/n": the address after a.b.c.d inside the prefix, skipping its broadcast address and
// starting again at its first host; a.b.c.d itself when the prefix holds no other host.
QString otherAddressOfPrefix(const QString &text) {
    const QString ownText = text.section(QLatin1Char('/'), 0, 0);
    const QHostAddress own(ownText);
    const int bits = text.contains(QLatin1Char('/')) ? QHostAddress::parseSubnet(text).second : 32;
    if (own.protocol() != QAbstractSocket::IPv4Protocol || bits < 0 || bits > 30) return ownText;
    const quint32 address = own.toIPv4Address();
    const quint32 mask = bits == 0 ? 0 : ~quint32(0) << (32 - bits);
    const quint32 network = address & mask;
    const quint32 broadcast = network | ~mask;
    quint32 next = address + 1;
    if (next >= broadcast) next = network + 1;
    return next == address ? ownText : QHostAddress(next).toString();
}

}  // namespace

QString OVSingBoxMacOS::dnsFromConfig(const QString &config) {
    if (config.isEmpty()) return kDefaultTunDns;
    const QJsonDocument doc = QJsonDocument::fromJson(config.toUtf8());
    for (const QJsonValue &inbound : doc.object().value(QStringLiteral("inbounds")).toArray()) {
        const QJsonObject in = inbound.toObject();
        if (in.value(QStringLiteral("type")).toString() != QLatin1String("tun")) continue;
        for (const QJsonValue &address : in.value(QStringLiteral("address")).toArray()) {
            const QString text = address.toString();
            if (address.isString() && text.contains(QLatin1Char('.'))) return otherAddressOfPrefix(text);
        }
    }
    return kDefaultTunDns;
}

}  // namespace ov

#include "moc_ov_sing_box_mac_os.cpp"
