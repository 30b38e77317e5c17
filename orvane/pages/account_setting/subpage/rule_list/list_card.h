#pragma once

#include <QWidget>

class QAbstractScrollArea;

namespace ov {

// The panel under the settings lists, in the content-card colour of the theme in force (the
// dark theme's page and card colours are the same, so a plain card would vanish there).
class ListCard : public QWidget {
public:
    explicit ListCard(int radius, QWidget *parent = nullptr) : QWidget(parent), radius_(radius) {}

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int radius_;
};

// The thin themed scroll bar of the content pages on a list.
void useThinScrollBar(QAbstractScrollArea *area);

}  // namespace ov
