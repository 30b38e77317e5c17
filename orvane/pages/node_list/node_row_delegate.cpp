/*
 * Draws the rows of the node list and tells which part of a row a point falls on. paint() reports
 * the row to the model, then paintRow() clips to it, fills the background, draws the card and
 * hands over to the painter of the row's kind. The star, the Refresh line and the latency button
 * get their places from functions that hitTest() uses too, so drawing and tap targets move
 * together. Selection, favourites, connection and spinner angle are read from the shared context
 * at paint time, so a change there shows at the next repaint.
 */
#include "orvane/pages/node_list/node_row_delegate.h"

#include <QPainter>
#include <QPainterPath>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/pages/node_list/network_pixmaps.h"
#include "orvane/pages/node_list/node_rows_model.h"
#include "orvane/utils/design_units.h"

namespace ov {

namespace {

using Kind = NodeRow::Kind;

constexpr int kSide = 12;     // the card's margin to the list's edges
constexpr int kPadding = 16;  // the card's inner margin
constexpr int kRadius = 12;
constexpr int kFlag = 28;
constexpr int kTextIndent = 40;  // flag plus gap
constexpr int kIcon = 18;

QString svg(const QString &name) { return QStringLiteral("assets/svg/") + name; }
// themed("new_node_list/empty_node", true) gives "assets/svg/new_node_list/empty_node_dark.svg".
QString themed(const QString &name, bool dark) {
    return svg(name + (dark ? QStringLiteral("_dark.svg") : QStringLiteral(".svg")));
}

QFont font(double points, int weight) {
    QFont f;
    // At least 1: Qt refuses a pixel size of zero or less.
    f.setPixelSize(qMax(1, sp(points)));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// `x` is the left edge but `centreY` the middle: square(10, 30, 16) spans y 22 to 38.
QRectF square(double x, double centreY, double size) { return QRectF(x, centreY - size / 2, size, size); }

// Asked for at each use, not kept, so a repaint takes the colours the theme manager holds at that
// moment.
const OVDesignToken &tokens() { return OVThemeManager::shared().tokens(); }

}  // namespace

// Model, context and network pictures are held by reference and must outlive the delegate; the
// owner changes the context in place.
NodeRowDelegate::NodeRowDelegate(NodeRowsModel &model, const NodeRowContext &context, NetworkPixmaps &network,
                                 QObject *parent)
    : QStyledItemDelegate(parent), model_(model), context_(context), network_(network) {}

// The height depends on the kind alone, so no row has to be measured. The switch has no default,
// which lets compiler warnings point at a new kind; the last return serves values outside the
// enum.
int NodeRowDelegate::heightOf(Kind kind) {
    switch (kind) {
    case Kind::AutomaticHeader:
    case Kind::AllHeader: return du(44);
    case Kind::Smart: return du(60);
    case Kind::FavouritesHeader:
    case Kind::CustomizedHeader:
    case Kind::Area: return du(52);
    case Kind::Favourite:
    case Kind::City: return du(48);
    case Kind::FavouritesEmpty: return du(172);
    case Kind::CustomEmpty: return du(88);
    case Kind::Strip: return du(12);
    case Kind::Country: return du(56);
    case Kind::End: return du(32);
    }
    return du(48);
}

QSize NodeRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    return QSize(option.rect.width(), heightOf(model_.rowAt(index.row()).kind));
}

void NodeRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    // Done here and not in paintRow(), so a direct call of paintRow() does not register the row.
    model_.watchRow(index.row());
    paintRow(*painter, model_.rowAt(index.row()), option.rect, painter->device()->devicePixelRatioF());
}

// The row less 12 units on each side. paintSection() and paintCountry() undo exactly this margin
// to get the row back, so the three must change together.
QRect NodeRowDelegate::cardRect(const NodeRow &, const QRect &rect) const {
    return rect.adjusted(du(kSide), 0, -du(kSide), 0);
}

QRect NodeRowDelegate::starRect(const QRect &card) const {
    // center() is a whole pixel and 0.5 its middle. toAlignedRect() then grows the box to whole
    // pixels: with one pixel per unit, a card 48 high from y 0 has centre 23.5, the star spans
    // 14.5 to 32.5, and the result is 14 to 33, 19 high.
    return square(card.right() - du(kPadding) - du(kIcon), card.center().y() + 0.5, du(kIcon)).toAlignedRect();
}

