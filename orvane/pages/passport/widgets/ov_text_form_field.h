#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace ov {

class OVDesignToken;

// The rounded text field of the sign-in sheet's pages and, in its boxed style, of the account
// pages. The owner keeps the text and the error mark: `onChanged` reports every change (the
// initial text included), `onFocusLost` runs when the field loses the focus and after the clear
// button, and the owner pushes its mark back with setError().
//
// Child object names: "textFormFieldInput" (the QLineEdit), "textFormFieldClear",
// "textFormFieldError".
class OVTextFormField : public QWidget {
    Q_OBJECT

public:
    enum class KeyboardType { text, visiblePassword };

    struct Params {
        QString initialText;
        KeyboardType keyboardType = KeyboardType::text;
        bool obscureText = false;
        bool isError = false;
        QString errorText;
        std::function<void(const QString &)> onChanged;
        std::function<void()> onFocusLost;
        QString hintText;
        // The theme's page background when absent.
        std::optional<QColor> fillColor;
        // When absent: red while in error, transparent in the boxed style, else the card colour.
        std::optional<QColor> borderColor;
        // Shown after the clear button; the field takes ownership.
        QWidget *suffix = nullptr;
        // Shown before the text with a divider; the field takes ownership.
        QWidget *prefixIcon = nullptr;
        bool isBoxedStyle = false;
        // At most kMaxLength characters, typed or pasted.
        bool isLimitLength = false;
        std::function<void()> onSubmitted;
        // Colours from this set whatever the theme (a page drawn in one look); the theme's
        // when null. The set must outlive the field.
        const OVDesignToken *fixedTokens = nullptr;
    };

    // Counted in UTF-16 units, as QLineEdit counts.
    static constexpr int kMaxLength = 16;

    explicit OVTextFormField(Params params, QWidget *parent = nullptr);
    ~OVTextFormField() override;

    QString text() const;
    // Replaces the text as typing would (onChanged runs).
    void setText(const QString &text);
    void setError(bool isError, const QString &errorText);
    bool isError() const { return params_.isError; }
    QString errorText() const { return params_.errorText; }
    void setObscureText(bool obscure);
    void setFillColor(std::optional<QColor> colour);
    bool obscureText() const { return params_.obscureText; }
    // True while the text input holds the focus.
    bool inputHasFocus() const { return hasFocus_; }
    // The colour the border is drawn in now.
    QColor effectiveBorderColor() const;

    QLineEdit *lineEdit() const { return input_; }
    QAbstractButton *clearButton() const { return clear_; }
    QLabel *errorLabel() const { return error_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Box;

    const OVDesignToken &tokens() const;
    void applyTheme();
    void refresh();

    Params params_;
    Box *box_;
    QLineEdit *input_;
    QAbstractButton *clear_;
    QLabel *error_;
    bool hasFocus_ = false;
};

}  // namespace ov
