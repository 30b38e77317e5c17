#pragma once

#include <QColor>
#include <QSet>
#include <QTextDocument>
#include <QUrl>
#include <QWidget>

namespace ov {

// An HTML text from the service, laid out as a document that reads nothing local: images come
// only from "data:" addresses and from http or https addresses of public hosts through the image
// cache (no "file:", no resources, no relative addresses); style sheets are never loaded. Images are
// scaled down to the text width. Of the markup's looks only paragraphs, lists, headings, bold,
// italic, underlined and struck text, links and images stay: colours, fonts, sizes, backgrounds
// and borders go, so a body reads as text and never dresses up as the application's own controls.
// UI thread only.
class HtmlBodyDocument : public QTextDocument {
    Q_OBJECT

public:
    // Larger "data:" images are dropped.
    static constexpr qsizetype kMaxDataImageBytes = 2 * 1024 * 1024;

    explicit HtmlBodyDocument(QObject *parent = nullptr);

    // Replaces the content with `html`, keeping only the looks above.
    void setBody(const QString &html);
    // The colour of links (the palette's link colour until set).
    void setLinkColour(QColor colour);

    // The network images the document asked the cache for, in order.
    const QList<QUrl> &requestedImages() const { return requested_; }

signals:
    // A network image arrived and the layout changed.
    void imageArrived();

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    friend class HtmlBodyImageLoad;
    void takeImage(const QUrl &name, QImage image);
    QImage fitted(QImage image) const;
    void keepPlainLooks();

    QColor linkColour_;

    QList<QUrl> requested_;
    QSet<QUrl> pending_;
};

// Paints an HtmlBodyDocument at the widget's width in the given text colour; its height follows
// the width. A tap on a link emits linkActivated and takes the tap; other taps pass to the parent.
class HtmlBodyView : public QWidget {
    Q_OBJECT

public:
    explicit HtmlBodyView(QWidget *parent = nullptr);

    void setHtml(const QString &html);
    void setTextColour(QColor colour);
    void setLinkColour(QColor colour) { document_->setLinkColour(colour); }
    void setPixelSize(int pixels);
    HtmlBodyDocument *document() const { return document_; }
    // The link under `pos`; empty when none.
    QString anchorAt(const QPoint &pos) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void linkActivated(const QString &address);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    HtmlBodyDocument *document_;
    QColor colour_;
    QString pressedAnchor_;
};

}  // namespace ov
