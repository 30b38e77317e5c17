/*
 * Shows the sub-nodes of the picker logic's country node as a list of rows over a blurred picture
 * of what lay beneath. The constructor takes that picture, builds the panel and listens to the
 * logic; each announcement runs rebuild, which fills reused rows and then sizes the panel to them.
 * Focus on a row is written back to the logic as the focused index. Selecting a row starts the
 * switch through the search catalogue and closes the page without waiting for the result.
 */
#include "orvane/TV/selnode/tv_sel_node_page.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>

#include <cmath>

#include "orvane/TV/focus/tv_focus.h"
#include "orvane/TV/search/tv_search_logic.h"
#include "orvane/TV/selnode/tv_sel_node_logic.h"
#include "orvane/TV/widgets/tv_flag_image.h"
#include "orvane/TV/widgets/tv_focus_animation.h"
#include "orvane/TV/widgets/tv_style.h"
#include "orvane/route/navigator.h"
#include "orvane/route/page_registry.h"
#include "orvane/route/routes.h"
#include "orvane/utils/detached.h"
#include "orvane/widgets/plain_label.h"

namespace ov {

namespace {

const PageRegistration tvSelNodeRegistration(QStringLiteral("/tvSelNode"), [] { return new TvSelNodePage; });

constexpr int kPanelWidth = 460;
constexpr int kHeaderHeight = 96;
// The cap is no multiple of the row height: 400 / 84 shows four full rows and part of a fifth,
// which hints that the list goes on.
constexpr int kListMaxHeight = 400;
constexpr int kRowHeight = 84;
constexpr double kBlurSigma = 6;

// One pass of a running-sum box blur along rows (`horizontal`) or columns of an RGB32 image.
void boxBlur(QImage &image, int radius, bool horizontal) {
    const int w = image.width();
    const int h = image.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    // Rows are stepped in whole pixels, which needs an image with 32 bits per pixel.
    const qsizetype stride = image.bytesPerLine() / qsizetype(sizeof(QRgb));
    QRgb *bits = reinterpret_cast<QRgb *>(image.bits());
    // The line is copied first, because the results overwrite pixels that later windows still have
    // to read.
    QList<QRgb> line(length);
    const int window = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        QRgb *first = horizontal ? bits + l * stride : bits + l;
        const qsizetype step = horizontal ? 1 : stride;
        for (int i = 0; i < length; ++i) line[i] = first[i * step];
        int r = 0, g = 0, b = 0;
        // The window for pixel 0 hangs over the start, where the first pixel is repeated. With
        // radius 1 and values 10, 20, 60 the first sum is 10 + 10 + 20 = 40.
        for (int i = -radius; i <= radius; ++i) {
            const QRgb p = line[qBound(0, i, length - 1)];
            r += qRed(p);
            g += qGreen(p);
            b += qBlue(p);
        }
        for (int i = 0; i < length; ++i) {
            first[i * step] = qRgb(r / window, g / window, b / window);
            // The sum moves on by one pixel instead of being added up anew, so the cost does not
            // grow with the radius. In the example above 10 leaves and 60 enters: 40 becomes 90,
            // and the second pixel is 90 / 3 = 30.
            const QRgb leaving = line[qBound(0, i - radius, length - 1)];
            const QRgb entering = line[qBound(0, i + radius + 1, length - 1)];
            r += qRed(entering) - qRed(leaving);
            g += qGreen(entering) - qGreen(leaving);
            b += qBlue(entering) - qBlue(leaving);
        }
    }
}

}  // namespace

// One sub-node: its flag and city, larger and on dark grey while focused.
class TvSelNodeRow : public QWidget {
public:
    TvSelNodeRow(QWidget *parent) : QWidget(parent) {
        item_ = TvFocusItem::attach(this);
        item_->reveal = true;
        flag_ = new TvFlagImage(this);
        // The flag's size follows the animation's value, so the animation calls back to place it
        // again. The flag must exist before this.
        focus_ = new TvFocusAnimation(this, [this](double) { placeFlag(); });
        item_->onFocusChange = [this](bool focused) {
            focus_->setTarget(focused);
            if (focused && onFocused) onFocused();
        };
    }

    // The handler uses onFocused, which is destroyed before QWidget's destructor runs, so a focus
    // change during that last part must not reach it.
    ~TvSelNodeRow() override { item_->onFocusChange = nullptr; }

    TvFocusItem *item() const { return item_; }
    std::function<void()> onFocused;

