#pragma once

#include <QPointer>
#include <QWidget>

namespace ov {

class ElidedLabel;
class LoadingSpinner;
class OVSplashLogic;

// The first page: the application's mark and name, a spinner and the start-up status line.
// Building it registers OVSplashLogic, which runs the start-up once the page is on screen.
class OVSplashPage : public QWidget {
    Q_OBJECT

public:
    explicit OVSplashPage(QWidget *parent = nullptr);

    OVSplashLogic *logic() const { return logic_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyTheme();

    QPointer<OVSplashLogic> logic_;
    ElidedLabel *name_;
    LoadingSpinner *spinner_;
    ElidedLabel *status_;
};

}  // namespace ov
