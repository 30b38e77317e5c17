/*
 * Builds a confirm dialog as one card on a transparent widget that fills the layer. The
 * constructor creates the parts from the options, and applyTheme() then colours them, at once and
 * on theme changes. The tick state is kept in ticked_, which setTicked() mirrors in the box and
 * the right button passes to the confirm action. Resizing places the card again, and closing goes
 * through goBack().
 */
#include "orvane/dialogs/ov_dialog_simple.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/route/navigator_host.h"
#include "orvane/route/overlay_host.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/outside_text.h"
#include "orvane/widgets/asset_image.h"
#include "orvane/widgets/flat_text_button.h"
#include "orvane/widgets/ov_img_utils.h"
#include "orvane/widgets/ov_text_style.h"
#include "orvane/widgets/plain_label.h"

namespace ov {

namespace {

// The left margin is the right one plus the 70 pixels of the tab rail, which centres the card in
// the pane beside the rail.
constexpr int kCardLeft = 70 + 52;
constexpr int kCardRight = 52;
constexpr int kRadius = 16;
constexpr int kSidePadding = 20;
// A dialog may show what the service sent: bounded, so its buttons stay in the window.
constexpr qsizetype kMaxTitleLength = 120;
constexpr qsizetype kMaxContentLength = 600;

// The card paints its own rounded background.
class Card : public QWidget {
public:
    using QWidget::QWidget;
    // Not a valid colour until applyTheme() sets it, which the dialog's constructor does before
    // any paint.
    QColor background;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
        painter.fillPath(shape, background);
    }
};

// Changes a copy of the label's own palette, so its other colour roles stay as they were.
// WindowText is the role a QLabel draws its text with.
void setTextColour(QLabel *label, QColor colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// The line is nothing but its filled background: auto fill paints the palette's Window role, which
// setLineColour() sets. Only the thickness is fixed here, and the length comes from the layout or
// the caller.
QWidget *hairline(QWidget *parent, bool vertical) {
    auto *line = new QWidget(parent);
    line->setAutoFillBackground(true);
    if (vertical) {
        line->setFixedWidth(1);
    } else {
        line->setFixedHeight(1);
    }
    return line;
}

void setLineColour(QWidget *line, QColor colour) {
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, colour);
    line->setPalette(palette);
}

}  // namespace

