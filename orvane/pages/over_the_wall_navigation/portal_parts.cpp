/*
 * Supplies the portal's shared pieces: title bar, rounded box and its header, pill button and
 * entry row. They take their colours from the theme manager and their sizes through du() and sp().
 * Colours read in a paintEvent() follow the theme at the next repaint, whereas those given to
 * labels and cards at construction stay until the widget is made again.
 */
#include "orvane/pages/over_the_wall_navigation/portal_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/pages/over_the_wall_navigation/navigation_store.h"
#include "orvane/utils/design_units.h"
#include "orvane/widgets/asset_image.h"
#include "orvane/widgets/elided_label.h"
#include "orvane/widgets/network_image.h"
#include "orvane/widgets/ov_img_utils.h"
#include "orvane/widgets/plain_label.h"

namespace ov {

PageTitleBar *portalTitleBar(QWidget *parent) {
    auto *bar = new PageTitleBar(S::current().over_the_wall_navigation_title(), true, parent);
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    bar->setGradient(tokens.color_card_14_gradient1(), tokens.color_card_14_gradient2());
    // A fixed colour, not a token, so the title stays dark in either theme while the gradient
    // behind it comes from the tokens.
    bar->setTitleColour(QColor(0xFF262626));
    return bar;
}

// Works on copies of the label's font and palette, so the family and the other palette roles are
// kept. Call it before measuring the label, as the size set here changes its metrics.
void styleLabel(QLabel *label, double points, int weight, QColor colour) {
    QFont font = label->font();
    font.setPixelSize(sp(points));
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

PortalBox::PortalBox(QWidget *parent) : QWidget(parent), column_(new QVBoxLayout(this)) {
    column_->setContentsMargins(du(14), du(12), du(14), du(12));
    column_->setSpacing(du(10));
}

void PortalBox::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), du(14), du(14));
    painter.fillPath(box, contentCardColour());
}

// The returned row belongs to no layout yet: the caller has to add it to one. Its widgets are
// already children of `parent`, which should therefore be the widget that layout serves.
PortalBoxHeader portalBoxHeader(const QString &picture, const QString &title, const QString &moreText, QWidget *parent) {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    auto *row = new QHBoxLayout;
    row->setSpacing(du(6));
    if (!picture.isEmpty()) row->addWidget(new AssetImage(picture, QSizeF(du(18), du(18)), std::nullopt, parent));
    auto *label = new PlainLabel(title, parent);
    styleLabel(label, 15, 600, tokens.color_text_1());
    row->addWidget(label);
    // Takes up the spare width, which pushes the "more" part to the right edge.
    row->addStretch(1);
    auto *more = new TapCard(Qt::transparent, 0, parent);
    more->setObjectName(QStringLiteral("moreButton"));
    auto *moreRow = new QHBoxLayout(more);
    // No right margin, so the arrow ends flush with the row, while the left margin widens the area
    // that reacts to taps.
    moreRow->setContentsMargins(du(6), du(2), 0, du(2));
    moreRow->setSpacing(du(2));
    auto *moreLabel = new PlainLabel(moreText, more);
    styleLabel(moreLabel, 12, 400, tokens.color_text_2());
    moreRow->addWidget(moreLabel);
    moreRow->addWidget(new AssetImage(OVImgUtils::imgName(QStringLiteral("disconnect/nav_right.png")), QSizeF(du(12), du(12)),
                                      tokens.color_text_2(), more));
    row->addWidget(more);
    return {row, more};
}

PillButton::PillButton(const QString &text, QWidget *parent) : TapCard(Qt::transparent, 0, parent) {
    auto *row = new QHBoxLayout(this);
    // The margins set the pill's size around its text, so a longer label gives a wider button.
    row->setContentsMargins(du(36), du(10), du(36), du(10));
    auto *label = new PlainLabel(text, this);
    label->setAlignment(Qt::AlignCenter);
    styleLabel(label, 15, 600, QColor(0xFF262626));
    row->addWidget(label);
}

// Draws the whole face itself without calling TapCard's paint; the base is given a transparent
// colour.
void PillButton::paintEvent(QPaintEvent *) {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0, tokens.color_button_1_gradient_1());
    gradient.setColorAt(1, tokens.color_button_1_gradient_2());
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    // Half the height as radius makes the ends full half circles: a button 40 high gets a radius
    // of 20.
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
}

PortalEntryRow::PortalEntryRow(const QJsonValue &id, const QString &title, const QString &content, int contentLines,
                               const QString &badge, QWidget *parent)
    : TapCard(contentCardColour(), du(12), parent), badge_(badge) {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(du(12), du(12), du(12), du(12));
    row->setSpacing(du(12));
    NetworkImage::Options options;
    options.spinnerSide = du(16);
    options.spinnerColour = tokens.color_text_2();
    options.errorAsset = OVImgUtils::svgImgName(QStringLiteral("image_error.svg"));
    options.cornerRadius = du(10);
    auto *icon = new NetworkImage(NavigationStore::iconUrl(id), options, this);
    icon->setObjectName(QStringLiteral("entryIcon"));
    icon->setFixedSize(du(42), du(42));
    // Kept at the top so that the icon stays level with the title when the description takes
    // several lines.
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(du(3));
    auto *titleLabel = new ElidedLabel(title, OVTextStyle{tokens.color_text_1(), double(sp(14)), 600, {}, {}},
                                       Qt::AlignLeft | Qt::AlignVCenter, this);
    titleLabel->setObjectName(QStringLiteral("entryTitle"));
    texts->addWidget(titleLabel);
    // One line is elided by its label. For more, the text wraps and the height is capped, so what
    // does not fit is cut off without an ellipsis.
    if (contentLines <= 1) {
        auto *line = new ElidedLabel(content, OVTextStyle{tokens.color_text_8(), double(sp(12)), 400, {}, {}},
                                     Qt::AlignLeft | Qt::AlignVCenter, this);
        line->setObjectName(QStringLiteral("entryContent"));
        texts->addWidget(line);
    } else {
        auto *lines = new PlainLabel(content, this);
        lines->setObjectName(QStringLiteral("entryContent"));
        lines->setWordWrap(true);
        styleLabel(lines, 12, 400, tokens.color_text_8());
        // Needs the font set by styleLabel() just above. With a line spacing of 16 and
        // contentLines 2 the label may grow to 32; a shorter text can take less.
        lines->setMaximumHeight(lines->fontMetrics().lineSpacing() * contentLines);
        texts->addWidget(lines);
    }
    // The texts take the remaining width, leaving the badge, if there is one, at the right edge.
    row->addLayout(texts, 1);
    if (!badge.isEmpty()) {
        auto *mark = new AssetImage(badge, QSizeF(du(26), du(26)), std::nullopt, this);
        mark->setObjectName(QStringLiteral("rankBadge"));
        row->addWidget(mark, 0, Qt::AlignTop | Qt::AlignRight);
    }
}

}  // namespace ov

#include "moc_portal_parts.cpp"
