#pragma once

#include <QWidget>

namespace ov {

class NoticesListPageLogic;
class OVThemeBuilder;

// The notifications page ("/noticesList", and the root of the Notifications tab): the title
// bar over the list of notices or the empty view. Each time it is shown it reloads the list.
class NoticesListPage : public QWidget {
    Q_OBJECT

public:
    explicit NoticesListPage(QWidget *parent = nullptr);

    NoticesListPageLogic &logic() const { return logic_; }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    NoticesListPageLogic &logic_;
    OVThemeBuilder *theme_;
};

}  // namespace ov
