#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <memory>

#include "device_info.h"
#include "signed_in_account.h"
#include "string_cipher.h"

namespace ov {

// Shared utilities: the string cipher, the device identity and small helpers.
class OVCommonUtils {
public:
    static OVCommonUtils &shared();

    // The string cipher under the key unwrapped from the build's key settings on every call.
    // Callers pass non-empty texts.
    static QString oveEncryptStr(const QString &text);
    // oveEncryptStr() appended to `out` as its ASCII bytes (a part of a stored record).
    static void oveAppendEncrypted(QByteArray &out, const QString &text);
    // Throws StringCipherError when `text` is not a cipher text of the key.
    static QString ovDecryptStr(const QString &text);
    // ovDecryptStr() of a cipher text held as its ASCII bytes (a part of a stored record).
    static QString ovDecryptBytes(QByteArrayView cipherText);
    // The deciphered text, or `text` unchanged when it cannot be deciphered (plain JSON passes).
    static QString ovSafeDecode(const QString &text);

    // This device's application-specific id; empty when the machine has no id.
    QCoro::Task<QString> ovGetDevId();
    // {"deviceInfo": model, "deviceType": "2", "systemVersion": "major.minor.patch"}
    QCoro::Task<QVariantMap> ovGetCurrentDeviceInfo();
    // Both of the above for callers that send them; a part that cannot be read stays empty.
    struct DeviceRecord {
        QVariantMap info;
        QString id;
    };
    QCoro::Task<DeviceRecord> ovGetDeviceRecord();
    // Replaces where device information comes from (tests).
    void setDeviceInfoSource(std::unique_ptr<DeviceInfoSource> source);

    // Learns the rule-set list from the service and fetches missing rule-set files, in the
    // background: the caller goes on at once. Every configuration build starts it.
    static void fetchRemoteRuleSet();

    // The address and port in an outbound tag ("1.2.3.4_anytls_443_hk" -> "1.2.3.4:443").
    static QString resolveNodeRealIP(const QString &tag);

    // True when the message catalogue's current locale name is exactly "ru", "fr", "es" or "de";
    // layouts then use smaller texts.
    static bool isLongLanguage();
    // True when the current locale name is "zh" or "zh_CN" (not traditional Chinese).
    static bool ovISCurrentLanguageZH();

    // This client is never a store build.
    static bool isReviewStorePackage() { return false; }
    // True when the signed-in account's record exists and its "bannerClosed" is false.
    static bool showInviteCommissionActivity(const SignedInAccount &account);

    // Opens the support page: the first web base, "faq?lang=<tag>&userId=<user>", where user is
    // "v_" + userName while an account record exists, else userName as given. Both values are
    // percent-encoded. Opens nothing without a web base; failures are silent. `isLogin` is not
    // read.
    static void ovSupportChat(bool isLogin, const QString &userName, const SignedInAccount &account,
                              const QStringList &webList, const QString &languageTag);
    // The support link, empty without a web base.
    static QString supportChatLink(const QString &userName, bool hasAccountRecord, const QStringList &webList,
                                   const QString &languageTag);

private:
    OVCommonUtils();
    // The string-cipher key's bytes; callers wipe them.
    static QByteArray ovDecryptStrPwd();

    std::unique_ptr<DeviceInfoSource> deviceInfo_;
};

}  // namespace ov
