#pragma once

#include <QPointer>
#include <QWidget>

namespace ov {

class WinMainTabbarViewLogic;

// One item of the main window's tab rail: its icon (the selected form for the selected tab),
// a highlight while hovered and a red dot at the icon's top right.
class WinTabItem : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSide = 56;
    static constexpr int kIconSide = 26;

    WinTabItem(int index, WinMainTabbarViewLogic *logic, QWidget *parent = nullptr);

    int index() const { return index_; }
    bool isHovered() const { return hovered_; }
    bool hasRedDot() const { return redDot_; }
    // The icon's asset path as the item shows it now.
    QString iconPath() const;
    // The icon's asset path for an item in that state.
    static QString iconPath(int index, bool selected, bool dark);
    // Draws the rail's icons, the item at `selectedIndex` selected, on workers for the rail's first paint.
    static void prepareIcons(int selectedIndex, qreal devicePixelRatio);

    // Reads the selection and the dots again and repaints.
    void rebuild();

    QSize sizeHint() const override { return {kSide, kSide}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int index_;
    QPointer<WinMainTabbarViewLogic> logic_;
    bool hovered_ = false;
    bool redDot_ = false;
};

// The title of the hovered rail item in a dark box with an arrow pointing at the rail. It lets
// the mouse through, so it never takes the hover from the rail.
class WinHoverLabel : public QWidget {
    Q_OBJECT

public:
    explicit WinHoverLabel(QWidget *parent = nullptr);
    void setTitle(const QString &title);
    const QString &title() const { return title_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString title_;
};

}  // namespace ov
