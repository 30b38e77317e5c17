/*
 * Builds the card for one notice, completely in the constructor: a header row with icon and title,
 * the HTML body below and, when the notice has a link, an unread dot and a "Know more" label. The
 * card keeps no copy of the notice, so a later change of its read state has to come in through
 * setReaded(). Links inside the body are opened here through LinkPolicy, while a tap on the card
 * is left to whoever listens to the TapCard base.
 */
#include "orvane/pages/notices_list/notice_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/route/link_policy.h"
#include "orvane/utils/design_units.h"
#include "orvane/widgets/asset_image.h"
#include "orvane/widgets/elided_label.h"
#include "orvane/widgets/html_body.h"
#include "orvane/widgets/ov_img_utils.h"
#include "orvane/widgets/plain_label.h"

namespace ov {

namespace {

// "Know more" with its arrow, shaped like a small button.
class KnowMoreLabel : public QWidget {
public:
    // The label handles no mouse events itself, so a press that reaches it passes on to its
    // parent, the card.
    explicit KnowMoreLabel(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("noticeKnowMore"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(du(12), du(5), du(10), du(5));
        row->setSpacing(du(4));
        auto *text = new PlainLabel(S::current().know_more(), this);
        text->setObjectName(QStringLiteral("noticeKnowMoreText"));
        QFont font = text->font();
        font.setPixelSize(sp(12));
        font.setWeight(QFont::Medium);
        text->setFont(font);
        QPalette palette = text->palette();
        // This text colour is the same in both themes, while the gradient behind it comes from the
        // theme's tokens at each paint.
        palette.setColor(QPalette::WindowText, QColor(0xFF262626));
        text->setPalette(palette);
        row->addWidget(text);
        row->addWidget(new AssetImage(OVImgUtils::svgImgName(QStringLiteral("new_notice_list/arrow_right_black.svg")),
                                      QSizeF(du(10), du(10)), std::nullopt, this));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const OVDesignToken &tokens = OVThemeManager::shared().tokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(0, 0, width(), 0);
        gradient.setColorAt(0, tokens.color_button_1_gradient_1());
        gradient.setColorAt(1, tokens.color_button_1_gradient_2());
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        // A radius of half the height makes both ends semicircles at whatever height the layout
        // gives.
        painter.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
    }
};

}  // namespace

// The colours of title and body are read from the theme here, once, so a change of theme needs a
// new card.
NoticeCard::NoticeCard(const NoticeModel &notice, QWidget *parent)
    : TapCard(contentCardColour(), du(12), parent), hasLink_(hasLink(notice)) {
    setObjectName(QStringLiteral("noticeCard_%1").arg(notice.noticeId));
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    const bool dark = OVThemeManager::shared().isDarkMode();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(du(16), du(14), du(16), du(14));
    column->setSpacing(du(10));

    auto *header = new QHBoxLayout;
    header->setSpacing(du(8));
    const QString icon = hasLink_ ? QStringLiteral("new_notice_list/sys_activity_notice.svg")
                                  : QStringLiteral("new_notice_list/sys_notice.svg");
    auto *iconImage = new AssetImage(OVImgUtils::svgImgName(icon), QSizeF(du(22), du(22)), std::nullopt, this);
    iconImage->setObjectName(QStringLiteral("noticeIcon"));
    header->addWidget(iconImage);
    auto *title = new ElidedLabel(notice.noticeTitle, OVTextStyle{tokens.color_text_1(), double(sp(15)), 600, {}, {}},
                                  Qt::AlignLeft | Qt::AlignVCenter, this);
    title->setObjectName(QStringLiteral("noticeTitle"));
    // The stretch gives the title all the width that the icon and the dot leave.
    header->addWidget(title, 1);
    if (hasLink_) {
        marker_ = new RedDot(this);
        marker_->setObjectName(QStringLiteral("noticeUnread"));
        QSizePolicy keep = marker_->sizePolicy();
        // The hidden dot keeps its place; otherwise the title would widen and be cut at another
        // point once the notice is read.
        keep.setRetainSizeWhenHidden(true);
        marker_->setSizePolicy(keep);
        header->addWidget(marker_);
    }
    column->addLayout(header);

    body_ = new HtmlBodyView(this);
    body_->setObjectName(QStringLiteral("noticeBody"));
    body_->setPixelSize(sp(13));
    body_->setTextColour(dark ? QColor(Qt::white) : QColor(Qt::black));
    body_->setHtml(notice.noticeContent);
    connect(body_, &HtmlBodyView::linkActivated, this, [](const QString &address) { LinkPolicy::open(address); });
    column->addWidget(body_);

    // The alignment keeps the label at its own size on the right instead of stretching it across
    // the card.
    if (hasLink_) column->addWidget(new KnowMoreLabel(this), 0, Qt::AlignRight);
    // This comes after the header is built, since setReaded() acts on marker_.
    setReaded(notice.readed);
}

void NoticeCard::setReaded(bool readed) {
    // Without a link there is no marker, and the call does nothing.
    if (marker_) marker_->setVisible(!readed);
}

}  // namespace ov

#include "moc_notice_card.cpp"