OVDialogSimple::OVDialogSimple(const QString &content, ConfirmAction confirm, const QString &title, Options options,
                               QWidget *parent)
    : QWidget(parent), confirm_(std::move(confirm)), options_(std::move(options)) {
    setObjectName(QStringLiteral("dialogSimple"));
    // The default colour is the one in force now; later theme changes do not touch it.
    rightColour_ = options_.rightBtnColor.value_or(OVThemeManager::shared().tokens().color_text_4());

    auto *card = new Card(this);
    card_ = card;
    card_->setObjectName(QStringLiteral("dialogCard"));
    auto *column = new QVBoxLayout(card_);
    column->setContentsMargins(0, 24, 0, 0);
    column->setSpacing(0);

    title_ = new PlainLabel(outsideLines(title, kMaxTitleLength), card_);
    title_->setObjectName(QStringLiteral("dialogTitle"));
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    title_->setFont(OVTextStyle{{}, 16.0, 600, {}, {}}.font(title_->font()));
    title_->setContentsMargins(kSidePadding, 0, kSidePadding, 0);
    column->addWidget(title_);
    column->addSpacing(16);

    // The text is escaped before its line breaks become <br>. The other way round, the tags would
    // be escaped too and appear as text.
    content_ = new QLabel(card_);
    content_->setObjectName(QStringLiteral("dialogContent"));
    // Our own markup for the line height; the text inside is escaped, never read as markup.
    content_->setTextFormat(Qt::RichText);
    // 14 px text on lines 26 px apart (a line height of 1.857).
    content_->setText(QStringLiteral("<p align=\"center\" style=\"line-height:26px\">%1</p>")
                          .arg(outsideLines(content, kMaxContentLength)
                                   .toHtmlEscaped()
                                   .replace(QLatin1Char('\n'), QStringLiteral("<br>"))));
    content_->setWordWrap(true);
    content_->setFont(OVTextStyle{{}, 14.0, 400, {}, {}}.font(content_->font()));
    content_->setContentsMargins(kSidePadding, 0, kSidePadding, 0);
    column->addWidget(content_);

    // Without this row box_ and boxText_ stay null, which applyTheme() and setTicked() check for,
    // and the confirm action receives false.
    if (options_.thereIsNoPrompt.value_or(false)) {
        column->addSpacing(14);
        auto *row = new QHBoxLayout;
        row->setContentsMargins(kSidePadding, 0, kSidePadding, 0);
        row->setSpacing(8);
        // Made without a picture: setTicked() supplies the path and tint when applyTheme() runs at
        // the end of the constructor.
        box_ = new AssetImage(QString(), QSizeF(17, 17), std::nullopt, card_);
        box_->setObjectName(QStringLiteral("dialogCheckBox"));
        box_->setCursor(Qt::PointingHandCursor);
        // Releases on the box arrive in eventFilter(). The text beside it has no filter, so
        // clicking the text does not tick the box.
        box_->installEventFilter(this);
        boxText_ = new PlainLabel(S::current().dialog_switch_global_not_nocti(), card_);
        boxText_->setFont(OVTextStyle{{}, 14.0, 400, {}, {}}.font(boxText_->font()));
        row->addWidget(box_);
        row->addWidget(boxText_);
        row->addStretch(1);
        column->addLayout(row);
    }
    column->addSpacing(20);

    line_ = hairline(card_, false);
    column->addWidget(line_);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    // The empty colour is a placeholder until applyTheme() sets the real one.
    cancel_ = new FlatTextButton(S::current().common_cancel(), QColor(), 14, 400, card_);
    cancel_->setObjectName(QStringLiteral("dialogCancel"));
    right_ = new FlatTextButton(options_.rightBtnTitle.value_or(S::current().domain_btn_del()), rightColour_, 14, 600,
                                card_);
    right_->setObjectName(QStringLiteral("dialogConfirm"));
    // The ignored width hint and the equal stretch give both buttons the same width however long
    // their titles are: a card 401 pixels wide splits into 200, the 1 pixel divider and 200.
    for (FlatTextButton *button : {cancel_, right_}) {
        button->setFixedHeight(47);
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    divider_ = hairline(card_, true);
    divider_->setFixedHeight(47);
    buttons->addWidget(cancel_, 1);
    buttons->addWidget(divider_);
    buttons->addWidget(right_, 1);
    column->addLayout(buttons);

    // The callback runs while the dialog still exists and must leave it alive, because goBack()
    // uses it afterwards. A tap beside the card closes the dialog without this callback.
    connect(cancel_, &QAbstractButton::clicked, this, [this] {
        if (options_.onCancelClick) options_.onCancelClick();
        goBack();
    });
    connect(right_, &QAbstractButton::clicked, this, [this] {
        // The action is started and not awaited; the dialog closes at once.
        if (confirm_) confirm_(ticked_);
        goBack();
    });

    OVThemeManager *manager = ControllerRegistry::shared().putIfAbsent(&OVThemeManager::shared());
    manager->watch(this, [this] { applyTheme(); });
    // Has to come after all the widgets are made: applyTheme() uses the card, labels, lines and
    // buttons without a null check, and those pointers have no value before their creation.
    applyTheme();
}

OverlayEntry *OVDialogSimple::push(QColor barrierColor) {
    OverlayHost *host = OverlayHost::current();
    if (!host) {
        deleteLater();
        return nullptr;
    }
    DialogOptions route;
    route.barrierColor = barrierColor;
    // The dialog itself covers the whole layer, so mousePressEvent() applies the same option to
    // presses beside the card.
    route.barrierDismissible = options_.barrierDismissible.value_or(true);
    route.placement.size = OverlayPlacement::Size::Fill;
    return host->showDialog(this, std::move(route));
}

void OVDialogSimple::mousePressEvent(QMouseEvent *event) {
    // Accepted even when nothing closes, so the press does not travel on to the parent widget.
    event->accept();
    if (card_->geometry().contains(event->position().toPoint())) return;
    if (options_.barrierDismissible.value_or(true)) goBack();
}

// Toggles on release and returns true, so the box itself does not handle that event. When the row
// is absent box_ is null and matches no watched object.
bool OVDialogSimple::eventFilter(QObject *watched, QEvent *event) {
    if (watched == box_ && event->type() == QEvent::MouseButtonRelease) {
        setTicked(!ticked_);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void OVDialogSimple::resizeEvent(QResizeEvent *) { placeCard(); }

// The right button gets the stored colour and not one from the tokens, which is what keeps it
// unchanged across themes. The last call passes the present state again only to refresh the box's
// tint. The cast holds because the constructor always puts a Card in card_.
void OVDialogSimple::applyTheme() {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    static_cast<Card *>(card_)->background = tokens.color_bg_1();
    card_->update();
    setTextColour(title_, tokens.color_text_1());
    setTextColour(content_, tokens.color_text_1());
    if (boxText_) setTextColour(boxText_, tokens.color_text_1());
    setLineColour(line_, tokens.color_border_2());
    setLineColour(divider_, tokens.color_border_2());
    cancel_->setColour(tokens.color_text_secondary_action());
    right_->setColour(rightColour_);
    setTicked(ticked_);
}

// The state is recorded before the null check, so ticked_ is right with or without a box.
void OVDialogSimple::setTicked(bool ticked) {
    ticked_ = ticked;
    if (!box_) return;
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    box_->setAssetPath(OVImgUtils::svgImgName(ticked ? QStringLiteral("new_node_list/smart_sever_sel.svg")
                                                     : QStringLiteral("new_node_list/smart_sever_nor.svg")));
    box_->setTint(ticked ? tokens.color_symbol_19() : tokens.color_symbol_20());
}

// In a window of 900 by 600 the card is 900 - 122 - 52 = 726 wide, and a layout height of 220 puts
// its top at (600 - 220) / 2 = 190. Windows narrower than both margins give width 0, not a
// negative one. The height must follow the width because the labels wrap, and a negative answer
// means the layout has no such dependency, so its size hint is used.
void OVDialogSimple::placeCard() {
    const int width = std::max(0, this->width() - kCardLeft - kCardRight);
    int height = card_->layout()->totalHeightForWidth(width);
    if (height < 0) height = card_->layout()->totalSizeHint().height();
    card_->setGeometry(kCardLeft, (this->height() - height) / 2, width, height);
}

void OVDialogSimple::goBack() { NavigatorHost::goBack(this); }

}  // namespace ov

#include "moc_ov_dialog_simple.cpp"
