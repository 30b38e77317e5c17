#pragma once

#include <QWidget>

namespace ov {

class AppBackButton;
class OVThemeSvg;

// Stands in for a page whose screen is not part of the library yet: the page background, a back
// arrow while its navigator can go back, and the application's mark, faded, in the middle.
class PlaceholderPage : public QWidget {
    Q_OBJECT

public:
    explicit PlaceholderPage(const QString &routeName, QWidget *parent = nullptr);

    const QString &routeName() const { return routeName_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QString routeName_;
    AppBackButton *back_;
    OVThemeSvg *mark_;
};

}  // namespace ov
