#pragma once

#include <QColor>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace ov {

class ImageButton;
class NetworkImage;
class OverlayEntry;

// A notice that is an image: the image from the network (a spinner while it loads) in the
// middle of the window, with a close button at its top right. A tap on the image closes the
// dialog and runs the tap action; the close button closes it and runs the close action; a tap
// beside the image closes it like the barrier.
class OVDialogGlobalNotice : public QWidget {
    Q_OBJECT

public:
    OVDialogGlobalNotice(const QUrl &imageUrl, std::function<void()> onTap, std::function<void()> onClose,
                         QWidget *parent = nullptr);

    // Shows the dialog on the current overlay layer over a barrier of `barrierColor`; nullptr
    // (and the dialog deleted) when there is no layer.
    OverlayEntry *push(QColor barrierColor);

    NetworkImage *image() const { return image_; }
    ImageButton *closeButton() const { return close_; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutParts();
    void closeThen(const std::function<void()> &action);

    std::function<void()> onTap_;
    std::function<void()> onClose_;
    NetworkImage *image_;
    ImageButton *close_;
};

}  // namespace ov