QRect NodeRowDelegate::refreshRect(const QRect &card) const {
    // The whole card width takes the tap, not just the link's text. 128 + 32 = 160 stays within
    // the 172 units of the FavouritesEmpty row.
    return QRect(card.left(), card.top() + du(128), card.width(), du(32));
}

// One country code can head a row in the ordinary list and another under the customized services,
// so an equal code is not enough. A customized current node marks the customized head, an ordinary
// one the other; a free node that is not customized marks neither.
bool NodeRowDelegate::countrySelected(const NodeRow &row) const {
    const NodeModel &current = context_.current;
    if (current.country() != row.node->country()) return false;
    return row.custom ? current.isCustom() : !current.isCustom() && !current.isFree();
}

// Takes the full row rectangle, not the card, and takes the margin off itself. The button ends 46
// units before the card's right edge: padding 16, arrow 16, gap 14. There is none while
// disconnected, none for a favourites header without favourites, and none for kinds other than
// that header and countries.
std::optional<TestDelayWidget> NodeRowDelegate::latencyButton(const NodeRow &row, const QRect &rect) const {
    if (!context_.connected) return std::nullopt;
    const QRect card = cardRect(row, rect);
    const double size = du(TestDelayWidget::kSize);
    // Left of the arrow.
    const double x = card.right() - du(kPadding) - du(16) - du(14) - size;
    const QRectF box = square(x, card.center().y() + 0.5, size);
    if (row.kind == Kind::FavouritesHeader && context_.hasFavourites)
        return TestDelayWidget(box, context_.favouritesTesting);
    if (row.kind == Kind::Country) return TestDelayWidget(box, row.node->isTesting());
    return std::nullopt;
}

// `rect` and `point` must be in the same coordinates. The smaller targets are tried first and Row
// is what remains, so a point in the card's side margin also answers Row.
NodeRowHit NodeRowDelegate::hitTest(const NodeRow &row, const QRect &rect, const QPoint &point) const {
    if (const auto button = latencyButton(row, rect); button && button->contains(point)) return NodeRowHit::Latency;
    const QRect card = cardRect(row, rect);
    if (row.kind == Kind::City || row.kind == Kind::Favourite) {
        // 10 units more on each side make the 18-unit star a target of about 38, within the
        // 48-unit row.
        if (starRect(card).adjusted(-du(10), -du(10), du(10), du(10)).contains(point)) return NodeRowHit::Star;
    }
    if (row.kind == Kind::FavouritesEmpty && refreshRect(card).contains(point)) return NodeRowHit::Refresh;
    return NodeRowHit::Row;
}

void NodeRowDelegate::paintRow(QPainter &painter, const NodeRow &row, const QRect &rect, qreal ratio) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Replaces any clip set on the painter before, until restore(). paintCard() relies on it,
    // since it draws beyond the row where the card goes on.
    painter.setClipRect(rect);
    switch (row.kind) {
    case Kind::AutomaticHeader:
    case Kind::AllHeader: paintHeader(painter, row, rect, ratio); break;
    case Kind::Strip:
    case Kind::End: painter.fillRect(rect, tokens().color_bg_2()); break;
    default: {
        // The full row is filled before the card, so the side margins and the gap left by a
        // sliding card are covered too.
        painter.fillRect(rect, tokens().color_bg_2());
        QRect card = cardRect(row, rect);
        // slideOut holds a share of the row's width by address: 0.25 in a row 400 wide moves the
        // card 100 to the left. An address without an entry gives 0 and stays. The divider is
        // placed from the same card and moves along.
        if (row.kind == Kind::Favourite && row.node) {
            // A favourite being removed slides out to the left.
            card.translate(-qRound(context_.slideOut.value(row.node->ip()) * rect.width()), 0);
        }
        paintCard(painter, row, card);
        switch (row.kind) {
        case Kind::Smart: paintSmart(painter, row, card, ratio); break;
        case Kind::FavouritesHeader:
        case Kind::CustomizedHeader: paintSection(painter, row, card, ratio); break;
        case Kind::FavouritesEmpty: paintFavouritesEmpty(painter, card, ratio); break;
        case Kind::CustomEmpty: paintCustomEmpty(painter, card, ratio); break;
        case Kind::Area: paintArea(painter, row, card, ratio); break;
        case Kind::Country: paintCountry(painter, row, card, ratio); break;
        case Kind::City:
        case Kind::Favourite: paintCity(painter, row, card, ratio); break;
        default: break;
        }
        if (row.divider) {
            // Between cities and favourites the line runs across the whole card; elsewhere it
            // stops 16 units short on both sides.
            const bool full = row.kind == Kind::City || row.kind == Kind::Favourite;
            const int inset = full ? 0 : du(kPadding);
            // bottom() is the last pixel row inside the card (top 100, height 48: 147), so the
            // clip keeps the line. It is drawn after the content and lies over it.
            const int y = card.bottom();
            painter.fillRect(QRect(card.left() + inset, y, card.width() - 2 * inset, 1), tokens().color_border_2());
        }
    }
    }
    painter.restore();
}

