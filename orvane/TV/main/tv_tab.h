#pragma once

#include <QWidget>

namespace ov {

class TVMainLogic;
class TvFocusItem;

// One tab of the TV tab bar: selected as soon as it gains the focus; no select action.
class TvTab : public QWidget {
    Q_OBJECT
public:
    TvTab(int index, TVMainLogic *logic, QWidget *parent = nullptr);

    int index() const { return index_; }
    void setTitle(const QString &title);
    const QString &title() const { return title_; }
    // Drawn on the light box: focused or selected.
    bool isHighlighted() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int index_;
    TVMainLogic *logic_;
    TvFocusItem *item_;
    QString title_;
};

}  // namespace ov
