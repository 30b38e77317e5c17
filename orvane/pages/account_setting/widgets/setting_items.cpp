/*
 * Builds the rows of the settings pages and the card that stacks them. The free functions at the
 * end make a row or card and give it an object name; the classes do the layout and allow later
 * changes to a value, red dot, check mark or trailing widget. Optional parts are inserted by
 * position relative to a fixed last item, so that item must be in the layout first. The card keeps
 * its rows in a list and lays itself out again from that list after each insertion or removal.
 * Text and symbol colours are read when a row is made, while dividers read theirs when they paint.
 */
#include "orvane/pages/account_setting/widgets/setting_items.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/pages/account_setting/subpage/app_setting_item_switch.h"
#include "orvane/utils/design_units.h"
#include "orvane/widgets/asset_image.h"
#include "orvane/widgets/elided_label.h"
#include "orvane/widgets/max_lines_label.h"
#include "orvane/widgets/ov_img_utils.h"

namespace ov {

namespace {

// The spacing of every row, in design units: insets from the card's edges, the gaps between
// the parts of a line, and the height of a choice row.
namespace spacing {
constexpr int kLeft = 16;
constexpr int kRight = 14;
constexpr int kArrowRowVertical = 15;
constexpr int kRowVertical = 12;
constexpr int kTitleGap = 10;        // between the title and what stands at the right
constexpr int kValueGap = 6;         // between the value, the red dot and the arrow
constexpr int kSwitchTitleGap = 8;   // between the title, the view beside it and the toggle
constexpr int kHelpGap = 6;          // between a switch row's line and its help text
constexpr int kCheckRowHeight = 52;
// Equal to kLeft, so a divider starts level with the row titles.
constexpr int kDividerInset = 16;
// Adds to the rows' own insets: the first switch row's content starts 2 + 12 = 14 units below the
// card's top edge.
constexpr int kCardVertical = 2;
}  // namespace spacing

// Text sizes go through sp() and the sides of the images through du(), so none of these are pixels
// yet.
constexpr int kTitleSize = 15;
constexpr int kValueSize = 14;
constexpr int kHelpSize = 12;
constexpr int kArrowSide = 16;
constexpr int kCheckSide = 20;
constexpr int kWindowWidth = 551;

const QString kArrowRight = QStringLiteral("account_setting/arrow_right.svg");
const QString kCheckMark = QStringLiteral("account_setting/check.svg");

// A type of its own so that SettingCard::layOut can tell dividers from rows. Its height is one
// plain pixel, not a design unit, so the line does not grow with the scale.
class Divider : public QWidget {
public:
    Divider() {
        setObjectName(QStringLiteral("settingDivider"));
        setFixedHeight(1);
    }

protected:
    // The widget spans the whole card and only the painting is inset. At a width of 400 with
    // du(16) equal to 16, the line runs over the middle 368 pixels.
    void paintEvent(QPaintEvent *) override {
        QPainter(this).fillRect(rect().adjusted(du(spacing::kDividerInset), 0, -du(spacing::kDividerInset), 0),
                                OVThemeManager::shared().tokens().color_border_2());
    }
};

MaxLinesLabel *titleLabel(const QString &title) {
    auto *label = new MaxLinesLabel(title, 2);
    label->setObjectName(QStringLiteral("settingTitle"));
    QFont font = label->font();
    font.setPixelSize(sp(kTitleSize));
    label->setFont(font);
    label->setColour(OVThemeManager::shared().tokens().color_text_1());
    return label;
}

}  // namespace

// The title takes all spare width, and the group at the right holds value, red dot and arrow in
// that order. The arrow goes in first because the other two are placed relative to it.
ArrowSettingRow::ArrowSettingRow(std::function<void()> onTap, const QString &title,
                                 const ArrowSettingItemOptions &options)
    : TapArea(std::move(onTap)) {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(du(spacing::kLeft), du(spacing::kArrowRowVertical), du(spacing::kRight),
                             du(spacing::kArrowRowVertical));
    line->setSpacing(du(spacing::kTitleGap));
    line->addWidget(titleLabel(title), 1, Qt::AlignTop);

    group_ = new QHBoxLayout;
    group_->setSpacing(du(spacing::kValueGap));
    // Without an arrow an empty image of the same size stays in its place. Values then line up
    // between rows with and without arrows, and setRedPoint still finds a last item to insert
    // before.
    auto *arrow = new AssetImage(options.showArrow ? OVImgUtils::svgImgName(kArrowRight) : QString(),
                                 QSizeF(du(kArrowSide), du(kArrowSide)), tokens.color_symbol_1());
    arrow->setObjectName(options.showArrow ? QStringLiteral("settingArrow") : QStringLiteral("settingArrowSpace"));
    arrow->setFixedSize(du(kArrowSide), du(kArrowSide));
    group_->addWidget(arrow, 0, Qt::AlignVCenter);
    // A given widget takes the place of the text, and options.subTitle is then ignored.
    if (options.subTitleWidget) {
        group_->insertWidget(0, options.subTitleWidget);
    } else {
        setSubTitle(options.subTitle);
    }
    setRedPoint(options.showRedPoint);
    // Beside the first line of the title.
    auto *groupBox = new QWidget;
    // The parts were added while the layout had no widget; installing it here makes them children
    // of groupBox.
    groupBox->setLayout(group_);
    // As the top layout of a widget it would otherwise get the style's default margins, which do
    // not fit into the one-line height set below.
    group_->setContentsMargins(0, 0, 0, 0);
    QFont titleFont;
    titleFont.setPixelSize(sp(kTitleSize));
    // As high as one title line, so parts centred in the group stand level with the first line
    // even when the title takes two.
    groupBox->setFixedHeight(QFontMetrics(titleFont).lineSpacing());
    line->addWidget(groupBox, 0, Qt::AlignTop);
}

// Covers three cases: an empty text removes the label, an existing label gets the new text, and a
// missing one is created at the left end of the group. value_ has to read as null after the
// delete, since the next call uses it to choose between updating and creating.
void ArrowSettingRow::setSubTitle(const QString &text) {
    if (text.isEmpty()) {
        delete value_;
        return;
    }
    if (value_) {
        value_->setText(text);
        return;
    }
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    value_ = new ElidedLabel(text, {tokens.color_text_8(), double(sp(kValueSize)), 400, std::nullopt, std::nullopt},
                             Qt::AlignRight | Qt::AlignVCenter);
    value_->setObjectName(QStringLiteral("settingSubTitle"));
    group_->insertWidget(0, value_);
}

// Asking for the state already shown changes nothing. The index count() - 1 is that of the arrow:
// with value and arrow in the group the count is 2, so the dot goes in at 1, between them.
void ArrowSettingRow::setRedPoint(bool shown) {
    if (!shown) {
        delete dot_;
        return;
    }
    if (dot_) return;
    dot_ = new RedDot;
    dot_->setObjectName(QStringLiteral("settingRedDot"));
    // Right before the arrow.
    group_->insertWidget(group_->count() - 1, dot_, 0, Qt::AlignVCenter);
}

// The first line holds the title, an optional widget and the toggle, with a stretch that pushes
// the toggle to the right edge. The help text, if any, goes below over the full width.
SwitchSettingRow::SwitchSettingRow(bool value, std::function<void()> onChange, const QString &title,
                                   const SwitchItemSettingOptions &options) {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(du(spacing::kLeft), du(spacing::kRowVertical), du(spacing::kRight),
                               du(spacing::kRowVertical));
    column->setSpacing(du(spacing::kHelpGap));
    auto *line = new QHBoxLayout;
    line->setSpacing(du(spacing::kSwitchTitleGap));
    MaxLinesLabel *label = titleLabel(title);
    // 551 - 240 leaves the title at most 311 design units, whatever the row's real width.
    label->setMaximumWidth(du(kWindowWidth - 240));
    // A help text below makes the line lay out by height-for-width, which would squeeze a
    // short title onto two lines: it keeps its one-line width up to the maximum.
    label->setMinimumWidth(qBound(du(80), label->sizeHint().width(), label->maximumWidth()));
    // Gets no stretch, so that titleRightWidget stands right beside the title and the spare width
    // falls to the stretch after it.
    line->addWidget(label, 0, Qt::AlignVCenter);
    if (options.titleRightWidget) line->addWidget(options.titleRightWidget, 0, Qt::AlignVCenter);
    line->addStretch(1);
    toggle_ = new AppSettingItemSwitch(value, std::move(onChange));
    toggle_->setObjectName(QStringLiteral("settingSwitch"));
    line->addWidget(toggle_, 0, Qt::AlignVCenter);
    column->addLayout(line);
    // Both are needed: a help text without showMoreLines is not shown.
    if (options.showMoreLines && options.helpText) {
        auto *help = new MaxLinesLabel(*options.helpText, 100);
        help->setObjectName(QStringLiteral("settingHelp"));
        QFont font = help->font();
        font.setPixelSize(sp(kHelpSize));
        help->setFont(font);
        help->setColour(tokens.color_text_8());
        column->addWidget(help);
    }
}

bool SwitchSettingRow::value() const { return toggle_->value(); }

void SwitchSettingRow::setValue(bool value) { toggle_->setValue(value); }

// checked_ starts as the opposite of the wanted value, because setChecked returns early when
// nothing changes; this way the first call does set the mark's image and object name.
CheckSettingRow::CheckSettingRow(const QString &title, bool checked, std::function<void()> onTap, QWidget *trailing)
    : TapArea(std::move(onTap)), checked_(!checked) {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    setMinimumHeight(du(spacing::kCheckRowHeight));
    line_ = new QHBoxLayout(this);
    line_->setContentsMargins(du(spacing::kLeft), du(spacing::kRowVertical), du(spacing::kRight),
                              du(spacing::kRowVertical));
    line_->setSpacing(du(spacing::kTitleGap));
    MaxLinesLabel *label = titleLabel(title);
    line_->addWidget(label, 1, Qt::AlignVCenter);
    mark_ = new AssetImage(QString(), QSizeF(du(kCheckSide), du(kCheckSide)), tokens.color_symbol_19());
    mark_->setFixedSize(du(kCheckSide), du(kCheckSide));
    line_->addWidget(mark_, 0, Qt::AlignVCenter);
    setChecked(checked);
    // Must follow the adding of the mark, since the trailing widget is inserted before the last
    // item.
    setTrailing(trailing);
}

// An unchecked row keeps the mark with an empty image at its fixed size, so the title's width does
// not jump when the choice moves.
void CheckSettingRow::setChecked(bool checked) {
    if (checked == checked_) return;
    checked_ = checked;
    mark_->setAssetPath(checked ? OVImgUtils::svgImgName(kCheckMark) : QString());
    mark_->setObjectName(checked ? QStringLiteral("settingCheck") : QStringLiteral("settingCheckSpace"));
}

// The row owns the trailing widget: the old one is deleted at once, and null just removes it.
// Passing the current widget again returns early, as it would otherwise be deleted and then
// inserted.
void CheckSettingRow::setTrailing(QWidget *trailing) {
    if (trailing == trailing_) return;
    delete trailing_;
    trailing_ = trailing;
    // Before the check mark.
    if (trailing) line_->insertWidget(line_->count() - 1, trailing, 0, Qt::AlignVCenter);
}

// The rows must not be null, because layOut calls into them to set their stacking order. Placing
// them in the column makes them children of the card.
SettingCard::SettingCard(const QList<QWidget *> &rows, QWidget *parent) : RoundedCard(du(12), parent), rows_(rows) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, du(spacing::kCardVertical), 0, du(spacing::kCardVertical));
    column_->setSpacing(0);
    layOut();
}

