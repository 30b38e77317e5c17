/*
 * Lays out the add form, the list and the batch bar, and keeps them in step with the controller.
 * Taps and typed text go to the controller; its list update leads to refresh(), which copies
 * entries, ticks and batch mode into the widgets and then fits the box's height. The widgets
 * change no list state of their own, so a tap shows only once the controller has reported it. The
 * form's text is the exception: it has its own two-way link to the controller's text.
 */
#include "orvane/pages/account_setting/subpage/rule_list/rule_list_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/pages/account_setting/subpage/rule_list/list_card.h"
#include "orvane/pages/account_setting/subpage/rule_list/rule_list_logic.h"
#include "orvane/pages/account_setting/subpage/rule_list/rule_list_model.h"
#include "orvane/pages/account_setting/subpage/rule_list/tick_mark.h"
#include "orvane/pages/account_setting/widgets/text_edit.h"
#include "orvane/utils/design_units.h"
#include "orvane/widgets/flat_text_button.h"
#include "orvane/widgets/liner_gradient_button.h"
#include "orvane/widgets/ov_text_style.h"
#include "orvane/widgets/page_parts.h"
#include "orvane/widgets/plain_label.h"
#include "orvane/widgets/tap_area.h"

namespace ov {

namespace {

// What the page shows around the box: outside batch mode, and with the batch bar.
constexpr int kChrome = 291;
// This must stay kChrome plus kBatchBarHeight, 291 + 80 = 371, or the box is sized for a bar of
// another height.
constexpr int kBatchChrome = 371;
constexpr int kBatchBarHeight = 80;

// The style must carry a colour, as it is dereferenced without a check.
QLabel *label(const QString &text, const OVTextStyle &style, const QString &name, QWidget *parent) {
    auto *shown = new PlainLabel(text, parent);
    shown->setObjectName(name);
    shown->setFont(style.font(shown->font()));
    QPalette palette = shown->palette();
    palette.setColor(QPalette::WindowText, *style.color);
    shown->setPalette(palette);
    return shown;
}

}  // namespace

RuleListBox::RuleListBox(RuleListLogic &logic, QWidget *parent)
    : QListView(parent), logic_(logic), model_(new RuleListModel(this)) {
    setObjectName(QStringLiteral("ruleList"));
    setModel(model_);
    setItemDelegate(new RuleListDelegate(this));
    // The view may take one row's size for all of them, which holds because the delegate's
    // sizeHint does not depend on the entry.
    setUniformItemSizes(true);
    // Ticks live in the controller and reach the rows through the model, so the view's own
    // selection stays off.
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(false);
    // Neither the viewport nor the list fills its background, so the card behind shows through.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setCursor(Qt::PointingHandCursor);
    useThinScrollBar(this);
}

void RuleListBox::mouseReleaseEvent(QMouseEvent *event) {
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    // The event's position is in viewport coordinates, the same ones indexAt and visualRect use,
    // so a scrolled list needs no correction.
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    if (!index.isValid()) return;
    if (model_->isBatch()) {
        logic_.toggleSelected(index.row());
    } else if (RuleListDelegate::deleteRect(visualRect(index)).adjusted(-du(8), -du(8), du(8), du(8)).contains(at)) {
        // Deletion names the entry by its text, while ticking above goes by row number.
        logic_.delEntries({index.data().toString()});
    }
}

// Builds every widget before the first refresh, because refresh() reaches into the header, the
// box, the batch bar and the title bar's button without null checks.
RuleListView::RuleListView(RuleListLogic &logic, RuleListTexts texts, Qt::InputMethodHints fieldHints, QWidget *parent)
    : QWidget(parent), logic_(logic) {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    titleBar_ = new PageTitleBar(texts.title, false, this);
    batchAction_ = new FlatTextButton(QString(), tokens.color_text_1(), sp(15), 500);
    batchAction_->setObjectName(QStringLiteral("ruleBatchAction"));
    batchAction_->setCursor(Qt::PointingHandCursor);
    connect(batchAction_, &QAbstractButton::clicked, this, [this] { logic_.toggleBatch(); });
    titleBar_->setTrailing(batchAction_);
    column->addWidget(titleBar_);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(du(16), du(4), du(16), du(16));
    body->setSpacing(0);
    body->addWidget(makeForm(texts, fieldHints));
    header_ = label(texts.listHeader, {tokens.color_text_8(), double(sp(13)), 500, {}, {}}, QStringLiteral("ruleListHeader"),
                    this);
    header_->setContentsMargins(du(4), du(20), 0, du(8));
    body->addWidget(header_);
    auto *card = new ListCard(du(12), this);
    card->setObjectName(QStringLiteral("ruleListCard"));
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    box_ = new RuleListBox(logic_, card);
    cardColumn->addWidget(box_);
    body->addWidget(card);
    // The stretch takes the height the box leaves over, which keeps the form and the list at the
    // top and the batch bar at the bottom edge.
    body->addStretch(1);
    column->addLayout(body, 1);
    column->addWidget(makeBatchBar());

    logic_.listen(this, RuleListLogic::kListUpdate, [this] { refresh(); });
    // The batch action and the delete button were made with empty texts, and the model is still
    // empty; this first call fills them from the controller's present state.
    refresh();
}

// Builds the heading, the description and the entry field with its add button. The field is bound
// to the controller's text, so a half-typed entry survives when the view is built again.
QWidget *RuleListView::makeForm(const RuleListTexts &texts, Qt::InputMethodHints fieldHints) {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    auto *form = new QWidget(this);
    form->setObjectName(QStringLiteral("ruleAddForm"));
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(du(4), du(8), du(4), 0);
    column->setSpacing(du(6));
    column->addWidget(label(texts.addHeading, {tokens.color_text_1(), double(sp(16)), 600, {}, {}},
                            QStringLiteral("ruleAddHeading"), form));
    QLabel *description = label(texts.description, {tokens.color_text_8(), double(sp(13)), 400, {}, {}},
                                QStringLiteral("ruleAddDescription"), form);
    description->setWordWrap(true);
    column->addWidget(description);
    column->addSpacing(du(6));

    auto *fieldCard = new ListCard(du(12), form);
    fieldCard->setFixedHeight(du(48));
    auto *row = new QHBoxLayout(fieldCard);
    row->setContentsMargins(du(16), 0, du(8), 0);
    row->setSpacing(du(8));
    field_ = new QLineEdit(fieldCard);
    field_->setObjectName(QStringLiteral("ruleAddField"));
    field_->setPlaceholderText(texts.addHeading);
    field_->setInputMethodHints(fieldHints);
    field_->setFrame(false);
    field_->setFont(OVTextStyle{{}, double(sp(15)), 400, {}, {}}.font(field_->font()));
    QPalette palette = field_->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, tokens.color_text_1());
    palette.setColor(QPalette::PlaceholderText, tokens.color_text_2());
    field_->setPalette(palette);
    TextEditingController *controller = logic_.textController();
    field_->setText(controller->text());
    // textEdited fires for the user's edits but not for setText, so text coming from the
    // controller is not sent back to it.
    connect(field_, &QLineEdit::textEdited, controller, &TextEditingController::setText);
    connect(controller, &TextEditingController::changed, field_, [this](const QString &text) {
        // Text typed here comes back through changed with the same value. Setting it again would
        // move the cursor to the end in the middle of an edit, so equal text is skipped.
        if (field_->text() != text) field_->setText(text);
    });
    row->addWidget(field_, 1);
    auto *add = new FlatTextButton(S::current().add(), tokens.color_text_1(), sp(15), 600, fieldCard);
    add->setObjectName(QStringLiteral("ruleAddButton"));
    add->setCursor(Qt::PointingHandCursor);
    connect(add, &QAbstractButton::clicked, this, [this] {
        field_->clearFocus();
        logic_.tapAdd();
    });
    row->addWidget(add);
    column->addWidget(fieldCard);
    return form;
}

