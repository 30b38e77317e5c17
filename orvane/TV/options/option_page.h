#pragma once

#include <QList>
#include <QWidget>

class QStackedWidget;

namespace ov {

class OptionController;
class TvOptionMenuButton;

// The TV Options tab: a menu of five entries on the left and, on the right, the panel of the
// entry the focus is on (account, settings, get help, privacy policy, terms of services).
class OptionPage : public QWidget {
    Q_OBJECT
public:
    explicit OptionPage(QWidget *parent = nullptr);

    QStackedWidget *panels() const { return panels_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();

    OptionController *logic_;
    QWidget *menu_;
    QList<TvOptionMenuButton *> entries_;
    QWidget *panelHost_;
    QStackedWidget *panels_;
};

// One entry of the options menu; the panel follows it as soon as it has the focus.
class TvOptionMenuButton : public QWidget {
    Q_OBJECT
public:
    TvOptionMenuButton(int index, OptionController *logic, QWidget *parent = nullptr);
    ~TvOptionMenuButton() override;
    void setTitle(const QString &title);
    const QString &title() const { return title_; }
    // How the title is drawn: the font, the box it stays in and the drawing flags.
    QFont titleFont() const;
    QRectF titleRect() const;
    int titleFlags() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int index_;
    OptionController *logic_;
    QString title_;
    class TvFocusAnimation *focus_;
};

}  // namespace ov