// An index out of range is clamped: with three rows, -1 inserts at the front and 9 appends at
// position 3.
void SettingCard::insertRow(qsizetype index, QWidget *row) {
    rows_.insert(qBound(qsizetype(0), index, rows_.size()), row);
    layOut();
}

// A widget that is not a row of this card is left alone. Otherwise the card disposes of the row,
// so the caller must not keep using the pointer.
void SettingCard::removeRow(QWidget *row) {
    if (!rows_.removeOne(row)) return;
    // Hidden before it loses its parent, since a widget without a parent counts as a window of its
    // own.
    row->hide();
    row->setParent(nullptr);
    // Deferred, so that a row removed from within its own tap handler lives until control is back
    // in the event loop.
    row->deleteLater();
    layOut();
}

// Empties the column and fills it again from rows_, putting a divider before each row but the
// first: three rows get two dividers, one row none. The stacking pass at the end goes backwards,
// so for A, B, C it puts B under C and then A under B.
void SettingCard::layOut() {
    // Dividers go at once: a card counted right after a change has only those between its rows.
    while (QLayoutItem *item = column_->takeAt(0)) {
        // Uses dynamic_cast because Divider has no Q_OBJECT, which qobject_cast needs. The item
        // has already been taken out, so the column does not try to drop it again when the divider
        // dies.
        if (auto *divider = dynamic_cast<Divider *>(item->widget())) delete divider;
        // Deletes only the layout's item; the row widget stays alive and is added again below.
        delete item;
    }
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        if (i > 0) column_->addWidget(new Divider);
        column_->addWidget(rows_[i]);
    }
    // Children in the order the rows show, for whoever lists them (tests, accessibility): a row
    // inserted later would otherwise come last.
    for (qsizetype i = rows_.size() - 1; i > 0; --i) rows_[i - 1]->stackUnder(rows_[i]);
}