    // The node must not be null. The city's width decides where the flag goes, so the flag is
    // placed again for each new node.
    void setNode(const NodePtr &node) {
        node_ = node;
        flag_->setFlag(node->countryImg(), node->country());
        placeFlag();
        update();
    }
    const NodePtr &node() const { return node_; }

protected:
    void resizeEvent(QResizeEvent *) override { placeFlag(); }
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Runs from 0 (not focused) to 1 (focused). The background fades in and the text grows
        // from 28 to 32 pixels with it, while weight and text colour change at the halfway point.
        const double t = focus_->value();
        if (t > 0) {
            QColor face(0x33, 0x33, 0x33);
            face.setAlphaF(t);
            painter.setPen(Qt::NoPen);
            painter.setBrush(face);
            painter.drawRoundedRect(QRectF(rect()).adjusted(8, 4, -8, -4), 10, 10);
        }
        if (!node_) return;
        const int pixels = qRound(28 + 4 * t);
        painter.setFont(TvStyle::font(pixels, t > 0.5 ? QFont::DemiBold : QFont::Medium));
        painter.setPen(t > 0.5 ? QColor(Qt::white) : QColor::fromRgba(0xCCFFFFFF));
        // The text starts 18 pixels after the flag and ends 22 before the row's right edge. Longer
        // city names are cut with an ellipsis.
        const QRectF text(flag_->geometry().right() + 18, 0, width() - flag_->geometry().right() - 40, height());
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                         painter.fontMetrics().elidedText(node_->city(), Qt::ElideRight, int(text.width())));
    }

private:
    void placeFlag() {
        const int side = qRound(50 + 10 * focus_->value());
        // The flag and city sit centred as one line.
        QFont font = TvStyle::font(qRound(28 + 4 * focus_->value()), QFont::Medium);
        // A row can be resized before it has a node. It then places the flag as if the text were
        // empty.
        const int textWidth = node_ ? QFontMetrics(font).horizontalAdvance(node_->city()) : 0;
        const int total = side + 18 + textWidth;
        // A city 100 wide without focus gives 50 + 18 + 100 = 168, so in a row of 460 the flag
        // starts at 146. For a long name the result would drop below zero, and the minimum of 24
        // applies.
        const int left = qMax(24, (width() - total) / 2);
        flag_->setGeometry(left, (height() - side) / 2, side, side);
    }

    TvFocusItem *item_;
    TvFlagImage *flag_;
    TvFocusAnimation *focus_;
    NodePtr node_;
};

TvSelNodePage::TvSelNodePage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tv-sel-node-page"));
    logic_ = TvSelNodeLogic::obtain();
    TvFocusRoot *root = TvFocusRoot::attach(this);
    root->onBack = [this] {
        close();
        return true;
    };
    // What lies under the picker, caught before it covers it.
    if (Navigator *navigator = Navigator::withId(Routes::kRootNavigatorId)) {
        const QImage shot = navigator->grab().toImage();
        // Without a picture the backdrop stays null, and painting leaves it out.
        if (!shot.isNull()) backdrop_ = blurred(shot, kBlurSigma);
    }

    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("selnode-panel"));
    title_ = new PlainLabel(panel_);
    title_->setObjectName(QStringLiteral("selnode-title"));
    title_->setFont(TvStyle::font(28, QFont::Bold));
    title_->setAlignment(Qt::AlignCenter);
    QPalette p = title_->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    title_->setPalette(p);
    scroll_ = new QScrollArea(panel_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll_->viewport()->setAutoFillBackground(false);
    rowsView_ = new QWidget;
    // This call hands the view to the scroll area and switches its background filling on, so the
    // filling is turned off afterwards.
    scroll_->setWidget(rowsView_);
    // The scroll area paints its widget's background; the page's own shows through instead.
    rowsView_->setAutoFillBackground(false);

    logic_->listen(this, QString(), [this] { rebuild(); });
    rebuild();
}