// Builds the bar with select-all on the left and the delete button on the remaining width. The
// mark starts unticked and the button without text; refresh() sets both, and also decides whether
// the bar shows.
QWidget *RuleListView::makeBatchBar() {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    batchBar_ = new ListCard(0, this);
    batchBar_->setObjectName(QStringLiteral("ruleBatchBar"));
    batchBar_->setFixedHeight(du(kBatchBarHeight));
    auto *row = new QHBoxLayout(batchBar_);
    row->setContentsMargins(du(20), 0, du(20), 0);
    row->setSpacing(du(16));
    auto *selectAll = new TapArea([this] { logic_.selAll(); }, batchBar_);
    selectAll->setObjectName(QStringLiteral("ruleSelectAll"));
    auto *selectRow = new QHBoxLayout(selectAll);
    selectRow->setContentsMargins(0, du(8), du(4), du(8));
    selectRow->setSpacing(du(8));
    selectAllMark_ = new TickMark(false, du(RuleListDelegate::kIconSide), selectAll);
    selectAllMark_->setObjectName(QStringLiteral("ruleSelectAllMark"));
    selectRow->addWidget(selectAllMark_);
    selectRow->addWidget(label(S::current().domain_sel_all(), {tokens.color_text_1(), double(sp(15)), 400, {}, {}},
                               QStringLiteral("ruleSelectAllLabel"), selectAll));
    row->addWidget(selectAll);
    LinerGradientButton::Options options;
    options.height = 44;
    // Both ends of the gradient have the same colour, which gives a plain fill.
    options.colours = QList<QColor>{tokens.color_text_4(), tokens.color_text_4()};
    options.textStyle = OVTextStyle{QColor(Qt::white), double(sp(16)), 600, {}, {}};
    options.onTap = [this] { logic_.deleteSelected(); };
    batchDelete_ = new LinerGradientButton(QString(), options, batchBar_);
    batchDelete_->setObjectName(QStringLiteral("ruleBatchDelete"));
    row->addWidget(batchDelete_, 1);
    return batchBar_;
}

