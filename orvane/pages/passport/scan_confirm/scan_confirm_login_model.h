#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

namespace ov {

// A request to approve the sign-in of another device, as a universal link carries it.
struct ScanConfirmLoginModel {
    std::optional<QString> deviceInfo;
    std::optional<QString> deviceType;
    std::optional<QString> loginRequestId;
    std::optional<QString> systemVersion;
    std::optional<QString> action;

    static inline const QString kScheme = QStringLiteral("corvantis");
    static inline const QString kQrcodeLogin = QStringLiteral("qrcodeLogin");
    static constexpr qsizetype kMaxLinkLength = 4096;

    // Throws std::invalid_argument when a present value is not a text.
    static ScanConfirmLoginModel fromJson(const QVariantMap &json);
    QVariantMap toJson() const;

    // A link this application answers: our scheme, at most kMaxLinkLength characters.
    static bool isOurLink(const QString &link);
    // The query parameters of `link` read as a request. Throws std::invalid_argument when a
    // parameter appears twice (it would have no single text).
    static ScanConfirmLoginModel fromLink(const QUrl &link);
    // All four details present, action "qrcodeLogin", and a request id of 1 to 128 letters,
    // digits, "_" or "-" (the id goes back to the service).
    bool isShowable() const;
};

}  // namespace ov
