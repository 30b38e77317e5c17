#pragma once

#include <QWidget>

namespace ov {

class CommunityPageLogic;

// The community page ("/community"): the banner and one row per channel, or the empty view.
// It registers its controller when made and removes it when it goes; the list loads once the
// page is up.
class CommunityPage : public QWidget {
    Q_OBJECT

public:
    explicit CommunityPage(QWidget *parent = nullptr);
    ~CommunityPage() override;

    CommunityPageLogic &logic() const { return *logic_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CommunityPageLogic *logic_;
};

}  // namespace ov
