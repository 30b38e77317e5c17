/*
 * Shows a page's preview as a picture with its text on top. The constructor starts a detached
 * coroutine that asks the shared LinkPreviewFetcher and hands the answer to show(), which picks
 * the picture, adds the text band and emits settled(), at once when there is no picture to wait
 * for. The layers from the bottom up are the gradient painted by the card itself, the image child
 * and the band child.
 */
#include "orvane/widgets/link_preview_card.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "orvane/utils/detached.h"
#include "orvane/widgets/network_image.h"

namespace ov {

namespace {
// The parameters are copied into the coroutine, so they outlast the caller. `done` captures the
// bare card pointer and may run only while the QPointer is still set.
QCoro::Task<void> loadPreview(QPointer<LinkPreviewCard> card, QUrl page,
                              std::function<void(std::optional<LinkPreviewData>)> done) {
    std::optional<LinkPreviewData> preview = co_await LinkPreviewFetcher::shared().preview(page);
    if (card) done(std::move(preview));
}
}  // namespace

LinkPreviewCard::LinkPreviewCard(const QUrl &page, int cornerRadius, QWidget *parent)
    : QWidget(parent), page_(page), radius_(cornerRadius) {
    setObjectName(QStringLiteral("linkPreview"));
    // QCoro tasks start at once, so a preview found in the index can reach show() before this
    // constructor returns. A caller should look at isLoading() as well as connect to settled().
    startDetached(loadPreview(this, page, [this](std::optional<LinkPreviewData> preview) { show(std::move(preview)); }),
                  "link preview");
}

void LinkPreviewCard::show(std::optional<LinkPreviewData> preview) {
    preview_ = std::move(preview);
    // Three cases: the preview's own picture; no picture when the preview has none, which leaves
    // gradient and band; and without a preview the page address itself, which works when the link
    // points straight to an image.
    const QUrl picture = preview_ && !preview_->image.isEmpty() ? preview_->image : (preview_ ? QUrl() : page_);
    if (!picture.isEmpty()) {
        NetworkImage::Options options;
        options.fit = NetworkImage::Fit::Cover;
        options.cornerRadius = radius_;
        image_ = new NetworkImage(picture, options, this);
        image_->setGeometry(rect());
        image_->lower();
        image_->show();
        connect(image_, &NetworkImage::loaded, this, [this] {
            loading_ = false;
            update();
            emit settled();
        });
    } else {
        loading_ = false;
        emit settled();
    }
    if (preview_ && !preview_->title.isEmpty()) {
        band_ = new PreviewBand(preview_->title, preview_->description, this);
        // Clicks on the band go to the card beneath it.
        band_->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The card may already have its final size, and then no resize event would come to place
        // the band. The handler does not read its event, so null will do.
        resizeEvent(nullptr);
        band_->raise();
        band_->show();
    }
    update();
}

void LinkPreviewCard::resizeEvent(QResizeEvent *) {
    if (image_) image_->setGeometry(rect());
    if (band_) {
        // A card 200 high gets the band at y 136; one only 40 high is covered by it entirely.
        const int band = std::min(height(), 64);
        band_->setGeometry(0, height() - band, width(), band);
    }
}

void LinkPreviewCard::paintEvent(QPaintEvent *) {
    // Without a title there is no backdrop, so a fallback picture that fails leaves the card
    // empty.
    if (!preview_ || preview_->title.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), radius_, radius_);
    painter.setClipPath(clip);
    // Under the picture; it shows while the picture loads or when there is none.
    QLinearGradient backdrop(0, 0, width(), height());
    backdrop.setColorAt(0, QColor(0x3A, 0x3F, 0x52));
    backdrop.setColorAt(1, QColor(0x1E, 0x21, 0x2B));
    painter.fillRect(rect(), backdrop);
}

void PreviewBand::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient shade(0, 0, 0, height());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 170));
    painter.fillRect(rect(), shade);
    QFont font = this->font();
    font.setPixelSize(15);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QRect text(14, 10, width() - 28, height() - 14);
    const QFontMetrics titleMetrics(font);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignTop, titleMetrics.elidedText(title_, Qt::ElideRight, text.width()));
    font.setPixelSize(12);
    font.setBold(false);
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 255, 210));
    const QFontMetrics lineMetrics(font);
    // The description starts 2 pixels below the title's line, so its place follows the title
    // font's height.
    painter.drawText(text.adjusted(0, titleMetrics.height() + 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                     lineMetrics.elidedText(description_, Qt::ElideRight, text.width()));
}

}  // namespace ov

#include "moc_link_preview_card.cpp"
