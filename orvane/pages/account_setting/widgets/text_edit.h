#pragma once

#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;

namespace ov {

// The text of an input, owned by the caller, which reads it when it needs it (the dialog's
// confirm button); the input and the caller both change it.
class TextEditingController : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    const QString &text() const { return text_; }
    void setText(const QString &text) {
        if (text == text_) return;
        text_ = text;
        emit changed(text_);
    }
    void clear() { setText(QString()); }

signals:
    void changed(const QString &text);

private:
    QString text_;
};

// The one-line input of the input dialogs: no border, an optional length limit without a
// counter, and at the right a clear icon while there is text or "Paste" while it is empty. It
// takes the keyboard focus when first shown. A hint too long for the input at the text's size
// is shown smaller (down to 12) rather than cut.
class TextEdit : public QWidget {
    Q_OBJECT

public:
    TextEdit(TextEditingController *controller, std::function<void()> onPaste, const QString &hint,
             std::optional<int> maxLength = std::nullopt, QWidget *parent = nullptr);

    QLineEdit *field() const { return field_; }
    QAbstractButton *clearButton() const { return clear_; }
    QAbstractButton *pasteButton() const { return paste_; }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void fitHint();

    QPointer<TextEditingController> controller_;
    QLineEdit *field_;
    QAbstractButton *clear_;
    QAbstractButton *paste_;
    bool focused_ = false;
};

}  // namespace ov