// The box is as high as its rows until the window runs out, and then it scrolls. With du() leaving
// numbers unchanged, 3 rows need 3 * 58 = 174 and get it in a window 800 high; 20 rows need 1160
// but get 800 - 291 = 509, or 429 in batch mode. A window lower than the chrome gives 0, not a
// negative height.
int RuleListView::boxHeight(int rows, int windowHeight, bool batch) {
    const int rowsHeight = rows * (du(RuleListDelegate::kRowHeight) + RuleListDelegate::kDivider);
    return std::max(0, std::min(rowsHeight, windowHeight - du(batch ? kBatchChrome : kChrome)));
}

// Brings every part that depends on the list up to date in one pass. It holds no memory of what
// changed, so it can be called at any time after construction; the model and the tick mark drop
// unchanged values themselves.
void RuleListView::refresh() {
    const QStringList &entries = logic_.entries();
    const bool batch = logic_.isBatch();
    const bool severalRows = entries.size() >= 2;
    box_->ruleModel()->setState(entries, logic_.selIndexes(), batch);
    batchAction_->setVisible(severalRows);
    const QString action = batch ? S::current().exit_mg() : S::current().domain_batch();
    // The button goes back to the title bar only when its text changes, that is when batch mode is
    // switched, and not on each tick.
    if (batchAction_->text() != action) {
        batchAction_->setText(action);
        titleBar_->setTrailing(batchAction_);
    }
    header_->setVisible(!entries.isEmpty());
    // The box's parent is the card around it. Hiding the card, not just the box, keeps an empty
    // frame from staying on the page.
    box_->parentWidget()->setVisible(!entries.isEmpty());
    batchBar_->setVisible(batch && severalRows);
    selectAllMark_->setTicked(logic_.isSelAll());
    batchDelete_->setText(S::current().domain_del(logic_.selIndexes().size()));
    // The height depends on the number of entries and on batch mode, so it is fitted after each
    // update, not only when the window changes.
    fitBox();
}

void RuleListView::fitBox() {
    // A view without a parent is its own window, so the height found during construction may not
    // be the real window's. The show and resize handlers fit the box again once the view is in
    // place.
    const int windowHeight = window() ? window()->height() : int(DesignUnits::kDesignSize.height());
    box_->setFixedHeight(boxHeight(int(logic_.entries().size()), windowHeight, logic_.isBatch()));
}

void RuleListView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    fitBox();
}

void RuleListView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    fitBox();
}

}  // namespace ov

#include "moc_rule_list_view.cpp"
