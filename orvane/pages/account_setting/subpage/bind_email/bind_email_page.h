#pragma once

#include <QWidget>

namespace ov {

class BindEmailPageLogic;

// The bind e-mail page ("/bindEmail"): the address to bind and Verify, which has the service
// mail the binding link. It registers its controller when made and removes it when it goes.
class BindEmailPage : public QWidget {
    Q_OBJECT

public:
    explicit BindEmailPage(QWidget *parent = nullptr);
    ~BindEmailPage() override;

    BindEmailPageLogic &logic() const { return *logic_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    // A tap outside the input takes the focus from it, which runs its check.
    void mousePressEvent(QMouseEvent *event) override;

private:
    BindEmailPageLogic *logic_;
};

}  // namespace ov
