/*
 * Reads the model name, OS version and machine id from a DMI file and QSysInfo, and offers two
 * helpers that reshape such values. The helpers take their input as arguments and read nothing
 * from the machine, so the same input gives the same id or version text each time.
 */
#include "device_info.h"

#include <QFile>
#include <QSysInfo>
#include <QUuid>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace ov {

namespace {
// This application's id for the derivation; fixed forever, or every device id changes.
constexpr QUuid kApplicationId(0x39150cf6, 0x694c, 0x4a18, 0xb5, 0xd5, 0x87, 0x07, 0x34, 0x4a, 0x45, 0xac);
}  // namespace

LinuxDeviceInfo::LinuxDeviceInfo(QString dmiProductNamePath) : dmiProductNamePath_(std::move(dmiProductNamePath)) {}

QString LinuxDeviceInfo::modelName() const {
    // A file that cannot be opened, or holds only white space in its first 256 bytes, leads to the
    // OS name below.
    QFile file(dmiProductNamePath_);
    if (file.open(QIODevice::ReadOnly)) {
        const QString name = QString::fromUtf8(file.read(256)).trimmed();
        if (!name.isEmpty()) return name;
    }
    return QSysInfo::prettyProductName();
}

QString LinuxDeviceInfo::systemVersion() const { return QSysInfo::productVersion(); }

QByteArray LinuxDeviceInfo::machineId() const { return QSysInfo::machineUniqueId(); }

namespace DeviceIdentity {

QString appSpecificId(const QByteArray &machineId) {
    if (machineId.isEmpty()) return {};
    // The systemd machine id is 32 hex digits; its 16 bytes are the key. Anything else is used
    // as it is.
    QByteArray key = machineId;
    if (machineId.size() == 32) {
        const QByteArray bytes = QByteArray::fromHex(machineId);
        // fromHex skips characters that are not hex digits, so the length and the round trip prove
        // that all 32 were digits. Upper-case digits pass because toHex writes lower case.
        if (bytes.size() == 16 && bytes.toHex() == machineId.toLower()) key = bytes;
    }
    const QByteArray message = kApplicationId.toRfc4122();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    const bool ok = HMAC(EVP_sha256(), key.constData(), int(key.size()),
                         reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()), digest,
                         &digestLength) != nullptr;
    // data() detaches a shared buffer first, so wiping the key leaves the caller's machineId
    // intact.
    OPENSSL_cleanse(key.data(), size_t(key.size()));
    if (!ok) return {};
    // SHA-256 gives 32 bytes; the id keeps the first 16.
    QByteArray id(reinterpret_cast<const char *>(digest), 16);
    OPENSSL_cleanse(digest, sizeof digest);
    id[6] = char((id[6] & 0x0f) | 0x40);  // version 4
    id[8] = char((id[8] & 0x3f) | 0x80);  // RFC 4122 variant
    return QUuid::fromRfc4122(id).toString(QUuid::WithoutBraces).toUpper();
}

QString threeNumberVersion(const QString &version) {
    QStringList numbers;
    QString current;
    bool any = false;
    for (const QChar c : version) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            current.append(c);
            any = true;
        } else if (c == QLatin1Char('.') && any) {
            numbers.append(current);
            current.clear();
            if (numbers.size() == 3) break;
        } else {
            break;
        }
    }
    if (!any) return QStringLiteral("0.0.0");
    // The last number has no dot after it, so it is still in current: "22.04" has stored "22" and
    // adds "04" here. Padding and zero stripping then give 22.4.0.
    if (numbers.size() < 3) numbers.append(current);
    while (numbers.size() < 3) numbers.append(QString());
    for (QString &number : numbers) {
        while (number.size() > 1 && number.startsWith(QLatin1Char('0'))) number.remove(0, 1);
        if (number.isEmpty()) number = QStringLiteral("0");
    }
    return numbers.mid(0, 3).join(QLatin1Char('.'));
}

}  // namespace DeviceIdentity

}  // namespace ov
