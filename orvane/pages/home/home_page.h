#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

class QLabel;

namespace ov {

class DraggableWidget;
class HomeConnectButton;
class HomePageLogic;
class HomeServerCard;
class MarqueeText;

// The Home tab's page: the connection state in large letters over the connect toggle, the card
// of the current server, the urgent notice bar, the invite banner and, for Chinese, a floating
// entry to the navigation portal. It holds no state of its own: refresh() reads the home
// controller and the current node and is the only place anything shown is worked out.
class HomePage : public QWidget {
    Q_OBJECT
public:
    explicit HomePage(QWidget *parent = nullptr);

    HomePageLogic &logic() const { return *logic_; }
    // Reads the state again and updates every part.
    void refresh();
    // The background asset in force.
    const QString &backgroundAsset() const { return backgroundAsset_; }
    // The background asset for the connection state, in the theme in force.
    static QString backgroundAsset(bool connected);
    // Has the background a page of `size` will show first drawn on a worker, from the stored
    // connection state: the start does this while the splash page waits for the network.
    static void prepareBackground(const QSize &size, qreal devicePixelRatio);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *build();
    void placeOverlays();

    HomePageLogic *logic_;
    QPointer<QWidget> content_;
    QPointer<QLabel> connectText_;
    QPointer<HomeConnectButton> button_;
    QPointer<HomeServerCard> card_;
    QPointer<QWidget> urgentBar_;
    QPointer<MarqueeText> marquee_;
    QPointer<QWidget> invite_;
    QPointer<QWidget> body_;
    QString backgroundAsset_;
    QImage background_;  // backgroundAsset_ at the page's size, drawn once per change
};

}  // namespace ov
