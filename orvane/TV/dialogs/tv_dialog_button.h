#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

namespace ov {

class TvFocusAnimation;
class TvFocusItem;

// A button of the TV dialogs: a face drawn from a left-to-right gradient. The two-button dialog's
// face is inset while unfocused and grows to the whole box when focused; the notice's pill gets
// a white ring instead.
class TvDialogButton : public QWidget {
    Q_OBJECT
public:
    enum class Look { Inset, Pill };

    TvDialogButton(const QString &text, QColor from, QColor to, QColor textColour, Look look, QWidget *parent = nullptr);

    TvFocusItem *focusItem() const { return item_; }
    const QString &text() const { return text_; }
    void setOnPressed(std::function<void()> pressed);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString text_;
    QColor from_;
    QColor to_;
    QColor textColour_;
    Look look_;
    TvFocusItem *item_;
    TvFocusAnimation *focus_;
};

}  // namespace ov
