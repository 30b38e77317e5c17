#pragma once

#include <QList>
#include <QWidget>

#include "orvane/utils/event_bus.h"

class QLabel;
class QScrollArea;

namespace ov {

class TVSearchLogic;
class TvLetterKey;
class TvNodeTile;

// The TV Search tab: a header with the chosen letter, a pad of 28 letter keys, and the best
// nodes grouped by the initial of their country (the custom group first) in flowing tiles.
// Rebuilt in place at every refresh of the catalogue: tiles and titles are reused.
class TVSearchPage : public QWidget {
    Q_OBJECT
public:
    explicit TVSearchPage(QWidget *parent = nullptr);

    QScrollArea *content() const { return scroll_; }
    // Tiles currently shown (reused ones hidden beyond the groups are not counted).
    int shownTiles() const;
    int madeTiles() const { return int(tiles_.size()); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void layoutPad();
    void selectTile(const QString &group, int index);

    TVSearchLogic *logic_;
    QLabel *header_;
    QWidget *pad_;
    QList<TvLetterKey *> keys_;
    QWidget *contentRegion_;
    QScrollArea *scroll_;
    QWidget *groupsView_;
    QLabel *notFound_;
    QList<QLabel *> titles_;
    QList<TvNodeTile *> tiles_;
    EventSubscription languageSubscription_;
};

}  // namespace ov
