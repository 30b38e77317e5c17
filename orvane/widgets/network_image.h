#pragma once

#include <QImage>
#include <QUrl>
#include <QWidget>

namespace ov {

class LoadingSpinner;

// An image from the network through the image cache: a spinner while it loads, then the image
// fitted inside the widget (proportions kept, centred). A failed load leaves it empty.
class NetworkImage : public QWidget {
    Q_OBJECT

public:
    explicit NetworkImage(const QUrl &url, QWidget *parent = nullptr);

    bool isLoading() const { return loading_; }
    const QImage &image() const { return image_; }
    // Where the image is drawn; empty while there is none.
    QRect imageRect() const;

signals:
    void loaded(bool ok);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void finish(QImage image);

    QImage image_;
    bool loading_ = true;
    LoadingSpinner *spinner_;
};

}  // namespace ov