// Returns a row without a parent; the card it is placed in becomes its owner. The same holds for
// the switch and check rows made below.
ArrowSettingRow *arrowSettingItemWidget(std::function<void()> onTap, const QString &title,
                                        const ArrowSettingItemOptions &options, const QString &objectName) {
    auto *row = new ArrowSettingRow(std::move(onTap), title, options);
    row->setObjectName(objectName);
    return row;
}

SwitchSettingRow *switchItemSettingView(bool value, std::function<void()> onChange, const QString &title,
                                        const SwitchItemSettingOptions &options, const QString &objectName) {
    auto *row = new SwitchSettingRow(value, std::move(onChange), title, options);
    row->setObjectName(objectName);
    return row;
}

CheckSettingRow *checkSettingRow(const QString &title, bool checked, std::function<void()> onTap,
                                 const QString &objectName, QWidget *trailing) {
    auto *row = new CheckSettingRow(title, checked, std::move(onTap), trailing);
    row->setObjectName(objectName);
    return row;
}

// The object name is set after the rows are laid out, which does not depend on it. With no parent
// given, the caller has to place the card in a layout or delete it.
SettingCard *settingCard(const QList<QWidget *> &rows, QWidget *parent, const QString &objectName) {
    auto *card = new SettingCard(rows, parent);
    card->setObjectName(objectName);
    return card;
}

}  // namespace ov

#include "moc_setting_items.cpp"