// A row draws just its slice of a card that spans several rows. On a side where the card
// continues, the rounded box is stretched by the radius, so its curves fall outside the row and
// are clipped: a middle slice 48 high with radius 12 is drawn from -12 to 60 and shows straight
// edges.
void NodeRowDelegate::paintCard(QPainter &painter, const NodeRow &row, const QRect &card) const {
    const double r = du(kRadius);
    QPainterPath path;
    const QRectF box(card);
    // Square corners where the card goes on.
    path.addRoundedRect(box.adjusted(0, row.cardTop ? 0 : -r, 0, row.cardBottom ? 0 : r), r, r);
    painter.fillPath(path, tokens().color_bg_6());  // over the page colour: white, or a light veil in the dark
}

// Centres the picture at its own size without scaling it, so one smaller than `box` stays small. A
// null picture draws nothing.
void NodeRowDelegate::paintIcon(QPainter &painter, const QString &path, const QRectF &box, qreal ratio,
                                std::optional<QColor> tint) const {
    const QPixmap &pixmap = pixmaps_.get(path, box.size(), ratio, tint);
    if (!pixmap.isNull()) {
        const QSizeF size = pixmap.deviceIndependentSize();
        painter.drawPixmap(QPointF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2), pixmap);
    }
}

// An address starting with "http" is asked of the network pictures, anything else is taken as an
// asset path.
void NodeRowDelegate::paintFlag(QPainter &painter, const NodeModel &node, const QRectF &box, qreal ratio) const {
    const QString image = node.countryImg();
    QPixmap pixmap;
    if (image.startsWith(QLatin1String("http"))) {
        pixmap = network_.get(image);
    } else {
        pixmap = pixmaps_.get(image, box.size(), ratio);
    }
    QPainterPath circle;
    circle.addEllipse(box);
    painter.save();
    // Intersected, not replaced: the row's clip must keep holding, or a flag could paint over
    // neighbouring rows.
    painter.setClipPath(circle, Qt::IntersectClip);
    if (!pixmap.isNull()) {
        // Cover the circle, keeping the picture's proportions.
        const QSizeF source = pixmap.deviceIndependentSize();
        // The larger factor fills the circle both ways: a 40 by 30 picture in a box of 28 gets
        // max(0.7, 0.933), becomes about 37.3 by 28, and loses its sides to the clip.
        const double scale = std::max(box.width() / source.width(), box.height() / source.height());
        const QSizeF size = source * scale;
        // The target is in logical units but the source rectangle in the pixmap's own pixels,
        // hence size() here and deviceIndependentSize() for the proportions.
        painter.drawPixmap(QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2,
                                  size.width(), size.height()),
                           pixmap, QRectF(QPointF(0, 0), pixmap.size()));
    } else {
        // While it loads, or when there is none: the code on a soft disc.
        painter.fillPath(circle, tokens().color_card_3());
        painter.setPen(tokens().color_text_8());
        painter.setFont(font(10, 600));
        painter.drawText(box, Qt::AlignCenter, node.country().left(2).toUpper());
    }
    painter.restore();
    painter.save();
    painter.setPen(QPen(tokens().color_border_2(), 1));
    // A pen 1 wide reaches 0.5 to either side of its path; pulling the ellipse in by 0.5 keeps the
    // ring inside the box.
    painter.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.restore();
}

