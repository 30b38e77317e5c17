/*
 * Wraps the string cipher, the device identity and some small locale, tag and link helpers behind
 * one class with a shared instance. Each cipher call unwraps the key from the build settings,
 * holds it in a scoped object and wipes it on the way out, so no key is kept between calls. The
 * device calls are coroutines that read one replaceable source held by the instance. The support
 * chat builds its link as text, checks it as a URL and only then hands it to the opener.
 */
#include "ov_common_utils.h"

#include <QUrl>

#include "orvane/generated/composite_message_lookup.h"
#include "url_opener.h"

namespace ov {

namespace {
// Build settings (see orvane/utils/build.cmake); never logged.
constexpr char kWrappingKey[] = OV_CIPHER_WRAPPING_KEY;
constexpr char kWrappedKey[] = OV_CIPHER_WRAPPED_KEY;

// Holds the string-cipher key for one operation and wipes it afterwards, also when the
// operation throws.
class CipherKey {
public:
    explicit CipherKey(QByteArray bytes) : bytes_(std::move(bytes)) {}
    ~CipherKey() { StringCipher::wipe(bytes_); }
    // Not copyable: a second holder could keep the key bytes after the first one has wiped its
    // own.
    CipherKey(const CipherKey &) = delete;
    CipherKey &operator=(const CipherKey &) = delete;
    // The reference is good only while this holder lives, so callers keep the holder in a local
    // for the whole cipher call.
    const QByteArray &bytes() const { return bytes_; }

private:
    QByteArray bytes_;
};
}  // namespace

OVCommonUtils::OVCommonUtils() : deviceInfo_(std::make_unique<LinuxDeviceInfo>()) {}

OVCommonUtils &OVCommonUtils::shared() {
    static OVCommonUtils instance;
    return instance;
}

QByteArray OVCommonUtils::ovDecryptStrPwd() {
    // sizeof counts the literal's closing NUL, which is no part of the key, hence the minus one.
    QByteArray wrappingKey(kWrappingKey, qsizetype(sizeof kWrappingKey - 1));
    try {
        QByteArray key = StringCipher::unwrapKey(wrappingKey, QString::fromLatin1(kWrappedKey));
        StringCipher::wipe(wrappingKey);
        return key;
    } catch (...) {
        // The wrapping key is wiped on the failing path too, before the error goes on to the
        // caller.
        StringCipher::wipe(wrappingKey);
        throw;
    }
}

QString OVCommonUtils::oveEncryptStr(const QString &text) {
    const CipherKey key(ovDecryptStrPwd());
    return StringCipher::encrypt(text, key.bytes());
}

void OVCommonUtils::oveAppendEncrypted(QByteArray &out, const QString &text) {
    // The key is unwrapped before `out` is touched, so a failure there leaves the record as it
    // was.
    const CipherKey key(ovDecryptStrPwd());
    StringCipher::appendEncrypted(out, text, key.bytes());
}

QString OVCommonUtils::ovDecryptStr(const QString &text) {
    const CipherKey key(ovDecryptStrPwd());
    return StringCipher::decrypt(text, key.bytes());
}

QString OVCommonUtils::ovDecryptBytes(QByteArrayView cipherText) {
    const CipherKey key(ovDecryptStrPwd());
    return StringCipher::decrypt(cipherText, key.bytes());
}

QString OVCommonUtils::ovSafeDecode(const QString &text) {
    try {
        // Only a StringCipherError falls back to the input; other exceptions still reach the
        // caller.
        return ovDecryptStr(text);
    } catch (const StringCipherError &) {
        return text;
    }
}

QCoro::Task<QString> OVCommonUtils::ovGetDevId() { co_return DeviceIdentity::appSpecificId(deviceInfo_->machineId()); }

QCoro::Task<OVCommonUtils::DeviceRecord> OVCommonUtils::ovGetDeviceRecord() {
    DeviceRecord record;
    // Each part has its own try block, so a failure in one does not cost the caller the other.
    try {
        record.info = co_await ovGetCurrentDeviceInfo();
    } catch (...) {
        record.info.clear();
    }
    try {
        record.id = co_await ovGetDevId();
    } catch (...) {
        record.id.clear();
    }
    co_return record;
}

QCoro::Task<QVariantMap> OVCommonUtils::ovGetCurrentDeviceInfo() {
    co_return QVariantMap{
        {QStringLiteral("deviceInfo"), deviceInfo_->modelName()},
        {QStringLiteral("deviceType"), QStringLiteral("2")},
        {QStringLiteral("systemVersion"), DeviceIdentity::threeNumberVersion(deviceInfo_->systemVersion())},
    };
}

// The device calls use the source without a null check, so `source` must not be null.
void OVCommonUtils::setDeviceInfoSource(std::unique_ptr<DeviceInfoSource> source) { deviceInfo_ = std::move(source); }

QString OVCommonUtils::resolveNodeRealIP(const QString &tag) {
    QString text = tag;
    // These two markers turn into the colon directly: "h_ss_443" becomes "h:443" and, with no
    // other marker in it, is returned as it stands.
    text.replace(QLatin1String("_trojan_"), QLatin1String(":"));
    text.replace(QLatin1String("_ss_"), QLatin1String(":"));
    QString separator;
    for (const QString &candidate : {QStringLiteral("_anytls_"), QStringLiteral("_xhttp_")}) {
        if (text.contains(candidate)) {
            separator = candidate;
            break;
        }
    }
    if (separator.isEmpty()) return text;
    // "h_xhttp_443_hk" splits into "h" and "443_hk"; cutting at the underscore leaves "443", and
    // the result is "h:443".
    const QStringList parts = text.split(separator);
    if (parts.size() < 2) return text;
    QString port = parts.at(1);
    const qsizetype underscore = port.indexOf(QLatin1Char('_'));
    if (underscore > 0) port.truncate(underscore);
    return parts.at(0) + QLatin1Char(':') + port;
}

bool OVCommonUtils::isLongLanguage() {
    const QString &name = l10n::CompositeMessageLookup::shared().currentLocaleName();
    return name == QLatin1String("ru") || name == QLatin1String("fr") || name == QLatin1String("es")
           || name == QLatin1String("de");
}

bool OVCommonUtils::ovISCurrentLanguageZH() {
    const QString &name = l10n::CompositeMessageLookup::shared().currentLocaleName();
    return name == QLatin1String("zh") || name == QLatin1String("zh_CN");
}

bool OVCommonUtils::showInviteCommissionActivity(const SignedInAccount &account) {
    return account.hasAccountRecord() && account.bannerClosed() == false && !isReviewStorePackage();
}

QString OVCommonUtils::supportChatLink(const QString &userName, bool hasAccountRecord, const QStringList &webList,
                                       const QString &languageTag) {
    if (webList.isEmpty()) return {};
    const QString user = hasAccountRecord ? QStringLiteral("v_") + userName : userName;
    // "faq" is joined on directly, so the web base has to end with a slash. Encoding keeps a "&"
    // in a name from starting a new parameter: user "a&b" with a record is sent as "v_a%26b".
    return webList.first() + QStringLiteral("faq?lang=") + QString::fromLatin1(QUrl::toPercentEncoding(languageTag))
           + QStringLiteral("&userId=") + QString::fromLatin1(QUrl::toPercentEncoding(user));
}

void OVCommonUtils::ovSupportChat(bool /*isLogin*/, const QString &userName, const SignedInAccount &account,
                                  const QStringList &webList, const QString &languageTag) {
    const QString link = supportChatLink(userName, account.hasAccountRecord(), webList, languageTag);
    if (link.isEmpty()) return;
    // The web base goes into the link unencoded, so strict parsing is what rejects a malformed
    // one.
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid()) return;
    UrlOpener::openOrCopy(url);
}

}  // namespace ov
