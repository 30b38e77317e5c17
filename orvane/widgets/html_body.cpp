/*
 * Shows HTML as rich text whose own colours, fonts and sizes are stripped. HtmlBodyView::setHtml()
 * has the markup parsed on a worker; the finished HtmlBodyDocument is moved to the view's thread
 * and replaces the one on show, unless a newer request has been made. Images are asked for during
 * layout on that thread: embedded ones are decoded on the spot, web ones get a placeholder until
 * takeImage() delivers them and the view updates its geometry. The view paints the document and
 * reports clicks on links.
 */
#include "orvane/widgets/html_body.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QThread>

#include "engine/threads.h"
#include "orvane/utils/detached.h"
#include "orvane/widgets/bounded_markup.h"
#include "orvane/widgets/image_cache.h"

namespace ov {

namespace {

// Stands in for the layout width while neither the document nor the view has one.
constexpr int kFallbackImageWidth = 400;

bool isWebImage(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// "data:[<type>][;base64],<data>" holding an image; a null image for anything else.
QImage dataImage(const QUrl &url) {
    // The fully encoded form is plain ASCII, so toLatin1() below loses nothing.
    const QString text = url.toString(QUrl::FullyEncoded);
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma < 0 || comma > 200) return {};
    // Skips the five characters of "data:". In "data:image/png;base64,..." the comma is at 21, so
    // the header is the 16 characters "image/png;base64".
    const QString header = text.mid(5, comma - 5).toLower();
    if (!header.startsWith(QLatin1String("image/"))) return {};
    const QByteArray payload = text.mid(comma + 1).toLatin1();
    // Base64 spends 4 characters on 3 bytes, so 3000 bytes arrive as 4000 characters; the extra 4
    // leave room for padding. Testing the text first avoids decoding an oversized one; the exact
    // size is tested after decoding.
    if (payload.size() > HtmlBodyDocument::kMaxDataImageBytes * 4 / 3 + 4) return {};
    const QByteArray bytes = header.endsWith(QLatin1String(";base64")) ? QByteArray::fromBase64(QByteArray::fromPercentEncoding(payload))
                                                                        : QByteArray::fromPercentEncoding(payload);
    if (bytes.size() > HtmlBodyDocument::kMaxDataImageBytes) return {};
    return QImage::fromData(bytes);
}

QImage placeholder() {
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

}  // namespace

class HtmlBodyImageLoad {
public:
    // The parameters are taken by value because they must outlive the caller while the load is
    // awaited. The document may be deleted in that time, which the QPointer shows.
    static QCoro::Task<void> run(QPointer<HtmlBodyDocument> document, QUrl url) {
        QImage image = co_await OVImageCache::shared().image(url);
        if (document) document->takeImage(url, std::move(image));
    }
};

HtmlBodyDocument::HtmlBodyDocument(QColor linkColour) : linkColour_(linkColour) { setDocumentMargin(0); }

// Runs on whichever thread calls it. Handing the document to `owner` has to come last: an object
// may be moved only from the thread it lives in, and after that it must no longer be touched here.
std::unique_ptr<HtmlBodyDocument> HtmlBodyDocument::read(QString html, QColor linkColour, QThread *owner) {
    std::unique_ptr<HtmlBodyDocument> document(new HtmlBodyDocument(linkColour));
    document->setHtml(boundedMarkup(html));
    document->keepPlainLooks();
    document->moveToThread(owner);
    return document;
}

// Reduces the formatting to structure: bold, italic, lists, links and relative heading sizes
// remain, while colours, font families and absolute sizes go, so the view's own font and text
// colour apply.
void HtmlBodyDocument::keepPlainLooks() {
    static const int kCharLooks[] = {
        QTextFormat::ForegroundBrush,   QTextFormat::BackgroundBrush,       QTextFormat::FontFamilies,
        QTextFormat::FontFamily,        QTextFormat::FontStyleHint,         QTextFormat::FontStyleStrategy,
        QTextFormat::FontPointSize,     QTextFormat::FontPixelSize,         QTextFormat::FontStretch,
        QTextFormat::FontLetterSpacing, QTextFormat::FontLetterSpacingType, QTextFormat::FontWordSpacing,
        QTextFormat::FontCapitalization, QTextFormat::FontFixedPitch,       QTextFormat::FontKerning,
        QTextFormat::FontHintingPreference, QTextFormat::TextOutline,       QTextFormat::TextUnderlineColor,
        QTextFormat::TextToolTip,       QTextFormat::ImageWidth,            QTextFormat::ImageHeight,
    };
    static const int kBlockLooks[] = {QTextFormat::BackgroundBrush, QTextFormat::BackgroundImageUrl,
                                      QTextFormat::ForegroundBrush, QTextFormat::LineHeight,
                                      QTextFormat::LineHeightType, QTextFormat::TextIndent};
    static const int kFrameLooks[] = {QTextFormat::BackgroundBrush, QTextFormat::BackgroundImageUrl,
                                      QTextFormat::FrameBorderBrush, QTextFormat::ForegroundBrush};
    static const int kMargins[] = {QTextFormat::BlockTopMargin, QTextFormat::BlockBottomMargin,
                                   QTextFormat::BlockLeftMargin, QTextFormat::BlockRightMargin};
    constexpr int kMaxSizeStep = 2;  // <h1> is two steps up
    constexpr int kMaxIndent = 4;
    constexpr qreal kMaxMargin = 24;

    // Read first, then written: a changed format merges neighbouring fragments.
    struct Run {
        int start;
        int end;
        QTextCharFormat looks;
    };
    QList<Run> runs;
    QList<std::pair<int, QTextBlockFormat>> blocks;
    for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        for (int property : kBlockLooks) format.clearProperty(property);
        // Bounds deep nesting: an indent of 9 becomes 4.
        format.setIndent(qMin(format.indent(), kMaxIndent));
        for (int side : kMargins) {
            // A margin that is not set stays unset; one that is set is bounded, so 60 becomes 24
            // and -10 becomes 0.
            if (format.hasProperty(side)) {
                format.setProperty(side, qBound<qreal>(0, format.doubleProperty(side), kMaxMargin));
            }
        }
        blocks.append({block.position(), format});
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            QTextCharFormat looks = fragment.charFormat();
            for (int property : kCharLooks) looks.clearProperty(property);
            if (looks.hasProperty(QTextFormat::FontSizeAdjustment)) {
                // Keeps the relative size between -1 and 2, so a step of 4 becomes 2.
                looks.setProperty(QTextFormat::FontSizeAdjustment,
                                  qBound(-1, looks.intProperty(QTextFormat::FontSizeAdjustment), kMaxSizeStep));
            }
            // Has to follow the clearing above, which would remove this colour again.
            if (looks.isAnchor() && !looks.anchorHref().isEmpty()) looks.setForeground(linkColour_);
            runs.append({fragment.position(), fragment.position() + fragment.length(), looks});
        }
    }

