/*
 * Provides the frame that the dialogs build on: the constructor notes the focused widget, attaches
 * a focus root and stacks title and text in a column, to which subclasses add their buttons.
 * showAs() then gives the panel to the overlay host, and hiding it returns the focus. The panel
 * has to be created while the earlier widget still has the focus, or there is nothing to return
 * to.
 */
#include "orvane/TV/dialogs/tv_dialog_panel.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "orvane/TV/focus/tv_focus.h"
#include "orvane/TV/widgets/tv_style.h"
#include "orvane/route/overlay_host.h"
#include "orvane/utils/outside_text.h"
#include "orvane/widgets/plain_label.h"

namespace ov {

namespace {
constexpr QRgb kBorder = 0x33FFFFFF;
constexpr double kCorner = 5;
constexpr QRgb kDialogBarrier = 0x99000000;
// A dialog may show what the service sent: bounded, so its buttons stay on the screen.
constexpr qsizetype kMaxTitleLength = 120;
constexpr qsizetype kMaxContentLength = 600;

QLabel *whiteLabel(QWidget *parent) {
    auto *l = new PlainLabel(parent);
    l->setFont(TvStyle::font(18, QFont::Medium));
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    l->setPalette(p);
    return l;
}
}  // namespace

TvDialogPanel::TvDialogPanel(const QString &title, const QString &content, int width, QWidget *parent)
    : QWidget(parent) {
    // Only an item still on screen is worth giving the focus back to.
    QWidget *focus = QApplication::focusWidget();
    if (focus && focus->isVisible()) previousFocus_ = focus;
    TvFocusRoot::attach(this);
    setFixedWidth(width);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(36, 44, 36, 32);
    column_->setSpacing(14);
    title_ = whiteLabel(this);
    title_->setObjectName(QStringLiteral("tv-dialog-title"));
    title_->setText(outsideLines(title, kMaxTitleLength));
    content_ = whiteLabel(this);
    content_->setObjectName(QStringLiteral("tv-dialog-content"));
    content_->setText(outsideLines(content, kMaxContentLength));
    // A hidden label takes no room in the layout, so a dialog without a text shows no gap under
    // its title.
    content_->setVisible(!content.isEmpty());
    column_->addWidget(title_);
    column_->addWidget(content_);
    column_->addSpacing(12);
}

OverlayEntry *TvDialogPanel::showAs(const QString &tag) {
    OverlayHost *host = OverlayHost::current();
    if (!host) {
        // With no host to take the panel over, it disposes of itself. deleteLater() waits for the
        // event loop, so the object is still valid while the caller finishes.
        deleteLater();
        return nullptr;
    }
    DialogOptions options;
    options.tag = tag;
    options.keepSingle = true;
    options.barrierColor = QColor::fromRgba(kDialogBarrier);
    // Only the dialog's own buttons close it: no outside tap, no back key.
    options.barrierDismissible = false;
    return host->showDialog(this, options);
}

void TvDialogPanel::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // Checked again because the page below may have changed meanwhile: the QPointer is null if the
    // widget was deleted, and a hidden or disabled one is no place for the focus.
    if (previousFocus_ && previousFocus_->isVisible() && previousFocus_->isEnabled()) {
        previousFocus_->setFocus(Qt::OtherFocusReason);
    }
}

void TvDialogPanel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, the 1 px pen covers whole pixels, which keeps the border sharp and inside
    // the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(QColor::fromRgba(kBorder), 1));
    painter.setBrush(QColor::fromRgba(TvStyle::kPanel));
    painter.drawRoundedRect(box, kCorner, kCorner);
    QLinearGradient band(box.topLeft(), QPointF(box.left(), box.top() + 90));
    band.setColorAt(0, QColor(0xFF, 0xB0, 0x3A, 80));
    band.setColorAt(1, QColor(0xFF, 0xB0, 0x3A, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(band);
    // Starts 1 px inside the box so that the border stays visible, and ends at 90 px, where the
    // gradient has run out: alpha 80 at the top, 40 at 45 px, 0 at 90.
    painter.drawRoundedRect(box.adjusted(1, 1, -1, 0).intersected(QRectF(box.left(), box.top(), box.width(), 90)), kCorner,
                            kCorner);
}

}  // namespace ov

#include "moc_tv_dialog_panel.cpp"
