#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QUrl>
#include <QWidget>

class QPainter;

namespace ov {

class LoadingSpinner;

// An image from the network through the image cache: a spinner while it loads, then the image
// fitted inside the widget (proportions kept, centred) or covering it. A failed load leaves it
// empty, or shows the error picture when one is given.
class NetworkImage : public QWidget {
    Q_OBJECT

public:
    enum class Fit { Contain, Cover };
    struct Options {
        Fit fit = Fit::Contain;
        int spinnerSide = 0;  // 0: 36 design units
        QColor spinnerColour = Qt::white;
        QString errorAsset;  // an asset path; empty: nothing on failure
        int cornerRadius = 0;
    };

    explicit NetworkImage(const QUrl &url, QWidget *parent = nullptr);
    NetworkImage(const QUrl &url, Options options, QWidget *parent = nullptr);

    const QUrl &url() const { return url_; }
    bool isLoading() const { return loading_; }
    // The load ended without an image.
    bool hasFailed() const { return !loading_ && image_.isNull(); }
    const QImage &image() const { return image_; }
    // Where the image is drawn (beyond the widget when it covers); empty while there is none.
    QRect imageRect() const;

signals:
    void loaded(bool ok);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void finish(QImage image);
    // The image scaled and clipped to the widget once, so a repaint (a fade, a frame of something
    // moving beneath) only copies it.
    const QImage &picture();
    void clipCorners(QPainter &painter) const;

    QUrl url_;
    Options options_;
    QImage image_;
    QImage picture_;
    bool loading_ = true;
    LoadingSpinner *spinner_;
};

}  // namespace ov
