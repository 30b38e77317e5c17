#pragma once

#include <QAbstractButton>
#include <QString>

namespace ov {

class OVDesignToken;

// The eye at the right of a password input: open while the text is hidden, closed while it
// shows. Object name "passwordEye"; it never takes the focus from the input.
class PasswordEyeButton : public QAbstractButton {
    Q_OBJECT

public:
    static inline const QString kEyeOpen = QStringLiteral("assets/svg/passport/eye_open.svg");
    static inline const QString kEyeClose = QStringLiteral("assets/svg/passport/eye_close.svg");

    // Tinted from `fixedTokens` when given (a page drawn in one look), else from the theme.
    explicit PasswordEyeButton(const OVDesignToken *fixedTokens = nullptr, QWidget *parent = nullptr);

    void setObscured(bool obscured);
    const QString &asset() const { return asset_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const OVDesignToken *fixedTokens_;
    QString asset_ = kEyeOpen;
};

}  // namespace ov
