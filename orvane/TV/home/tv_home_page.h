#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "orvane/utils/event_bus.h"

class QLabel;
class QMovie;
class QPropertyAnimation;
class QScrollArea;

namespace ov {

class HomePageLogic;
class TVHomeConnectButton;
class TVHomeLogic;
class TvFocusAnimation;
class TvNodeTile;

// The TV Home tab: the connection state, the connect toggle, the Servers row with the best node
// of each country (its tiles made as they come into view) and, while connected, the current-node card. Connecting and disconnecting go
// through the desktop's home controller; a country switches through the catalogue or opens the
// node picker. Made once by the shell.
class TVHomePage : public QWidget {
    Q_OBJECT
public:
    explicit TVHomePage(QWidget *parent = nullptr);

    // Connects on true, disconnects on false; neither is awaited.
    void handleSwitch(bool on);

    TVHomeConnectButton *toggle() const { return toggle_; }
    QWidget *currentNodeCard() const { return card_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refreshState();
    // Which tile carries the connected mark: the current node's country while connected.
    struct RowMarks {
        bool connected;
        QString country;
    };
    void refreshRow();
    RowMarks rowMarks() const;
    void showTile(int index, const RowMarks &marks);
    void makeTilesInView();
    void refreshCard();
    void retext();
    void layoutPage();
    void selectNode(int index);
    void playCardSlide();

    HomePageLogic *home_ = nullptr;
    TVHomeLogic *logic_;
    QWidget *content_;
    QLabel *stateText_;
    QWidget *stateDot_;
    QWidget *connectItem_;
    TvFocusAnimation *connectFocus_;
    TVHomeConnectButton *toggle_;
    QLabel *serversTitle_;
    QScrollArea *row_;
    QWidget *rowContent_;
    QList<TvNodeTile *> tiles_;
    QWidget *loading_;
    QMovie *loadingMovie_;
    QLabel *loadingText_;
    QWidget *card_;
    QLabel *cardName_;
    QLabel *cardCity_;
    bool cardPlayed_ = false;
    QPointer<QPropertyAnimation> cardAnimation_;
    EventSubscription languageSubscription_;
};

}  // namespace ov
