#pragma once

#include <QWidget>

namespace ov {

class ChangePasswordPageLogic;

// The change-password page ("/changePassword"): the current password, the new one twice, the
// log-out-all-devices choice and Verify. It registers its controller when made and removes it
// when it goes.
class ChangePasswordPage : public QWidget {
    Q_OBJECT

public:
    explicit ChangePasswordPage(QWidget *parent = nullptr);
    ~ChangePasswordPage() override;

    ChangePasswordPageLogic &logic() const { return *logic_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    // A tap outside the inputs takes the focus from them, which runs their checks.
    void mousePressEvent(QMouseEvent *event) override;

private:
    ChangePasswordPageLogic *logic_;
};

}  // namespace ov
