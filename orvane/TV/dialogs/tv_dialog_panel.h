#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace ov {

class OverlayEntry;

// The frame of the TV dialogs: a black box with a faint light border and a warm band across
// its top, the title and the text in white. It is a focus root of its own without a back
// handler; it remembers what had the focus when it was made and gives it back when it closes.
class TvDialogPanel : public QWidget {
    Q_OBJECT
public:
    TvDialogPanel(const QString &title, const QString &content, int width, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return title_; }
    QLabel *contentLabel() const { return content_; }
    // Shows the panel centred over the window as a modal dialog under `tag`.
    OverlayEntry *showAs(const QString &tag);

protected:
    QVBoxLayout *column() const { return column_; }
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QLabel *title_;
    QLabel *content_;
    QVBoxLayout *column_;
    QPointer<QWidget> previousFocus_;
};

}  // namespace ov
