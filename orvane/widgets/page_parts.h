#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractScrollArea;
class QLabel;
class QScrollArea;

namespace ov {

class AssetImage;

// The app bar of a content page: a back button on the left (shown only while the page can go
// back) and the title centred, on the page's background or on a gradient.
class PageTitleBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 56;

    // `blackBack`: the portal's always-black arrow; else the themed one.
    PageTitleBar(const QString &title, bool blackBack = false, QWidget *parent = nullptr);

    // Puts `action` at the trailing end (the bar takes it over); the title stays centred. Call
    // it again with the same action after its size changed.
    void setTrailing(QWidget *action);
    void setGradient(QColor from, QColor to);
    void setTitleColour(QColor colour);
    QLabel *titleLabel() const { return title_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QLabel *title_;
    QWidget *back_;
    QWidget *lead_;
    QWidget *trailing_;
    std::optional<QLinearGradient> gradient_;
};

// The centred "nothing here" view: a picture (faded in the dark theme) above a line of text.
class EmptyStateView : public QWidget {
    Q_OBJECT

public:
    EmptyStateView(const QString &assetPath, const QString &text, QWidget *parent = nullptr);
    QLabel *textLabel() const { return text_; }

private:
    QLabel *text_;
};

// A rounded panel in the current theme's card colour.
class RoundedCard : public QWidget {
public:
    explicit RoundedCard(int radius, QWidget *parent = nullptr) : QWidget(parent), radius_(radius) {}
    // In `colour` instead, fixed (content rebuilt on theme changes passes the colour then).
    RoundedCard(int radius, QColor colour, QWidget *parent = nullptr) : QWidget(parent), radius_(radius), colour_(colour) {}

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int radius_;
    std::optional<QColor> colour_;
};

// The small red dot of something unread or new.
class RedDot : public QWidget {
public:
    explicit RedDot(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A rounded card that reacts to taps on its whole surface (a tap: press and release inside).
class TapCard : public QWidget {
    Q_OBJECT

public:
    explicit TapCard(QColor colour, int radius, QWidget *parent = nullptr);
    void setColour(QColor colour);

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QColor colour_;
    int radius_;
    bool pressed_ = false;
};

// Sets the colour `label` draws its text in.
void setTextColour(QLabel *label, QColor colour);

// The card colour of content lists in the theme in force.
QColor contentCardColour();

// A vertical scroll area over `content` that shows the page's background through it, with a
// thin scroll bar in the theme's colours.
QScrollArea *contentScrollArea(QWidget *content, QWidget *parent);

// Scrolls `area`, just filled, to `offset` (the offset of the content it replaced): its content
// is laid out first so that it has its height.
void restoreScrollOffset(QScrollArea *area, int offset);

// Gives `area` the thin vertical scroll bar in the theme's colours (a see-through track, no
// arrow buttons), restyled whenever the theme changes.
void useThemedScrollBar(QAbstractScrollArea *area);

// The account forms' "Verify" button, kept out of the focus chain so a tap leaves the focused
// input to report its own check.
QWidget *verifyButton(const QString &objectName, std::function<void()> onTap, QWidget *parent);

}  // namespace ov
