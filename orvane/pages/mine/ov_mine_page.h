#pragma once

#include <QWidget>

namespace ov {

class OVMinePageLogic;

// The Mine tab's root page ("/mine"): the user card, then the action cards. It binds to the one
// Mine controller, registering it when none is.
class OVMinePage : public QWidget {
    Q_OBJECT

public:
    explicit OVMinePage(QWidget *parent = nullptr);

    OVMinePageLogic &logic() const { return *logic_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    OVMinePageLogic *logic_;
};

}  // namespace ov