// These rows have no card, and paintRow() leaves the background to this method. Icon and title sit
// 2 units below the middle; the title starts 40 units from the left and ends 20 before the right
// edge.
void NodeRowDelegate::paintHeader(QPainter &painter, const NodeRow &row, const QRect &rect, qreal ratio) const {
    painter.fillRect(rect, tokens().color_bg_2());
    const double centre = rect.center().y() + 0.5 + du(2);
    const int left = rect.left() + du(kSide) + du(4);
    paintIcon(painter, svg(QStringLiteral("new_node_list/node_vip_tag.svg")), square(left, centre, du(16)), ratio);
    painter.setPen(tokens().color_text_8());
    painter.setFont(font(13, 600));
    const QString title = row.kind == Kind::AutomaticHeader ? S::current().automatic_Location() : S::current().all();
    painter.drawText(QRect(left + du(24), rect.top() + du(2), rect.width() - du(60), rect.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, title);
}

// Laid out from the right, the name taking what is left. In a row 400 wide at x 0, with one pixel
// per unit, the card's right() is 387, the mark starts at 354, the signal icon at 322, and the
// name runs from 68 to 314.
void NodeRowDelegate::paintSmart(QPainter &painter, const NodeRow &row, const QRect &card, qreal ratio) const {
    const double centre = card.center().y() + 0.5;
    const int left = card.left() + du(kPadding);
    paintFlag(painter, *row.node, square(left, centre, du(kFlag)), ratio);
    // An empty country means the smart node, the same test as NodeModel::isSmart().
    const bool selected = context_.current.country().isEmpty();
    const int markX = card.right() - du(kPadding) - du(17);
    paintIcon(painter,
              svg(selected ? QStringLiteral("new_node_list/smart_sever_sel.svg")
                           : QStringLiteral("new_node_list/smart_sever_nor.svg")),
              square(markX, centre, du(17)), ratio, selected ? tokens().color_text_7() : tokens().color_symbol_16());
    const int signalX = markX - du(14) - du(kIcon);
    paintIcon(painter, svg(row.node->delayImg()), square(signalX, centre, du(kIcon)), ratio);
    painter.setPen(selected ? tokens().color_text_7() : tokens().color_text_1());
    painter.setFont(font(15, selected ? 600 : 500));
    const QRect text(left + du(kTextIndent), card.top(), signalX - left - du(kTextIndent) - du(8), card.height());
    texts_.draw(painter, text, row.node->countryName());
}

void NodeRowDelegate::paintSection(QPainter &painter, const NodeRow &row, const QRect &card, qreal ratio) const {
    const double centre = card.center().y() + 0.5;
    const int left = card.left() + du(kPadding);
    const bool favourites = row.kind == Kind::FavouritesHeader;
    paintIcon(painter,
              svg(favourites ? QStringLiteral("new_node_list/collection.svg") : QStringLiteral("new_node_list/customized.svg")),
              square(left + du(4), centre, du(20)), ratio);
    const int arrowX = card.right() - du(kPadding) - du(16);
    paintIcon(painter,
              svg(row.expanded ? QStringLiteral("new_node_list/area_node_arrow_down.svg")
                               : QStringLiteral("new_node_list/area_node_arrow_right.svg")),
              square(arrowX, centre, du(16)), ratio);
    // latencyButton() takes the margin off again, so the card is widened back to the row first;
    // passing the card itself would draw the button 12 units left of where hitTest() looks. The
    // customized header gets no button.
    if (const auto button = latencyButton(row, card.adjusted(-du(kSide), 0, du(kSide), 0)))
        button->paint(painter, pixmaps_, context_.turn, context_.dark);
    painter.setPen(tokens().color_text_1());
    painter.setFont(font(15, 600));
    // The title ends 50 units before the arrow whether or not a button is drawn, so it does not
    // shift when the connection changes.
    painter.drawText(QRect(left + du(kTextIndent), card.top(), arrowX - left - du(90), card.height()),
                     Qt::AlignVCenter | Qt::AlignLeft,
                     favourites ? S::current().node_favorites() : S::current().customized());
}

void NodeRowDelegate::paintFavouritesEmpty(QPainter &painter, const QRect &card, qreal ratio) const {
    const double cx = card.center().x() + 0.5;
    paintIcon(painter, themed(QStringLiteral("new_node_list/empty_node"), context_.dark),
              QRectF(cx - du(36), card.top() + du(16), du(72), du(64)), ratio);
    painter.setPen(tokens().color_text_8());
    painter.setFont(font(13, 500));
    painter.drawText(QRect(card.left(), card.top() + du(88), card.width(), du(28)), Qt::AlignCenter,
                     S::current().no_favorites());
    // The Refresh line: a small ring while loading, then the underlined link.
    const QRect line = refreshRect(card);
    QFont link = font(13, 500);
    link.setUnderline(true);
    painter.setFont(link);
    const QString refresh = S::current().refresh();
    // Measured after setFont(), because fontMetrics() answers for the painter's current font.
    const int textWidth = painter.fontMetrics().horizontalAdvance(refresh);
    const int ring = context_.favouritesLoading ? du(14) + du(6) : 0;
    // Ring and text are centred as one group: with a text 50 wide and a ring of 14 + 6, the group
    // starts 35 left of the middle and the text 15 left of it. Without the ring the text alone is
    // centred.
    const int x = line.center().x() - (textWidth + ring) / 2;
    if (context_.favouritesLoading) {
        TestDelayWidget(square(x, line.center().y() + 0.5, du(14)), true).paint(painter, pixmaps_, context_.turn, context_.dark);
    }
    painter.setPen(QColor(0x2F, 0x7B, 0xFF));
    painter.drawText(QRect(x + ring, line.top(), textWidth + 2, line.height()), Qt::AlignVCenter | Qt::AlignLeft, refresh);
}

// The panel inside the card is 88 - 8 - 12 = 68 units high. The message wraps between the picture
// and the arrow: it starts 64 units in (12 + 40 + 12) and ends 8 before the arrow.
void NodeRowDelegate::paintCustomEmpty(QPainter &painter, const QRect &card, qreal ratio) const {
    const QRect panel = card.adjusted(du(kPadding), du(8), -du(kPadding), -du(12));
    QPainterPath path;
    path.addRoundedRect(QRectF(panel), du(10), du(10));
    painter.fillPath(path, tokens().color_card_1());
    const double centre = panel.center().y() + 0.5;
    paintIcon(painter, themed(QStringLiteral("new_node_list/no_custom_node"), context_.dark),
              square(panel.left() + du(12), centre, du(40)), ratio);
    const int arrowX = panel.right() - du(12) - du(16);
    paintIcon(painter, svg(QStringLiteral("new_node_list/area_node_arrow_right.svg")), square(arrowX, centre, du(16)), ratio);
    painter.setPen(tokens().color_text_1());
    painter.setFont(font(13, 500));
    const QRect text(panel.left() + du(64), panel.top(), arrowX - panel.left() - du(72), panel.height());
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, S::current().custom_node_contact_customer());
}

