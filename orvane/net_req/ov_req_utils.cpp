/*
 * Builds the headers and arguments of service requests, hands them to the host over the method
 * channel and sorts the answers. The endpoint lists are shared by the whole process, while the
 * base address and the header set belong to each OVReqUtils. get(), post() and put() go through
 * send(), which returns the reply map, returns none for a null answer, or throws. ovInitDio()
 * needs the header inputs installed first; until it has finished, ensureDio() supplies a small
 * fixed header set.
 */
#include "orvane/net_req/ov_req_utils.h"

#include <stdexcept>

#include "engine/arg_check.h"
#include "engine/clock.h"
#include "engine/standard_codec.h"
#include "orvane/net_req/endpoint_settings.h"
#include "orvane/net_req/reply_map.h"
#include "orvane/utils/or_vane_channel.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/prefs.h"

namespace ov {

namespace {
namespace args = engine::args;

// Build settings (orvane/net_req/build.cmake).
constexpr char kPackageVersion[] = OV_APP_VERSION;
constexpr char kClientStampTag[] = OV_CLIENT_STAMP_TAG;
// The last resort of ensureDio(), used when neither a base address nor an API list entry is there.
constexpr char kFallbackApiBase[] = OV_FALLBACK_API_BASE;

const QString kContentType = QStringLiteral("application/json");

// Filled from EndpointSettings at the first call, so the order of static initialisation does not
// matter. setApiList() later replaces the content through the same reference.
QStringList &apiListSlot() {
    static QStringList list = EndpointSettings::apiList();
    return list;
}

QStringList &webListSlot() {
    static QStringList list = EndpointSettings::webList();
    return list;
}

// Starts empty, unlike the other two lists, until a list is installed.
QStringList &directListSlot() {
    static QStringList list;
    return list;
}

QString headerText(const QVariant &value) {
    if (args::isBool(value)) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toString();
}

// The texts the service reads from the fixed headers.
OVDio fallbackDio(const QString &baseUrl) {
    return {{{QStringLiteral("User-Agent"), QStringLiteral("Or Vane")},
             {QStringLiteral("orvane"), QStringLiteral("1")},
             {QStringLiteral("platform"), QStringLiteral("4")},
             {QStringLiteral("content-type"), kContentType}},
            baseUrl};
}

// Proves to the service that the request comes from this client.
QString clientStamp(const QString &version, const QString &deviceType) {
    // The clock is read when the header set is built, so the stamp stays the same until the next
    // ovInitDio(). With version "1.2", a count of 1000 and type "4", the text before encryption is
    // "1.2&1000&4&" followed by the tag.
    return OVCommonUtils::oveEncryptStr(version + QLatin1Char('&') + QString::number(Clock::shared().sinceEpoch().count())
                                        + QLatin1Char('&') + deviceType + QLatin1Char('&')
                                        + QLatin1String(kClientStampTag));
}
}  // namespace

QVariant OVDio::header(const QString &name) const {
    // Names are compared exactly, including case, and the first match wins. A missing header gives
    // an invalid QVariant.
    for (const auto &[key, value] : headers)
        if (key == name) return value;
    return {};
}

OVReqUtils &OVReqUtils::shared() {
    static OVReqUtils instance;
    return instance;
}

// The base is copied once. A later setApiList() does not move it; setBaseUrl() or ovInitDio() must
// follow.
OVReqUtils::OVReqUtils() : baseUrl_(firstApi().value_or(QString())) {}

QStringList OVReqUtils::apiList() { return apiListSlot(); }
QStringList OVReqUtils::webList() { return webListSlot(); }
QStringList OVReqUtils::directList() { return directListSlot(); }

void OVReqUtils::setApiList(QStringList list) { apiListSlot() = std::move(list); }
void OVReqUtils::setWebList(QStringList list) { webListSlot() = std::move(list); }
void OVReqUtils::setDirectList(QStringList list) { directListSlot() = std::move(list); }

std::optional<QString> OVReqUtils::firstEntry(const QStringList &list) {
    // first() must not be called on an empty list, so callers get none and choose their own
    // fallback.
    if (list.isEmpty()) return std::nullopt;
    return list.first();
}

QString OVReqUtils::imageUrl(const QString &path) {
    if (path.startsWith(QLatin1String("http"))) return path;
    const std::optional<QString> web = firstWeb();
    // The two parts are joined as they are, without adding a slash: base "B" and path "/a.png"
    // give "B/a.png". With no web base the path is returned unchanged.
    return web ? *web + path : path;
}

QString OVReqUtils::packageVersion() { return QString::fromLatin1(kPackageVersion); }

OVDio &OVReqUtils::ensureDio() {
    // Built only once; later changes of the base go through setBaseUrl(), which keeps the headers.
    if (!dio_) {
        QString base = baseUrl_;
        if (base.isEmpty()) base = firstApi().value_or(QString());
        if (base.isEmpty()) base = QString::fromLatin1(kFallbackApiBase);
        dio_ = fallbackDio(base);
    }
    return *dio_;
}

const OVDio &OVReqUtils::dio() { return ensureDio(); }

void OVReqUtils::setBaseUrl(const QString &url) {
    // Both copies change together: the header set carries its own base, and channelArguments()
    // sends baseUrl_.
    ensureDio().baseUrl = url;
    baseUrl_ = url;
}

QCoro::Task<void> OVReqUtils::ovInitDio() {
    // Requests sent while the device record is still being fetched need headers, and so do those
    // sent after a throw below.
    ensureDio();
    const std::optional<QString> firstBase = firstApi();
    if (!firstBase) throw std::runtime_error("the API list is empty");
    baseUrl_ = *firstBase;

    const QString version = packageVersion();
    const OVCommonUtils::DeviceRecord record = co_await OVCommonUtils::shared().ovGetDeviceRecord();
    const QVariantMap &device = record.info;
    const QString &deviceId = record.id;
    // Thrown before the new set is begun, so the headers in force stay.
    if (!headerInputs_) throw std::logic_error("the request header inputs are not installed");
    const QString deviceType = device.value(QStringLiteral("deviceType")).toString();

    OVDio next;
    // Read after the wait, so a setBaseUrl() that ran in the meantime is kept.
    next.baseUrl = baseUrl_;
    // Appends without looking for duplicates, so each name must be added once. The order of the
    // calls is the order in which the headers travel.
    auto add = [&next](const char *name, const QVariant &value) { next.headers.append({QLatin1String(name), value}); };
    add("firebase_pntoken", QString());
    add("User-Agent", QStringLiteral("Or Vane"));
    add("version", version);
    add("platform", deviceType);
    add("system-version", device.value(QStringLiteral("systemVersion")).toString());
    add("Accept-Language", headerInputs_->languageTag());
    // With no device id the header is left out instead of being sent empty; the launch time and
    // adagent below are treated alike.
    if (!deviceId.isEmpty()) add("deviceId", deviceId);
    add("orvane", QStringLiteral("1"));
    add("isDarkMode", headerInputs_->isDarkMode());
    add("virtual_machine", QString());
    add("quorvex", clientStamp(version, deviceType));
    const QString launchTime = prefs::launchTime.value();
    // The preference holds the launch time encrypted, so it is decrypted for the header.
    if (!launchTime.isEmpty()) add("peach", OVCommonUtils::ovDecryptStr(launchTime));
    const QString adagent = headerInputs_->adagent();
    if (!adagent.isEmpty()) add("adagent", adagent);
    add("content-type", kContentType);
    // Swapped in whole at the end: a throw on the way leaves the earlier set, and no request sees
    // a partial one.
    dio_ = std::move(next);
}

QCoro::Task<std::optional<QVariantMap>> OVReqUtils::get(QString path, QVariantMap ovParams,
                                                        std::optional<RequestOptions> ovOptions) {
    // GET parameters travel as the query; post() and put() fill the body instead and leave the
    // query empty.
    return send(QStringLiteral("GET"), std::move(path), std::move(ovParams), {}, std::move(ovOptions));
}

QCoro::Task<std::optional<QVariantMap>> OVReqUtils::post(QString path, QVariantMap ovParams,
                                                         std::optional<RequestOptions> ovOptions) {
    return send(QStringLiteral("POST"), std::move(path), {}, std::move(ovParams), std::move(ovOptions));
}

QCoro::Task<std::optional<QVariantMap>> OVReqUtils::put(QString path, QVariantMap body,
                                                        std::optional<RequestOptions> ovOptions) {
    return send(QStringLiteral("PUT"), std::move(path), {}, std::move(body), std::move(ovOptions));
}

QVariant OVReqUtils::channelArguments(const QString &method, const QString &path, const QVariantMap &query,
                                      const QVariantMap &body, const std::optional<RequestOptions> &options) const {
    const std::chrono::milliseconds timeout =
        options && options->receiveTimeout ? *options->receiveTimeout : kDefaultTimeout;
    // Ordered maps: the host reads them by name, but they travel in the order described.
    engine::EncodableMap headers;
    // Without a header set the request still goes out, with at most the Authorization header.
    if (dio_) {
        for (const auto &[name, value] : dio_->headers)
            if (!args::isNull(value)) headers.append({name, headerText(value)});
    }
    // Read for each request and not stored in the header set, so a renewed token is used from the
    // next request on.
    const QString token = sessionToken();
    if (!token.isEmpty()) headers.append({QStringLiteral("Authorization"), token});

    engine::EncodableMap arguments{
        {QStringLiteral("method"), method},
        {QStringLiteral("baseUrl"), baseUrl_},
        {QStringLiteral("path"), path},
        {QStringLiteral("headers"), QVariant::fromValue(headers)},
        {QStringLiteral("userId"), session_ ? session_->userId() : QString()},
        {QStringLiteral("timeout"), int(timeout.count())},  // the host takes milliseconds
    };
    // Empty maps are left out, so the host finds no "queryParams" or "bodyParams" key at all.
    if (!query.isEmpty()) arguments.append({QStringLiteral("queryParams"), query});
    if (!body.isEmpty()) arguments.append({QStringLiteral("bodyParams"), body});
    // Unlike the receive timeout, the total limit has no default and is sent only when the caller
    // set one.
    if (options && options->totalTimeout)
        arguments.append({QStringLiteral("totalTimeout"), int(options->totalTimeout->count())});
    return QVariant::fromValue(arguments);
}

QCoro::Task<std::optional<QVariantMap>> OVReqUtils::send(QString method, QString path, QVariantMap query,
                                                         QVariantMap body, std::optional<RequestOptions> options) {
    const QVariant arguments = channelArguments(method, path, query, body, options);
    // Remembered before the wait, to tell later whether a 401 belongs to the session that is still
    // current.
    const quint64 sentIn = sessionNumber();
    const std::optional<engine::MethodChannel> channel = OrVaneChannel::shared();
    engine::MethodResponse response;  // not implemented while no channel is installed
    // This object may be destroyed while the host works. The weak pointer is a local of the
    // coroutine and can be asked afterwards without touching a member.
    const std::weak_ptr<const bool> alive = lifetime_;
    if (channel) response = co_await channel->call(kApiRequest, arguments);
    // Must come before dismissLoading() and every other use of a member below.
    if (alive.expired()) throw RequestError::channel(path, engine::MethodResponse());
    if (!response.isSuccess()) {
        dismissLoading();
        throw RequestError::channel(path, response);
    }
    // A successful answer without a value is none for the caller, not an error.
    if (args::isNull(response.value)) co_return std::nullopt;

    const QVariant converted = ReplyMap::withTextKeys(response.value);
    if (!args::isMap(converted)) throw ReplyTypeError(path, QStringLiteral("not a map"));
    const QVariantMap reply = converted.toMap();

    const QVariant code = reply.value(QStringLiteral("code"));
    // The host reports an unreachable service as a successful call with this text in "code". It is
    // caught before the envelope is read, so it is not taken for a message of the service.
    if (args::isText(code) && code.toString() == QLatin1String("networkError")) {
        dismissLoading();
        throw RequestError::connection(path);
    }
    OVBaseResponse envelope;
    try {
        envelope = OVBaseResponse::fromJson(reply);
    } catch (const std::invalid_argument &error) {
        throw ReplyTypeError(path, QString::fromStdString(error.what()));
    }
    // Callers get the whole reply map, including members that the envelope does not hold.
    if (envelope.success()) co_return reply;
    if (envelope.code == QLatin1String("401")) {
        // A session ended while this request was under way (signed out, or signed in again) is
        // not the current one. A renewal of the token keeps the session: the renewed token
        // refused too ends it.
        if (sessionNumber() != sentIn) co_return reply;
        SignOutPath::Collaborators collaborators{session_, vpn_, signIn_, alert_, feedback_};
        co_await signOut_.run(std::move(collaborators));
        // After the sign-out the 401 reply is returned, not thrown, so callers must still look at
        // its code.
        co_return reply;
    }
    // On these two login paths a failure code is returned to the caller without a toast or an
    // exception. A path matches if it contains the constant anywhere.
    if (path.contains(kConfirmQRCodeLoginPath) || path.contains(kDeviceLoginPath)) co_return reply;
    // Always throws, so the coroutine does not run off its end without a value.
    raiseServiceMessage(envelope, path);
}

void OVReqUtils::raiseServiceMessage(const OVBaseResponse &response, const QString &path) {
    dismissLoading();
    // Code 913 shows no toast but throws like the others. Reading the message below relies on
    // allow() refusing a missing one.
    if (response.code != QLatin1String("913") && toasts_.allow(response.message) && feedback_)
        feedback_->showToast(*response.message);
    throw OVUnSuccessException(response.message, path);
}

void OVReqUtils::dismissLoading() {
    if (feedback_) feedback_->dismissLoading();
}

}  // namespace ov
