#include "window_manager.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

namespace ov::engine {

WindowManager::WindowManager(QWidget *window, QObject *parent) : QObject(parent), window_(window) {
    if (window_) window_->installEventFilter(this);
}

void WindowManager::setSize(const QSize &size) {
    if (window_) window_->resize(size);
}

void WindowManager::setMinimumSize(const QSize &size) {
    if (window_) window_->setMinimumSize(size);
}

void WindowManager::setMaximumSize(const QSize &size) {
    if (window_) window_->setMaximumSize(size);
}

void WindowManager::setResizable(bool resizable) {
    if (!window_) return;
    if (resizable) {
        window_->setMinimumSize(0, 0);
        window_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        window_->setFixedSize(window_->size());
    }
}

void WindowManager::center() {
    if (!window_) return;
    QScreen *screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = window_->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window_->move(frame.topLeft());
}

void WindowManager::show() {
    if (!window_) return;
    const bool wasHidden = !window_->isVisible();
    window_->show();
    // Showing a window asks each of its widgets to repaint later, and those requests would only
    // come after the window's first frame had painted them: the whole window drawn and sent to
    // the display twice. Taken now, they are part of that first frame.
    if (wasHidden) QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    if (window_->isMinimized()) window_->showNormal();
}

void WindowManager::hide() {
    if (window_) window_->hide();
}

void WindowManager::focus() {
    if (!window_) return;
    window_->raise();
    window_->activateWindow();
}

void WindowManager::minimize() {
    if (window_) window_->showMinimized();
}

bool WindowManager::isVisible() const { return window_ && window_->isVisible() && !window_->isMinimized(); }

bool WindowManager::eventFilter(QObject *watched, QEvent *event) {
    if (watched == window_) {
        if (event->type() == QEvent::Close && preventClose_) {
            event->ignore();
            emit closeRequested();
            return true;
        }
        if (event->type() == QEvent::WindowActivate) emit focused();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace ov::engine

#include "moc_window_manager.cpp"