QImage TvSelNodePage::blurred(const QImage &source, double sigma) {
    // Three box passes approximate a Gaussian; on a half-size copy they cost a quarter.
    QImage image = source.convertToFormat(QImage::Format_RGB32)
                       .scaled(source.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Three passes of width 2r+1 give a variance of ((2r+1)^2 - 1) / 4 pixels; at half size
    // sigma 6 needs about r = 3.
    const int radius = qMax(1, int(std::lround(sigma * 0.42)));
    // A row pass followed by a column pass equals one square box, at far less cost.
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(image, radius, true);
        boxBlur(image, radius, false);
    }
    return image.scaled(source.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void TvSelNodePage::close() {
    // Both the back key and a selected row lead here, perhaps one after the other. Only the first
    // call may pop.
    if (closing_) return;
    closing_ = true;
    // No key reaches the picker while it fades out; the shell's root takes the focus back.
    setEnabled(false);
    if (Navigator *navigator = Navigator::withId(Routes::kRootNavigatorId)) {
        // Pops only while this page is on top, so that another page is never removed in its place.
        if (navigator->currentPage() == this) navigator->pop();
    }
}

void TvSelNodePage::rebuild() {
    const NodePtr node = logic_->countryNode;
    // Without a country node the title is empty and all rows end up hidden.
    title_->setText(node ? node->countryName() : QString());
    const NodeList children = node ? node->subNodes() : NodeList();
    while (rows_.size() < children.size()) {
        const int index = int(rows_.size());
        auto *row = new TvSelNodeRow(rowsView_);
        row->item()->id = QStringLiteral("selnode-%1").arg(index);
        row->setObjectName(row->item()->id);
        // Row i always shows child i, so the index may be fixed when the row is made. Storing it
        // lets the next rebuild ask for focus on the same row.
        row->onFocused = [this, index] { logic_->focusedIndex = index; };
        row->item()->onSelect = [this, row] {
            if (!row->node()) return;
            // The node is read at selection, since a rebuild may have given the row another one.
            // switchNode takes it by value, so the task does not depend on the row after the page
            // closes.
            startDetached(TVSearchLogic::obtain()->switchNode(*row->node()), "switch node");
            close();
        };
        rows_ << row;
    }
    for (int i = 0; i < rows_.size(); ++i) {
        TvSelNodeRow *row = rows_[i];
        row->item()->autofocus = i == logic_->focusedIndex;
        if (i >= children.size()) {
            row->hide();
            continue;
        }
        row->setNode(children[i]);
        row->setGeometry(0, i * kRowHeight, kPanelWidth, kRowHeight);
        row->show();
    }
    rowsView_->resize(kPanelWidth, int(children.size()) * kRowHeight);
    // Must follow the resize above, because the panel's height is worked out from the view's.
    layoutPanel();
}

void TvSelNodePage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layoutPanel();
}

void TvSelNodePage::layoutPanel() {
    // Three rows need 252, which makes the panel 96 + 252 + 24 = 372 high. Ten rows would need
    // 840; the list stays at 400, the panel at 520, and the rest is scrolled.
    const int listHeight = qMin(kListMaxHeight, rowsView_->height());
    const int panelHeight = kHeaderHeight + listHeight + 24;
    panel_->setGeometry((width() - kPanelWidth) / 2, (height() - panelHeight) / 2, kPanelWidth, panelHeight);
    title_->setGeometry(20, 24, kPanelWidth - 40, 48);
    scroll_->setGeometry(0, kHeaderHeight, kPanelWidth, listHeight);
    update();
}

void TvSelNodePage::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn into the page's rectangle, so the picture is stretched to fit if its size differs from
    // the page's.
    if (!backdrop_.isNull()) painter.drawImage(rect(), backdrop_);
    painter.fillRect(rect(), QColor(0, 0, 0, 26));
    // The panel: black with a warm glow across its top.
    const QRectF panel = panel_->geometry();
    painter.setPen(QPen(QColor(255, 255, 255, 36), 1));
    painter.setBrush(QColor::fromRgba(TvStyle::kPanel));
    // Half a pixel inwards puts the one-pixel border on whole pixels instead of smearing it over
    // two.
    painter.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    QLinearGradient top(panel.topLeft(), QPointF(panel.left(), panel.top() + kHeaderHeight));
    top.setColorAt(0, QColor(0xFF, 0xB0, 0x3A, 70));
    top.setColorAt(1, QColor(0xFF, 0xB0, 0x3A, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(top);
    // Lies one pixel inside the border, with a radius smaller by one to match. The gradient
    // reaches zero at the lower edge, so the rounded corners there do not show.
    painter.drawRoundedRect(QRectF(panel.left() + 1, panel.top() + 1, panel.width() - 2, kHeaderHeight), 15, 15);
}

}  // namespace ov

#include "moc_tv_sel_node_page.cpp"
