/*
 * Supplies the parts that pages are put together from: title bar, empty view, cards, dot, scroll
 * area helpers and a button. Theme colours are read at different moments: PageTitleBar and
 * EmptyStateView take them once when built, RoundedCard and RedDot at each paint, and the scroll
 * bar through a theme watcher. The first two therefore keep their colours through a theme change
 * until they are built again or recoloured.
 */
#include "orvane/widgets/page_parts.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <memory>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/route/navigator_host.h"
#include "orvane/utils/design_units.h"
#include "orvane/widgets/app_back_button.h"
#include "orvane/widgets/asset_image.h"
#include "orvane/widgets/liner_gradient_button.h"
#include "orvane/widgets/ov_text_style.h"
#include "orvane/widgets/plain_label.h"

namespace ov {

void setTextColour(QLabel *label, QColor colour) {
    // Works on a copy of the label's palette, so its other roles stay as they are.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

PageTitleBar::PageTitleBar(const QString &title, bool blackBack, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pageTitleBar"));
    setFixedHeight(du(kHeight));
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(du(8), 0, du(8), 0);
    row->setSpacing(0);
    if (blackBack) {
        back_ = new AppBackBlackButton(this);
    } else {
        back_ = new AppBackButton(this);
    }
    QSizePolicy keep = back_->sizePolicy();
    // A hidden back button still takes up its width, so the title does not shift when showEvent()
    // hides it.
    keep.setRetainSizeWhenHidden(true);
    back_->setSizePolicy(keep);
    row->addWidget(back_);
    lead_ = new QWidget(this);
    // Empty until setTrailing() needs it to widen the left side.
    lead_->setFixedWidth(0);
    row->addWidget(lead_);
    title_ = new PlainLabel(title, this);
    title_->setObjectName(QStringLiteral("pageTitle"));
    title_->setAlignment(Qt::AlignCenter);
    title_->setFont(OVTextStyle{{}, double(sp(17)), 600, {}, {}}.font(title_->font()));
    setTextColour(title_, tokens.color_text_1());
    // The only item with a stretch, so the title takes all the width the sides leave.
    row->addWidget(title_, 1);
    // Balances the back button so the title sits in the middle.
    trailing_ = new QWidget(this);
    trailing_->setObjectName(QStringLiteral("pageTitleTrailing"));
    auto *trailingRow = new QHBoxLayout(trailing_);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    trailing_->setFixedWidth(back_->sizeHint().width());
    row->addWidget(trailing_);
}

void PageTitleBar::setTrailing(QWidget *action) {
    // An action already in place is not added twice, so calling this again after its size changed
    // just balances the widths anew.
    if (action->parentWidget() != trailing_) trailing_->layout()->addWidget(action);
    // Both sides get the wider of the two widths. With a back button of 40 and an action of 60,
    // trailing_ is 60 and lead_ 20, so 40 + 20 balances 60; with an action of 30, trailing_ is 40
    // and lead_ 0.
    const int side = qMax(back_->sizeHint().width(), action->sizeHint().width());
    trailing_->setFixedWidth(side);
    lead_->setFixedWidth(side - back_->sizeHint().width());
}

void PageTitleBar::setGradient(QColor from, QColor to) {
    QLinearGradient gradient(0, 0, 1, 0);
    // Coordinates run from 0 to 1 across the filled area, so the gradient follows a resize without
    // being made again.
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    gradient_ = gradient;
    update();
}

void PageTitleBar::setTitleColour(QColor colour) { setTextColour(title_, colour); }

void PageTitleBar::paintEvent(QPaintEvent *) {
    // Without a gradient nothing is painted and the background behind the bar shows.
    if (!gradient_) return;
    QPainter painter(this);
    painter.fillRect(rect(), *gradient_);
}

void PageTitleBar::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Asked at each show, since whether there is a page to go back to depends on where the bar
    // sits by then. A button that is not an AppBackButton stays as it is.
    if (qobject_cast<AppBackButton *>(back_)) back_->setVisible(NavigatorHost::canGoBack(this));
}

EmptyStateView::EmptyStateView(const QString &assetPath, const QString &text, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("emptyView"));
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    auto *column = new QVBoxLayout(this);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(du(12));
    auto *picture = new AssetImage(assetPath, QSizeF(du(160), du(120)), std::nullopt, this);
    picture->setObjectName(QStringLiteral("emptyPicture"));
    // Decided once at construction, like the text colour. The picture takes ownership of the
    // effect.
    if (OVThemeManager::shared().isDarkMode()) {
        auto *fade = new QGraphicsOpacityEffect(picture);
        fade->setOpacity(0.45);
        picture->setGraphicsEffect(fade);
    }
    column->addWidget(picture, 0, Qt::AlignHCenter);
    text_ = new PlainLabel(text, this);
    text_->setObjectName(QStringLiteral("emptyText"));
    text_->setAlignment(Qt::AlignCenter);
    text_->setWordWrap(true);
    text_->setFont(OVTextStyle{{}, double(sp(14)), 400, {}, {}}.font(text_->font()));
    setTextColour(text_, tokens.color_text_2());
    column->addWidget(text_, 0, Qt::AlignHCenter);
}

void RoundedCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius_, radius_);
    // A card without a colour of its own picks up the token in force at each paint.
    painter.fillPath(path, colour_.value_or(OVThemeManager::shared().tokens().color_bg_1()));
}

RedDot::RedDot(QWidget *parent) : QWidget(parent) { setFixedSize(du(8), du(8)); }

void RedDot::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(OVThemeManager::shared().tokens().color_text_4());
    painter.drawEllipse(rect());
}

TapCard::TapCard(QColor colour, int radius, QWidget *parent) : QWidget(parent), colour_(colour), radius_(radius) {
    setCursor(Qt::PointingHandCursor);
}

void TapCard::setColour(QColor colour) {
    colour_ = colour;
    update();
}

void TapCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius_, radius_);
    painter.fillPath(path, colour_);
}

void TapCard::mousePressEvent(QMouseEvent *event) {
    // A press of another button while the left one is held sets this to false and so cancels the
    // tap.
    pressed_ = event->button() == Qt::LeftButton;
    // Accepted, so the press does not travel on to the parent widget.
    event->accept();
}

void TapCard::mouseReleaseEvent(QMouseEvent *event) {
    const bool inside = rect().contains(event->position().toPoint());
    // The flag is cleared whatever the outcome, so a release outside the card or of another button
    // ends the press. It is cleared before tapped() goes out, so a slot finds the card already at
    // rest.
    if (std::exchange(pressed_, false) && inside && event->button() == Qt::LeftButton) emit tapped();
}

QScrollArea *contentScrollArea(QWidget *content, QWidget *parent) {
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content is resized to the viewport, so its width follows the page and no horizontal bar
    // is needed. The scroll area takes ownership of the content.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    // setWidget fills the content's background; the page's own shows through instead.
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    useThemedScrollBar(scroll);
    return scroll;
}

void restoreScrollOffset(QScrollArea *area, int offset) {
    // A fresh area already stands at the top, so there is nothing to restore.
    if (offset <= 0) return;
    // The area gets its height from the layout it sits in, the content from its own.
    if (QWidget *holder = area->parentWidget(); holder && holder->layout()) holder->layout()->activate();
    // The area must already have its content widget, which is used here unchecked.
    area->widget()->adjustSize();
    QScrollBar *bar = area->verticalScrollBar();
    bar->setValue(offset);
    // The bar limits a value to its range, so reading it back tells whether the offset could be
    // reached.
    if (bar->value() == offset) return;
    // Not at its real size yet (a page under another is laid out when it shows again): there as
    // soon as the range allows it, or as far as it goes once it shows.
    auto pending = std::make_shared<QMetaObject::Connection>();
    *pending = QObject::connect(bar, &QScrollBar::rangeChanged, bar, [area, bar, offset, pending](int, int maximum) {
        // For offset 800 and a maximum of 500 the bar stands at 500 and waits. When the range
        // grows to 900 it goes to 800 and the connection ends; if the area is visible with a
        // maximum of 600, it settles at 600 and ends there too, so later range changes do not pull
        // the user back.
        bar->setValue(offset);
        if (maximum >= offset || area->isVisible()) QObject::disconnect(*pending);
    });
}

void useThemedScrollBar(QAbstractScrollArea *area) {
    const auto style = [bar = area->verticalScrollBar()] {
        // Read inside the lambda, so each run takes the colour of the theme then in force.
        const QColor handle = OVThemeManager::shared().tokens().color_text_2();
        bar->setStyleSheet(
            QStringLiteral("QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 2px 2px 0; }"
                           "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 32px; }"
                           "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                           "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
                .arg(handle.name(QColor::HexArgb)));
    };
    // Run once now for the current theme; the watcher covers later updates.
    style();
    OVThemeManager::shared().watch(area->verticalScrollBar(), style);
}

QColor contentCardColour() {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    // Dark mode takes a button token in place of the background token that RoundedCard falls back
    // to.
    return OVThemeManager::shared().isDarkMode() ? tokens.color_button_15() : tokens.color_bg_1();
}

QWidget *verifyButton(const QString &objectName, std::function<void()> onTap, QWidget *parent) {
    LinerGradientButton::Options options;
    options.height = 46;
    options.onTap = std::move(onTap);
    auto *verify = new LinerGradientButton(S::current().change_passwrod_page_verify(), options, parent);
    verify->setObjectName(objectName);
    // A click leaves the keyboard focus where it was, for example in an input field.
    verify->setFocusPolicy(Qt::NoFocus);
    return verify;
}

}  // namespace ov

#include "moc_page_parts.cpp"
