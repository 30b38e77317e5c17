#pragma once

#include <QWidget>

namespace ov {

class SetPasswordAndEmailPageLogic;

// The set password and e-mail page ("/setPwdAndEmail"): the new password twice, an optional
// address to bind and Verify. Drawn in the light colours whatever the theme. It registers its
// controller when made and removes it when it goes.
class SetPasswordAndEmailPage : public QWidget {
    Q_OBJECT

public:
    explicit SetPasswordAndEmailPage(QWidget *parent = nullptr);
    ~SetPasswordAndEmailPage() override;

    SetPasswordAndEmailPageLogic &logic() const { return *logic_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    // A tap outside the inputs takes the focus from them, which runs their checks.
    void mousePressEvent(QMouseEvent *event) override;

private:
    SetPasswordAndEmailPageLogic *logic_;
};

}  // namespace ov
