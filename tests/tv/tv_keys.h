#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace ov::test {

// Sends one key event the way the window delivers it: to the focused widget, else to the active
// window. True when someone took it (a widget that ignores a key leaves it unaccepted).
inline bool tvSend(QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                   bool autoRepeat = false) {
    QWidget *target = QApplication::focusWidget();
    if (!target) target = QApplication::activeWindow();
    if (!target) return false;
    QKeyEvent event(type, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(target, &event);
    QApplication::processEvents();
    return event.isAccepted();
}

inline bool tvPress(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false) {
    return tvSend(QEvent::KeyPress, key, modifiers, autoRepeat);
}
inline bool tvRelease(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    return tvSend(QEvent::KeyRelease, key, modifiers);
}
// A press and its release; true when the press was taken.
inline bool tvKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const bool taken = tvPress(key, modifiers);
    tvRelease(key, modifiers);
    return taken;
}

}  // namespace ov::test
