#pragma once

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QObject>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace ov::test {

// Every toast as it comes on screen, in order. A toast stays up for a few milliseconds in the
// tests, less than a slow build may spend between two looks at the window, so looking at the
// screen can miss one; and the same message twice in a row must count as two.
class ToastLog : public QObject {
public:
    ToastLog() { qApp->installEventFilter(this); }

    // Runs with each toast as it comes on screen, for a test that looks at more than its text.
    std::function<void(QWidget *toast)> onShown;

    // The texts of the toasts shown so far, oldest first.
    const QStringList &shown() const { return shown_; }

    // True when a toast containing `text` came up after the one an earlier take() matched;
    // that toast and all before it are then used up.
    bool take(const QString &text) {
        for (qsizetype i = next_; i < shown_.size(); ++i) {
            if (!shown_.at(i).contains(text)) continue;
            next_ = i + 1;
            return true;
        }
        return false;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("overlayToast")) {
            QStringList texts;
            for (const QLabel *label : watched->findChildren<QLabel *>()) texts << label->text();
            shown_ << texts.join(QLatin1Char(' '));
            if (onShown) onShown(static_cast<QWidget *>(watched));
        }
        return false;
    }

private:
    QStringList shown_;
    qsizetype next_ = 0;
};

}  // namespace ov::test