// An area has no flag, so its name starts at the card's padding and not at the text indent of the
// other rows.
void NodeRowDelegate::paintArea(QPainter &painter, const NodeRow &row, const QRect &card, qreal ratio) const {
    const double centre = card.center().y() + 0.5;
    const int left = card.left() + du(kPadding);
    const int arrowX = card.right() - du(kPadding) - du(16);
    paintIcon(painter,
              svg(row.expanded ? QStringLiteral("new_node_list/area_node_arrow_down.svg")
                               : QStringLiteral("new_node_list/area_node_arrow_right.svg")),
              square(arrowX, centre, du(16)), ratio);
    painter.setPen(tokens().color_text_1());
    painter.setFont(font(15, 600));
    const QRect text(left, card.top(), arrowX - left - du(8), card.height());
    texts_.draw(painter, text, row.node->area());
}

void NodeRowDelegate::paintCountry(QPainter &painter, const NodeRow &row, const QRect &card, qreal ratio) const {
    const double centre = card.center().y() + 0.5;
    const int left = card.left() + du(kPadding);
    const QRectF flag = square(left, centre, du(kFlag));
    paintFlag(painter, *row.node, flag, ratio);
    // Drawn over the flag and 2 units larger on each side, 32 against 28, so the mark surrounds
    // it.
    if (countrySelected(row)) {
        paintIcon(painter, themed(QStringLiteral("new_node_list/sel_country"), context_.dark),
                  flag.adjusted(-du(2), -du(2), du(2), du(2)), ratio);
    }
    const int arrowX = card.right() - du(kPadding) - du(16);
    paintIcon(painter,
              svg(row.expanded ? QStringLiteral("new_node_list/country_node_arrow_down.svg")
                               : QStringLiteral("new_node_list/country_node_arrow_right.svg")),
              square(arrowX, centre, du(16)), ratio);
    // The name may run up to the arrow; when a latency button is there the limit moves to the
    // button's left edge, so long names get more room while disconnected.
    int textRight = arrowX - du(8);
    if (const auto button = latencyButton(row, card.adjusted(-du(kSide), 0, du(kSide), 0))) {
        button->paint(painter, pixmaps_, context_.turn, context_.dark);
        textRight = int(button->box().left()) - du(8);
    }
    painter.setPen(tokens().color_text_1());
    painter.setFont(font(15, 500));
    const QRect text(left + du(kTextIndent), card.top(), textRight - left - du(kTextIndent), card.height());
    texts_.draw(painter, text, row.node->countryName());
}

