#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include "engine_export.h"

namespace ov::engine {

// The window-management component the App drives: size, title bar, show, hide, focus and the
// close button. The host's window stays hidden until the App shows it.
class OV_ENGINE_EXPORT WindowManager : public QObject {
    Q_OBJECT
public:
    explicit WindowManager(QWidget *window, QObject *parent = nullptr);

    QWidget *window() const { return window_; }

    void setSize(const QSize &size);
    void setMinimumSize(const QSize &size);
    void setMaximumSize(const QSize &size);
    void setResizable(bool resizable);
    // Centres the window on the screen it is on (the primary one before it is shown).
    void center();
    // The desktop's native frame stays; the hidden-title-bar request is only remembered.
    void setTitleBarHidden(bool hidden) { titleBarHidden_ = hidden; }
    bool titleBarHidden() const { return titleBarHidden_; }

    void show();
    void hide();
    void minimize();
    void focus();
    bool isVisible() const;

    // While on, the close button does not close: closeRequested() is emitted instead.
    void setPreventClose(bool prevent) { preventClose_ = prevent; }
    bool preventClose() const { return preventClose_; }

signals:
    void closeRequested();
    void focused();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> window_;
    bool titleBarHidden_ = false;
    bool preventClose_ = false;
};

}  // namespace ov::engine
