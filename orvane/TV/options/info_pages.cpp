/*
 * Draws an information card from a single kind value, fixed at construction, which picks the
 * object name, the texts and the picture. The texts are looked up again on a language change and
 * stored in the labels, from which the getters read them. The picture is painted with vector
 * shapes scaled to its disc and does not depend on the language.
 */
#include "orvane/TV/options/info_pages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "orvane/TV/widgets/tv_style.h"
#include "orvane/generated/s.h"
#include "orvane/utils/event_keys.h"
#include "orvane/widgets/plain_label.h"

namespace ov {

namespace {

constexpr int kPicture = 147;

// The panel's picture, drawn: a question mark, a shield or a page of terms on a warm disc.
class InfoPicture : public QWidget {
public:
    InfoPicture(TvInfoPanel::Kind kind, QWidget *parent) : QWidget(parent), kind_(kind) { setFixedSize(kPicture, kPicture); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF disc = QRectF(rect()).adjusted(2, 2, -2, -2);
        QLinearGradient fill(disc.topLeft(), disc.bottomRight());
        fill.setColorAt(0, QColor(0xFF, 0xEA, 0x62, 60));
        fill.setColorAt(1, QColor(0xFC, 0x87, 0x0A, 40));
        painter.setPen(QPen(QColor(0xFF, 0xC8, 0x4A, 140), 2));
        painter.setBrush(fill);
        painter.drawEllipse(disc);
        const QPointF c = disc.center();
        // The symbols are placed by fractions of s; the 147-pixel picture less 2 on either side
        // gives s = 143.
        const double s = disc.width();
        QPen ink(QColor(0xFF, 0xD2, 0x5A), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(ink);
        painter.setBrush(Qt::NoBrush);
        switch (kind_) {
        case TvInfoPanel::Kind::help: {
            // Qt counts angles in sixteenths of a degree, counterclockwise from three o'clock. The
            // hook starts at 160 degrees and sweeps 250 clockwise to -90, the bottom of its box,
            // which is at the disc's centre where the stem begins.
            painter.drawArc(QRectF(c.x() - s * 0.14, c.y() - s * 0.26, s * 0.28, s * 0.26), 160 * 16, -250 * 16);
            painter.drawLine(QPointF(c.x(), c.y() - s * 0.01), QPointF(c.x(), c.y() + s * 0.07));
            // The dot is filled without a pen; the 7-pixel stroke would widen its radius of 5 by
            // 3.5.
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0xFF, 0xD2, 0x5A));
            painter.drawEllipse(QPointF(c.x(), c.y() + s * 0.2), 5, 5);
            break;
        }
        case TvInfoPanel::Kind::privacy: {
            QPainterPath shield;
            // The outline runs from the top point down the right side to the bottom point and up
            // the left in mirror image; closing the path draws the last edge back to the top.
            shield.moveTo(c.x(), c.y() - s * 0.28);
            shield.lineTo(c.x() + s * 0.22, c.y() - s * 0.18);
            shield.cubicTo(c.x() + s * 0.22, c.y() + s * 0.08, c.x() + s * 0.1, c.y() + s * 0.22, c.x(), c.y() + s * 0.28);
            shield.cubicTo(c.x() - s * 0.1, c.y() + s * 0.22, c.x() - s * 0.22, c.y() + s * 0.08, c.x() - s * 0.22,
                           c.y() - s * 0.18);
            shield.closeSubpath();
            painter.drawPath(shield);
            painter.drawPolyline(QPolygonF{QPointF(c.x() - s * 0.09, c.y()), QPointF(c.x() - s * 0.02, c.y() + s * 0.07),
                                           QPointF(c.x() + s * 0.1, c.y() - s * 0.07)});
            break;
        }
        case TvInfoPanel::Kind::terms: {
            const QRectF page(c.x() - s * 0.18, c.y() - s * 0.26, s * 0.36, s * 0.52);
            painter.drawRoundedRect(page, 6, 6);
            for (int i = 0; i < 3; ++i) {
                // The lines fall at 0.3, 0.5 and 0.7 of the page's height; with s = 143 the page
                // is about 74 high, so they lie about 22, 37 and 52 below its top.
                const double y = page.top() + page.height() * (0.3 + 0.2 * i);
                painter.drawLine(QPointF(page.left() + s * 0.07, y), QPointF(page.right() - s * 0.07, y));
            }
            break;
        }
        }
    }

private:
    TvInfoPanel::Kind kind_;
};

QLabel *infoLabel(QWidget *parent, int pixels, QFont::Weight weight, QRgb colour) {
    auto *l = new PlainLabel(parent);
    l->setFont(TvStyle::font(pixels, weight));
    l->setWordWrap(true);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor::fromRgba(colour));
    l->setPalette(p);
    return l;
}

}  // namespace

TvInfoPanel::TvInfoPanel(Kind kind, QWidget *parent) : QWidget(parent), kind_(kind) {
    setObjectName(kind == Kind::help ? QStringLiteral("tv-help-panel")
                  : kind == Kind::privacy ? QStringLiteral("tv-privacy-panel")
                                          : QStringLiteral("tv-terms-panel"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(40, 40, 40, 40);
    row->setSpacing(36);
    auto *text = new QVBoxLayout;
    text->setSpacing(16);
    title_ = infoLabel(this, 23, QFont::DemiBold, TvStyle::kText);
    title_->setObjectName(QStringLiteral("info-title"));
    hint_ = infoLabel(this, 19, QFont::Medium, 0xB3FFFFFF);
    hint_->setObjectName(QStringLiteral("info-hint"));
    // Without interaction flags the label can be neither selected nor focused, and its text opens
    // nothing.
    hint_->setTextInteractionFlags(Qt::NoTextInteraction);
    text->addWidget(title_);
    text->addWidget(hint_);
    text->addStretch(1);
    // The text column takes the spare width, as the picture has a fixed size.
    row->addLayout(text, 1);
    picture_ = new InfoPicture(kind, this);
    row->addWidget(picture_, 0, Qt::AlignTop);
    language_ = EventBus::shared().listen([this](const QString &event) {
        if (event == EventKeys::klocalLanguageStoreKey) retext();
    });
    // The first fill needs both labels in place, since retext() writes to them unchecked.
    retext();
}

QString TvInfoPanel::title() const { return title_->text(); }
QString TvInfoPanel::hint() const { return hint_->text(); }

void TvInfoPanel::retext() {
    const S &s = S::current();
    switch (kind_) {
    case Kind::help:
        title_->setText(s.option_get_help_title());
        hint_->setText(s.option_get_help_hint());
        break;
    case Kind::privacy:
        title_->setText(s.option_privacy_policy_title());
        hint_->setText(s.option_privacy_policy_hint());
        break;
    case Kind::terms:
        title_->setText(s.option_terms_of_services_title());
        hint_->setText(s.option_terms_of_services_hint());
        break;
    }
}

void TvInfoPanel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 255, 255, 30), 1));
    painter.setBrush(QColor(255, 255, 255, 14));
    // The half-pixel offset centres the 1-pixel outline on the widget's edge pixels: at a width of
    // 600 it runs from 0.5 to 599.5.
    const QRectF card(0.5, 0.5, width() - 1, height() - 1);
    painter.drawRoundedRect(card, 16, 16);
}

}  // namespace ov

#include "moc_info_pages.cpp"