    QTextCursor cursor(this);
    // Groups the changes into one edit, so the layout is not told about each of them separately.
    cursor.beginEditBlock();
    // Frames and table cells: their backgrounds and borders.
    QList<QTextFrame *> frames{rootFrame()};
    while (!frames.isEmpty()) {
        QTextFrame *frame = frames.takeLast();
        QTextFrameFormat format = frame->frameFormat();
        for (int property : kFrameLooks) format.clearProperty(property);
        frame->setFrameFormat(format);
        frames << frame->childFrames();
    }
    // The positions collected above still hold, since only formats change and no text is added or
    // removed.
    for (const auto &[position, format] : std::as_const(blocks)) {
        cursor.setPosition(position);
        cursor.setBlockFormat(format);
    }
    for (const Run &run : std::as_const(runs)) {
        cursor.setPosition(run.start);
        cursor.setPosition(run.end, QTextCursor::KeepAnchor);
        // Replaces the format instead of merging it; a merge would leave the cleared properties in
        // place.
        cursor.setCharFormat(run.looks);
    }
    cursor.endEditBlock();
}

QVariant HtmlBodyDocument::loadResource(int type, const QUrl &name) {
    // The base class is not called, so style sheets and other resources named by the markup are
    // not loaded.
    if (type != QTextDocument::ImageResource) return QString();
    // Asked again once the document is laid out on its own thread.
    if (QThread::currentThread() != thread()) return {};
    if (name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0) {
        const QImage image = dataImage(name);
        return image.isNull() ? placeholder() : fitted(image);
    }
    // An address used several times in the document is requested once.
    if (isWebImage(name) && !pending_.contains(name)) {
        pending_.insert(name);
        requested_ << name;
        // Started from the event loop: a cached image would otherwise arrive in the middle of
        // the layout that asked for it.
        QPointer<HtmlBodyDocument> self(this);
        QMetaObject::invokeMethod(
            this, [self, name] { startDetached(HtmlBodyImageLoad::run(self, name), "notice image"); }, Qt::QueuedConnection);
    }
    return placeholder();
}

void HtmlBodyDocument::takeImage(const QUrl &name, QImage image) {
    // After a failed load the placeholder stays.
    if (image.isNull()) return;
    addResource(QTextDocument::ImageResource, name, fitted(std::move(image)));
    // The real image seldom has the placeholder's size, so the whole text is laid out again before
    // the view is told.
    markContentsDirty(0, characterCount());
    emit imageArrived();
}

// Shrinks but never enlarges: at a text width of 320 a 1000-pixel image becomes 320 wide with its
// proportions kept, and a 200-pixel one is returned as it is.
QImage HtmlBodyDocument::fitted(QImage image) const {
    const int limit = textWidth() > 0 ? int(textWidth()) : kFallbackImageWidth;
    if (image.width() <= limit) return image;
    return image.scaledToWidth(limit, Qt::SmoothTransformation);
}

