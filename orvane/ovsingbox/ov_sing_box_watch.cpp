/*
 * Steers a running core between its proxy groups: the health loop keeps "iplc" on a member that
 * answers, and the location and detour records decide which detour is chosen. A health run reads
 * the proxy list from the controller, tests delays, and then schedules its own successor on the
 * engine controller's timer. Starting and stopping raise a generation counter, so a run suspended
 * under an older number ends at its next check. The location answer sets the time-zone flag, which
 * gates the health work and supplies the fallback detour. The box or this object can vanish during
 * a co_await, so the guards are tested again before members are used.
 */
#include "orvane/ovsingbox/ov_sing_box_watch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <cstdlib>

#include "engine/clock.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/ovsingbox/ov_sing_box.h"
#include "orvane/ovsingbox/ov_sing_box_api.h"
#include "orvane/ovsingbox/ov_sing_box_latency.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/json_reader.h"
#include "orvane/utils/log.h"
#include "orvane/utils/prefs.h"

namespace ov {

namespace {

// Both the name of a group and the value another group's "now" holds while it points there, so one
// constant serves lookups and comparisons.
const QString kIplc = QStringLiteral("iplc");
// Answers accepted from the detour record. They are compared after lower-casing, so an entry with
// a capital letter would never match.
const QStringList kDetourMembers{QStringLiteral("iplc"), QStringLiteral("proxy-auto-g"), QStringLiteral("direct")};

// A missing group, or one that is no object, gives an empty string through Qt's JSON defaults, so
// comparing it with "iplc" simply fails.
QString nowOf(const QJsonObject &proxies, const QString &group) {
    return proxies.value(group).toObject().value(QStringLiteral("now")).toString();
}

// Percent-encoding leaves ASCII only, so the Latin-1 conversion loses nothing: "a&b" becomes
// "a%26b" and cannot open a new query parameter.
QString encoded(const QString &value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

}  // namespace

OVSingBoxWatch::OVSingBoxWatch(OVSingBox &box) : box_(&box) {}

OVSingBoxWatch::~OVSingBoxWatch() = default;

// Health task.

void OVSingBoxWatch::ovStartTask() {
    if (!box_) return;
    // Cancels a run that is still waiting. One already suspended in a co_await is out of the
    // timer's reach; the new generation ends that one.
    box_->healthTimer().stop();
    ++generation_;
    scheduleHealthCheck(generation_, std::chrono::milliseconds::zero());
}

void OVSingBoxWatch::ovStopTask() {
    // Moves even when the box is gone, so that no suspended run schedules a successor after the
    // stop.
    ++generation_;
    if (box_) box_->healthTimer().stop();
}

void OVSingBoxWatch::scheduleHealthCheck(quint64 generation, std::chrono::milliseconds delay) {
    if (!box_) return;
    // The timer is the engine controller's; this watch may be gone when it fires.
    box_->healthTimer().start(delay, [self = QPointer<OVSingBoxWatch>(this), generation] {
        // The generation travels by value, so a run started for an older task is recognised and
        // dropped in runHealthCheck.
        if (self) startDetached(self->runHealthCheck(generation), "health run");
    });
}

std::chrono::seconds OVSingBoxWatch::failedCheckInterval() const {
    bool ok = false;
    // Without a box, ok stays false and the default applies. "20" gives 20 s; "3" parses but is
    // under the minimum, so it gives 15 s, as "abc" does.
    const std::chrono::seconds interval(box_ ? box_->speedInterval().toInt(&ok) : 0);
    return ok && interval >= kMinFailInterval ? interval : kDefaultFailInterval;
}

QCoro::Task<void> OVSingBoxWatch::runHealthCheck(quint64 generation) {
    QPointer<OVSingBoxWatch> self(this);
    if (!isLive(generation)) co_return;
    auto running = checkDedicatedLine(generation);
    const bool healthy = co_await running;
    // A stop or restart during the check must end this chain here; otherwise the old and the new
    // chain would both keep scheduling on the one timer.
    if (!self || !isLive(generation)) co_return;
    // False also covers "not watched" and "line not in use", so those cases tick at the failure
    // interval too.
    const std::chrono::milliseconds next = healthy ? timings_.healthyInterval : failedCheckInterval();
    scheduleHealthCheck(generation, next);
}

QCoro::Task<bool> OVSingBoxWatch::checkDedicatedLine(quint64 generation) {
    QPointer<OVSingBoxWatch> self(this);
    // Outside mainland China the dedicated line is not watched; the task only ticks.
    if (!box_ || !box_->isCNTimeZone()) co_return false;
    auto asking = box_->controller().send("GET", OVSingBoxApi::proxies);
    const ControllerReply reply = co_await asking;
    if (!self || !isLive(generation)) co_return false;
    if (!reply.ok() || reply.body.isEmpty()) co_return false;
    const QJsonObject proxies = QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("proxies")).toObject();
    // One group pointing at "iplc" is enough: "proxy-auto" on "iplc" with "detour" on "direct" is
    // still checked.
    if (nowOf(proxies, QStringLiteral("proxy-auto")) != kIplc && nowOf(proxies, QStringLiteral("detour")) != kIplc)
        co_return false;
    auto failingOver = failOverIplc(proxies, generation);
    co_return co_await failingOver;
}

// Takes the proxy list by value because the coroutine frame must own it across its suspensions.
// The box is used at first without a test: the caller has just checked it and nothing suspends in
// between.
QCoro::Task<bool> OVSingBoxWatch::failOverIplc(QJsonObject proxies, quint64 generation) {
    QPointer<OVSingBoxWatch> self(this);
    const QJsonObject iplc = proxies.value(kIplc).toObject();
    const QJsonArray all = iplc.value(QStringLiteral("all")).toArray();
    if (iplc.isEmpty() || all.isEmpty()) co_return false;

    const QString current = iplc.value(QStringLiteral("now")).toString();
    // With no current member there is nothing to keep, so the search starts at once.
    if (!current.isEmpty()) {
        auto testing = box_->latency().ovFetchDelay(current, kFailoverTimeout);
        const std::optional<int> delay = co_await testing;
        if (!self || !isLive(generation)) co_return false;
        // No value and a delay of zero or less both count as no answer.
        if (delay && *delay > 0) co_return true;
        qCDebug(lcWatch) << "iplc member" << current << "did not answer; looking for another";
    }
    // One member at a time: the first that answers takes over.
    for (const QJsonValue &entry : all) {
        // The current member has just failed its test, so it is not tried twice. The timeout
        // applies per member, so a long list of silent members makes a long run.
        if (!entry.isString() || entry.toString() == current) continue;
        const QString member = entry.toString();
        auto testing = box_->latency().ovFetchDelay(member, kFailoverTimeout);
        const std::optional<int> delay = co_await testing;
        // Covers the box as well, which the next lines and the next round use.
        if (!self || !isLive(generation)) co_return false;
        if (!delay || *delay <= 0) continue;
        qCDebug(lcWatch) << "iplc member" << member << "answered in" << *delay << "ms; selecting it";
        auto selecting = box_->selectProxy(kIplc, member);
        co_await selecting;
        co_return true;
    }
    qCDebug(lcWatch) << "no iplc member answered";
    co_return false;
}

// Location and detour records.

QCoro::Task<std::optional<QString>> OVSingBoxWatch::recordText(QString record) {
    QPointer<OVSingBoxWatch> self(this);
    if (!box_) co_return std::nullopt;
    auto asking = box_->controller().send("GET", box_->endpoints().resolveUrl(),
                                          {{QStringLiteral("name"), record}, {QStringLiteral("type"), QStringLiteral("TXT")}});
    const ControllerReply reply = co_await asking;
    if (!self || !reply.ok()) co_return std::nullopt;
    const QJsonValue answer = QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("Answer"));
    // A missing "Answer" turns into an empty array, so the loop is skipped and the result is none.
    for (const QJsonValue &entry : answer.toArray()) {
        if (!entry.isObject()) continue;
        const QJsonValue data = entry.toObject().value(QStringLiteral("data"));
        if (data.isNull() || data.isUndefined()) continue;
        // TXT data comes quoted ("\"cn\"").
        co_return JsonReader::textFormOf(data).remove(QLatin1Char('"'));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> OVSingBoxWatch::getDnsQueryData() {
    if (!box_) co_return std::nullopt;
    auto reading = recordText(box_->endpoints().locationRecord());
    co_return co_await reading;
}

QCoro::Task<std::optional<QString>> OVSingBoxWatch::getDetourSettingFromDns() {
    if (!box_) co_return std::nullopt;
    auto reading = recordText(box_->endpoints().detourRecord());
    const std::optional<QString> text = co_await reading;
    if (!text) co_return std::nullopt;
    // An answer such as " IPLC " is accepted as "iplc"; an unknown word gives none, which leaves
    // the choice to the caller's fallback.
    const QString value = text->trimmed().toLower();
    if (!kDetourMembers.contains(value)) co_return std::nullopt;
    co_return value;
}

QCoro::Task<void> OVSingBoxWatch::verifyNetworkLocationByDns() {
    QPointer<OVSingBoxWatch> self(this);
    for (int attempt = 1; attempt <= kLocationAttempts; ++attempt) {
        auto asking = getDnsQueryData();
        const std::optional<QString> location = co_await asking;
        if (!self || !box_) co_return;
        // An empty record is treated like a failed request and tried again.
        if (location && !location->isEmpty()) {
            // Only the prefix counts: "CN" and "cn-x" are true, "us" is false.
            const bool inChina = location->toLower().startsWith(QLatin1String("cn"));
            qCDebug(lcWatch) << "location record read; in mainland China:" << inChina;
            // Has to come before the two tasks below, since switchDetourIfNeed reads this flag
            // when no detour record is found.
            box_->setIsCNTimeZone(inChina);
            startDetached(switchDetourIfNeed(), "detour check");
            startDetached(box_->ovSwitchModeAndNode(), "selection after the location check");
            co_return;
        }
        // The last attempt ends without a pause, so four attempts have three waits between them,
        // 15 s with the default delay.
        if (attempt == kLocationAttempts) {
            qCDebug(lcWatch) << "no location record after" << kLocationAttempts << "attempts";
            break;
        }
        auto pausing = Clock::shared().sleep(timings_.locationRetryDelay);
        co_await pausing;
        if (!self) co_return;
    }
}

QCoro::Task<void> OVSingBoxWatch::switchDetourIfNeed() {
    QPointer<OVSingBoxWatch> self(this);
    if (!box_) co_return;
    // The body serves only as a sign that the core answers; its content is not read here.
    auto asking = box_->controller().send("GET", OVSingBoxApi::proxies);
    const ControllerReply reply = co_await asking;
    // Without an answer the core is not ready.
    if (!self || !box_ || !reply.ok() || reply.body.isEmpty()) co_return;
    QString value = box_->settings().detourSetting;
    if (value == QLatin1String("auto")) {
        auto reading = getDetourSettingFromDns();
        const std::optional<QString> fromDns = co_await reading;
        if (!self || !box_) co_return;
        // The record wins, then the location flag: with no record and the flag set the result is
        // "iplc", otherwise "direct". A setting other than "auto" skips all this and is passed on
        // unchanged.
        value = fromDns ? *fromDns : box_->isCNTimeZone() ? kIplc : QStringLiteral("direct");
    }
    startDetached(box_->selectDetour(value), "detour selection");
}

// Real-address report.

QString OVSingBoxWatch::offsetLabel(int offsetSeconds) {
    // The sign is dropped before dividing and put back as text: -12600 s gives 3 and so "UTC-3".
    // Positive offsets carry no plus sign.
    const int hours = std::abs(offsetSeconds) / 3600;
    return QStringLiteral("UTC") + (offsetSeconds < 0 ? QStringLiteral("-") : QString()) + QString::number(hours);
}

QString OVSingBoxWatch::realIpUrl(const QString &apiBase, const QString &userName, const QString &zoneName,
                                  const QString &offsetLabel) {
    // The base is joined without a separator, so it must bring its own trailing slash.
    return apiBase + QStringLiteral("h5/user/correctIp?userName=") + encoded(userName) + QStringLiteral("&timeZoneName=") +
           encoded(zoneName) + QStringLiteral("&timeZoneOffset=") + encoded(offsetLabel);
}

QCoro::Task<void> OVSingBoxWatch::getUserRealIp() {
    if (!box_ || !prefs::connected.value()) co_return;
    const std::optional<QString> base = OVReqUtils::firstApi();
    if (!base || base->isEmpty()) co_return;
    const DeviceTimeZone &zone = box_->timeZone();
    // Read once, so the abbreviation and the offset describe the same moment even around a clock
    // change.
    const QDateTime now = zone.now();
    const QTimeZone tz = zone.zone();
    const QString url = realIpUrl(*base, OVUser::shared().userId().value_or(QString()), tz.abbreviation(now),
                                  offsetLabel(tz.offsetFromUtc(now)));
    // The core fetches the page directly, so the service sees the user's own address; the
    // answer itself does not matter.
    auto fetching = box_->latency().ovFetchDelay(QStringLiteral("direct"), kRealIpTimeout, url);
    co_await fetching;
}

}  // namespace ov

#include "moc_ov_sing_box_watch.cpp"
