#pragma once

#include <QUrl>
#include <QWidget>

#include "orvane/widgets/link_preview.h"

namespace ov {

class NetworkImage;

// The title and description over the bottom of a preview.
class PreviewBand : public QWidget {
    Q_OBJECT

public:
    PreviewBand(const QString &title, const QString &description, QWidget *parent)
        : QWidget(parent), title_(title), description_(description) {}

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString title_;
    QString description_;
};

// A page shown by its preview: the preview's picture covering the card, its title and
// description on a dark band at the bottom. Without a preview it shows the address as a
// picture, and nothing when that fails too.
class LinkPreviewCard : public QWidget {
    Q_OBJECT

public:
    explicit LinkPreviewCard(const QUrl &page, int cornerRadius = 0, QWidget *parent = nullptr);

    bool isLoading() const { return loading_; }
    const std::optional<LinkPreviewData> &preview() const { return preview_; }
    // The picture on show (the preview's or the fallback); nullptr before one is chosen.
    NetworkImage *image() const { return image_; }

signals:
    void settled();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void show(std::optional<LinkPreviewData> preview);

    QUrl page_;
    int radius_;
    bool loading_ = true;
    std::optional<LinkPreviewData> preview_;
    NetworkImage *image_ = nullptr;
    PreviewBand *band_ = nullptr;
};

}  // namespace ov