HtmlBodyView::HtmlBodyView(QWidget *parent)
    : QWidget(parent), linkColour_(QGuiApplication::palette().color(QPalette::Link)) {
    // Without tracking, move events come only while a button is held, and the cursor could not
    // change over a link.
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // An empty document from the start, so the other methods can use document_ without a null
    // test.
    showDocument(HtmlBodyDocument::read(QString(), linkColour_, thread()));
}

// Each call takes a new number, by which readBody() recognises a result that has been overtaken.
void HtmlBodyView::setHtml(const QString &html) { startDetached(readBody(html, ++asked_), "body markup"); }

QCoro::Task<void> HtmlBodyView::readBody(QString html, quint64 asked) {
    QPointer<HtmlBodyView> self(this);
    auto reading = engine::takeResult(engine::async(&HtmlBodyDocument::read, std::move(html), linkColour_, thread()));
    std::unique_ptr<HtmlBodyDocument> document = co_await reading;
    // The view may be gone after the wait, so `self` is tested before the member asked_ is read.
    // If requests 1 and 2 overlap, asked_ is 2 and the result of 1 is dropped, whichever finishes
    // first.
    if (!self || asked != asked_) co_return;
    shown_ = asked;
    showDocument(std::move(document));
}

// Takes ownership through the QObject parent, which requires the document to live on the view's
// thread already; read() sees to that. Deleting the old document also ends its connection to the
// view.
void HtmlBodyView::showDocument(std::unique_ptr<HtmlBodyDocument> document) {
    delete document_;
    document_ = document.release();
    document_->setParent(this);
    document_->setDefaultFont(documentFont_);
    // -1 means no wrapping, until the view has a width.
    document_->setTextWidth(width() > 0 ? width() : -1);
    connect(document_, &HtmlBodyDocument::imageArrived, this, [this] {
        updateGeometry();
        update();
        emit contentChanged();
    });
    updateGeometry();
    update();
    emit contentChanged();
}

void HtmlBodyView::setTextColour(QColor colour) {
    colour_ = colour;
    update();
}

void HtmlBodyView::setPixelSize(int pixels) {
    documentFont_.setPixelSize(pixels);
    // Reaches the whole text because keepPlainLooks() removed absolute sizes; headings scale from
    // this one.
    document_->setDefaultFont(documentFont_);
    updateGeometry();
    emit contentChanged();
}

// The document is drawn at the view's origin, so view coordinates serve as document coordinates.
QString HtmlBodyView::anchorAt(const QPoint &pos) const { return document_->documentLayout()->anchorAt(pos); }

int HtmlBodyView::heightForWidth(int width) const {
    // Asking for a height lays the shared document out at that width, which may differ from the
    // view's own; paintEvent() sets it back before drawing.
    if (width != int(document_->textWidth())) document_->setTextWidth(width);
    // Rounded up, so a height of 40.2 gives 41 and the last line is not clipped.
    return qCeil(document_->size().height());
}

QSize HtmlBodyView::sizeHint() const {
    const int w = width() > 0 ? width() : kFallbackImageWidth;
    return QSize(w, heightForWidth(w));
}

void HtmlBodyView::paintEvent(QPaintEvent *event) {
    if (int(document_->textWidth()) != width()) document_->setTextWidth(width());
    QPainter painter(this);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    // Colours text without a foreground of its own; links keep the one set in keepPlainLooks().
    if (colour_.isValid()) context.palette.setColor(QPalette::Text, colour_);
    context.clip = event->rect();
    painter.setClipRect(event->rect());
    document_->documentLayout()->draw(&painter, context);
}

void HtmlBodyView::resizeEvent(QResizeEvent *) {
    if (int(document_->textWidth()) != width()) {
        document_->setTextWidth(width());
        updateGeometry();
    }
}

void HtmlBodyView::mouseMoveEvent(QMouseEvent *event) {
    setCursor(anchorAt(event->position().toPoint()).isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    QWidget::mouseMoveEvent(event);
}

void HtmlBodyView::mousePressEvent(QMouseEvent *event) {
    pressedAnchor_ = event->button() == Qt::LeftButton ? anchorAt(event->position().toPoint()) : QString();
    // A press away from a link is left to the parent widget.
    if (pressedAnchor_.isEmpty()) {
        event->ignore();
        return;
    }
    event->accept();
}

void HtmlBodyView::mouseReleaseEvent(QMouseEvent *event) {
    // Cleared on every release, so a press counts for one click at most.
    const QString pressed = std::exchange(pressedAnchor_, QString());
    if (pressed.isEmpty()) {
        event->ignore();
        return;
    }
    event->accept();
    // The release must be over the same link as the press; dragging off it cancels the click.
    if (anchorAt(event->position().toPoint()) == pressed) emit linkActivated(pressed);
}

}  // namespace ov

#include "moc_html_body.cpp"
