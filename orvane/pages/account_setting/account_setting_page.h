#pragma once

#include <QWidget>

namespace ov {

class AccountSettingPageLogic;

// The My Account page ("/accountSetting"): the device count, the password row, switching
// account and, pinned at the bottom, signing out. It registers its controller when made and
// removes it when it goes.
class AccountSettingPage : public QWidget {
    Q_OBJECT

public:
    explicit AccountSettingPage(QWidget *parent = nullptr);
    ~AccountSettingPage() override;

    AccountSettingPageLogic &logic() const { return *logic_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AccountSettingPageLogic *logic_;
};

}  // namespace ov
