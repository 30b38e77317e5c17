#pragma once

#include <QWidget>

namespace ov {

class OVShareLogic;

// The referral page ("/share"): the invitation code and link, entering a friend's code and the
// referral figures. It registers its controller when made and removes it when it goes; the
// figures load when the controller is ready and each time the page is shown.
class OVSharePage : public QWidget {
    Q_OBJECT

public:
    explicit OVSharePage(QWidget *parent = nullptr);
    ~OVSharePage() override;

    OVShareLogic &logic() const { return *logic_; }
    // The input dialog for a friend's code, over the page's text.
    void showInputDialog();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    OVShareLogic *logic_;
};

}  // namespace ov
