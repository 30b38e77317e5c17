#pragma once

#include <QColor>
#include <QSet>
#include <QTextDocument>
#include <QUrl>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>

class QThread;

namespace ov {

// An HTML text from the service, laid out as a document that reads nothing local: images come
// only from "data:" addresses and through the image cache, which fetches only from public hosts
// (no "file:", no resources, no relative addresses); style sheets are never loaded. Images are
// scaled down to the text width. The markup is cut to the limits of boundedMarkup() first. Of
// its looks only paragraphs, lists, headings, bold, italic, underlined and struck text, links and
// images stay: colours, fonts, sizes, backgrounds and borders go, so a body reads as text and
// never dresses up as the application's own controls. Read on any thread, then used on the UI
// thread only.
class HtmlBodyDocument : public QTextDocument {
    Q_OBJECT

public:
    // Larger "data:" images are dropped.
    static constexpr qsizetype kMaxDataImageBytes = 2 * 1024 * 1024;

    // A document of `html` with links in `linkColour`, handed to `owner` (the UI thread). Not
    // laid out yet. Any thread.
    static std::unique_ptr<HtmlBodyDocument> read(QString html, QColor linkColour, QThread *owner);

    // The network images the document asked the cache for, in order.
    const QList<QUrl> &requestedImages() const { return requested_; }

signals:
    // A network image arrived and the layout changed.
    void imageArrived();

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    friend class HtmlBodyImageLoad;
    explicit HtmlBodyDocument(QColor linkColour);
    void takeImage(const QUrl &name, QImage image);
    QImage fitted(QImage image) const;
    void keepPlainLooks();

    QColor linkColour_;

    QList<QUrl> requested_;
    QSet<QUrl> pending_;
};

// Paints an HtmlBodyDocument at the widget's width in the given text colour; its height follows
// the width. A tap on a link emits linkActivated and takes the tap; other taps pass to the parent.
// A body is read on a background thread: until it is in place the view shows the one before.
class HtmlBodyView : public QWidget {
    Q_OBJECT

public:
    explicit HtmlBodyView(QWidget *parent = nullptr);

    // Reads `html` off the UI thread; contentChanged follows once it is shown.
    void setHtml(const QString &html);
    // A body given to setHtml is still being read.
    bool isReading() const { return shown_ != asked_; }
    void setTextColour(QColor colour);
    // For the bodies given after it.
    void setLinkColour(QColor colour) { linkColour_ = colour; }
    void setPixelSize(int pixels);
    // The body shown; another one once a new body is in place.
    HtmlBodyDocument *document() const { return document_; }
    // The link under `pos`; empty when none.
    QString anchorAt(const QPoint &pos) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void linkActivated(const QString &address);
    // A new body or one of its pictures arrived: the height may differ.
    void contentChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QCoro::Task<void> readBody(QString html, quint64 asked);
    void showDocument(std::unique_ptr<HtmlBodyDocument> document);

    HtmlBodyDocument *document_ = nullptr;
    QFont documentFont_;
    QColor colour_;
    QColor linkColour_;
    QString pressedAnchor_;
    quint64 asked_ = 0;  // bodies given
    quint64 shown_ = 0;  // the one shown
};

}  // namespace ov