// Serves both the cities of a country and the favourites, and needs a node in the row. Selection
// compares addresses, so the current node is marked in both places. A free node shows its flag;
// for the others the indent stays blank and the names still line up.
void NodeRowDelegate::paintCity(QPainter &painter, const NodeRow &row, const QRect &card, qreal ratio) const {
    const NodeModel &node = *row.node;
    const double centre = card.center().y() + 0.5;
    const int left = card.left() + du(kPadding);
    const bool selected = context_.current.ip() == node.ip();
    if (node.isFree()) {
        const QRectF flag = square(left + du(2), centre, du(24));
        paintFlag(painter, node, flag, ratio);
        if (selected) {
            paintIcon(painter, themed(QStringLiteral("new_node_list/sel_country"), context_.dark),
                      flag.adjusted(-du(2), -du(2), du(2), du(2)), ratio);
        }
    }
    const QRect star = starRect(card);
    const bool favourite = context_.favourites.contains(node.ip());
    paintIcon(painter,
              svg(favourite ? QStringLiteral("new_node_list/col_sel.svg") : QStringLiteral("new_node_list/col_nor.svg")),
              star, ratio, favourite ? std::optional<QColor>(tokens().color_symbol_17()) : std::nullopt);
    // From here `right` is the limit for whatever comes next on the left; the signal icon and each
    // feature icon drawn move it, and the name gets the rest.
    int right = star.left() - du(14) - du(kIcon);
    paintIcon(painter, svg(node.delayImg()), square(right, centre, du(kIcon)), ratio);
    right -= du(8);
    if (!node.isFree()) {
        // Feature icons, each address once, right to left ending at the signal icon.
        QStringList shown;
        for (const QString &address : node.functionTypeImgs()) {
            if (!shown.contains(address)) shown << address;
        }
        // Walked backwards so that the icons read in list order: of a and b, b is placed beside
        // the signal icon and a to its left.
        for (auto it = shown.crbegin(); it != shown.crend(); ++it) {
            // The part after the last "/" names the bundled copy: "x/y/tv.png" is looked up as
            // "assets/function_type/tv.png". The network is asked only when there is no such
            // asset.
            const QString asset = QStringLiteral("assets/function_type/") + it->section(QLatin1Char('/'), -1);
            const QRectF box = square(right - du(16), centre, du(16));
            if (!pixmaps_.get(asset, box.size(), ratio).isNull()) {
                paintIcon(painter, asset, box, ratio);
            } else {
                const QPixmap web = network_.get(*it);
                // A picture not there yet takes no room, as `right` stays put; the icons left of
                // it and the name's limit shift once it is drawn.
                if (web.isNull()) continue;
                painter.drawPixmap(box, web, QRectF(QPointF(0, 0), web.size()));
            }
            // 22 units per icon: with `right` at 313, two icons leave 269 for the end of the name.
            right -= du(16) + du(6);
        }
    }
    painter.setPen(selected ? tokens().color_text_7() : tokens().color_text_1());
    painter.setFont(font(14, selected ? 600 : 500));
    const QRect text(left + du(kTextIndent), card.top(), right - left - du(kTextIndent), card.height());
    texts_.draw(painter, text, node.city());
}

}  // namespace ov

#include "moc_node_row_delegate.cpp"
