#pragma once

#include <QWidget>

namespace ov {

class OVUpgradeLogic;

// The About page ("/upgrade"): the logo, the application's name and version, the manual update
// check and the legal pages, in fixed light colours.
class OVUpgradePage : public QWidget {
    Q_OBJECT
public:
    explicit OVUpgradePage(QWidget *parent = nullptr);

    OVUpgradeLogic &logic() const { return *logic_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    OVUpgradeLogic *logic_;
};

}  // namespace ov
