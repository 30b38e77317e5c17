#pragma once

#include <QImage>
#include <QList>
#include <QWidget>

class QLabel;
class QScrollArea;

namespace ov {

class TvSelNodeLogic;
class TvSelNodeRow;

// The node picker over the TV shell: the shell blurred and slightly darkened behind a black
// panel with the country's name and one row per sub-node (its flag and city). Select switches
// to that sub-node and closes the picker; the back key only closes it.
class TvSelNodePage : public QWidget {
    Q_OBJECT
public:
    explicit TvSelNodePage(QWidget *parent = nullptr);

    // Closes the picker: it stops taking keys at once, then leaves its navigator.
    void close();
    QScrollArea *list() const { return scroll_; }

    // `source` blurred with a Gaussian-like kernel of about `sigma` pixels.
    static QImage blurred(const QImage &source, double sigma);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void layoutPanel();

    TvSelNodeLogic *logic_;
    QImage backdrop_;
    QWidget *panel_;
    QLabel *title_;
    QScrollArea *scroll_;
    QWidget *rowsView_;
    QList<TvSelNodeRow *> rows_;
    bool closing_ = false;
};

}  // namespace ov
