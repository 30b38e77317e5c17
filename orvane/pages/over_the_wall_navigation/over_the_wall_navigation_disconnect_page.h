#pragma once

#include <QVariant>
#include <QWidget>

namespace ov {

// The portal's fixed page of pictures ("/overTheWallNavigationDisconnect"). A tap on the third
// picture closes it with the result [true]; its back button closes it without one.
class OverTheWallNavigationDisconnectPage : public QWidget {
    Q_OBJECT

public:
    explicit OverTheWallNavigationDisconnectPage(QWidget *parent = nullptr);

signals:
    // The page closes with `result`; emitted just before it asks its navigator to go back.
    void finished(const QVariant &result);

protected:
    void paintEvent(QPaintEvent *event) override;
};

}  // namespace ov
