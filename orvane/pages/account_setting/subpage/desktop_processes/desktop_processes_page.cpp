/*
 * Shows the process names as a list of tickable rows and passes taps and typed names to the
 * controller. A tap travels from ProcessListBox to the controller's onChanged, and the result
 * comes back through the "list" update, whose refresh copies the controller's lists into
 * ProcessListModel. The view never changes a tick itself, so a refused one leaves the row as it
 * was. The content is made by a theme builder and can be remade, while the controller belongs to
 * the page and keeps the lists. The two concrete pages supply the controller and texts and handle
 * its registration.
 */
#include "orvane/pages/account_setting/subpage/desktop_processes/desktop_processes_page.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/pages/account_setting/subpage/desktop_processes/desktop_processes_logic.h"
#include "orvane/pages/account_setting/subpage/rule_list/list_card.h"
#include "orvane/pages/account_setting/subpage/rule_list/tick_mark.h"
#include "orvane/pages/account_setting/widgets/text_edit.h"
#include "orvane/route/page_registry.h"
#include "orvane/route/routes.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/design_units.h"
#include "orvane/utils/detached.h"
#include "orvane/widgets/common_alert_widget.h"
#include "orvane/widgets/flat_text_button.h"
#include "orvane/widgets/ov_text_style.h"
#include "orvane/widgets/ov_theme_builder.h"
#include "orvane/widgets/page_parts.h"
#include "orvane/widgets/plain_label.h"

namespace ov {

namespace {

// Objects at namespace scope, so both routes receive their factories during static initialisation.
// A page is made only when its factory runs.
const PageRegistration desktopProcessesDirectRegistration(Routes::disallowedProcessPage,
                                                          [] { return new DesktopDisallowedProcessesPage; });
const PageRegistration desktopProcessesProxyRegistration(Routes::forcedProxyProcessPage,
                                                         [] { return new DesktopForcedProxyProcessesPage; });

// Design units, not pixels: each use goes through du().
constexpr int kPadding = 16;
constexpr int kTickSide = 22;

// Paints one row: name, tick and the divider below. It takes the tick's place from
// ProcessListBox::tickRect and reads both values from the model, holding no state of its own.
class ProcessRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const OVDesignToken &tokens = OVThemeManager::shared().tokens();
        // The item is one pixel taller than this rectangle. The extra pixel belongs to the
        // divider, so text and tick are centred without it.
        const QRect row(option.rect.left(), option.rect.top(), option.rect.width(), du(ProcessListBox::kRowHeight));
        const QRect tick = ProcessListBox::tickRect(row);
        paintTickMark(*painter, QRectF(tick), index.data(ProcessListModel::TickedRole).toBool());
        QFont font = option.font;
        font.setPixelSize(sp(15));
        painter->save();
        painter->setFont(font);
        painter->setPen(tokens.color_text_1());
        // The text stops 12 units before the tick. If du() returned its argument, a row 360 wide
        // starting at 0 would have its tick at 322, so the text would be 322 - 12 - 0 - 16 = 294
        // wide, from 16 up to 310. Longer names end in an ellipsis.
        const QRect textBox(row.left() + du(kPadding), row.top(), tick.left() - du(12) - row.left() - du(kPadding), row.height());
        painter->drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, textBox.width()));
        // The last row has no divider. For the others it fills the spare pixel just under the row,
        // inset on both sides.
        if (index.row() + 1 < index.model()->rowCount())
            painter->fillRect(QRect(row.left() + du(kPadding), row.bottom() + 1, row.width() - 2 * du(kPadding), 1),
                              tokens.color_border_2());
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override {
        // The added pixel is the divider's. ProcessListBox::sizeHint and the maximum height set in
        // makeContent count rows with the same sum, so all three must change together.
        return QSize(option.rect.width(), du(ProcessListBox::kRowHeight) + 1);
    }
};

// The banner across the page: the page's own text, "," and the reboot note.
QLabel *banner(const QString &text, QWidget *parent) {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    auto *label =
        new PlainLabel(text + QStringLiteral(",") + S::current().mine_vpn_setting_system_extension_help(), parent);
    label->setObjectName(QStringLiteral("processBanner"));
    label->setWordWrap(true);
    label->setContentsMargins(du(16), du(10), du(16), du(10));
    label->setFont(OVTextStyle{{}, double(sp(13)), 400, {}, {}}.font(label->font()));
    // Without this the label would not paint the Window colour set below.
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, tokens.color_text_8());
    palette.setColor(QPalette::Window, contentCardColour());
    label->setPalette(palette);
    return label;
}

}  // namespace

void ProcessListModel::setState(const QStringList &names, const QStringList &ticked) {
    // Different names mean different rows, so the view has to drop its indexes: a full reset. When
    // only ticks differ, the rows stay and are merely repainted.
    if (names != names_) {
        beginResetModel();
        names_ = names;
        ticked_ = ticked;
        endResetModel();
        return;
    }
    if (ticked == ticked_) return;
    ticked_ = ticked;
    // With no rows there is no valid range to report. With three names it runs from row 0 to row
    // 2.
    if (!names_.isEmpty()) emit dataChanged(index(0), index(int(names_.size()) - 1));
}

// The list is flat: rows exist only under the invalid root index, and a row has no children.
int ProcessListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(names_.size()); }

QVariant ProcessListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= names_.size()) return {};
    if (role == Qt::DisplayRole) return names_.at(index.row());
    // The comparison is exact and case-sensitive, so "App" ticked does not tick "app".
    if (role == TickedRole) return ticked_.contains(names_.at(index.row()));
    return {};
}

ProcessListBox::ProcessListBox(DesktopProcessesLogic &logic, QWidget *parent)
    : QListView(parent), logic_(logic), model_(new ProcessListModel(this)) {
    setObjectName(QStringLiteral("processList"));
    setModel(model_);
    setItemDelegate(new ProcessRowDelegate(this));
    // Lets the view measure one row and use that size for all. This holds because the delegate's
    // height does not depend on the row's content.
    setUniformItemSizes(true);
    // Ticks are the only state a row shows, so selection and focus are off and taps are handled in
    // mouseReleaseEvent.
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The viewport and the view are both left unfilled so that the card behind them shows through.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setCursor(Qt::PointingHandCursor);
    useThinScrollBar(this);
}

QSize ProcessListBox::sizeHint() const {
    // Asks for the height of all the rows, so scrolling starts only when the layout grants less.
    return QSize(QListView::sizeHint().width(), model_->rowCount() * (du(kRowHeight) + 1));
}

QRect ProcessListBox::tickRect(const QRect &row) {
    const int side = du(kTickSide);
    // QRect::right() is the last pixel inside the row, hence the + 1. With du() returning its
    // argument and a row 360 wide from 0, the left edge is 359 - 16 - 22 + 1 = 322; the tick
    // covers 322 to 343 and leaves 16 pixels to the right.
    return QRect(row.right() - du(kPadding) - side + 1, row.top() + (du(kRowHeight) - side) / 2, side, side);
}

void ProcessListBox::mouseReleaseEvent(QMouseEvent *event) {
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    // The whole row is the target, not just the tick, and the row under the pointer at release
    // counts. A release below the last row gives an invalid index and does nothing.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) return;
    const bool ticked = index.data(ProcessListModel::TickedRole).toBool();
    // Sends the opposite of the tick now shown. The model stays untouched until the controller's
    // update arrives.
    startDetached(logic_.onChanged(index.data().toString(), !ticked), "tick an application");
}

DesktopProcessesPage::DesktopProcessesPage(DesktopProcessesLogic *logic, std::function<QString()> title,
                                           std::function<QString()> banner, QWidget *parent)
    : QWidget(parent), logic_(logic), title_(std::move(title)), banner_(std::move(banner)) {
    // The page takes ownership, so the controller is deleted with it. Coroutines still waiting
    // then find their QPointer null.
    logic_->setParent(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new OVThemeBuilder([this]() -> QWidget * {
        // The page's own background lies outside the built content, so it has to be repainted
        // separately when the content is remade.
        update();
        return makeContent();
    }, this));
    startDetached(logic_->onInit(), "list the applications");
}

QWidget *DesktopProcessesPage::makeContent() {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Title, banner and button texts are looked up on each build, so remade content shows the
    // current strings.
    auto *bar = new PageTitleBar(title_(), false, content);
    auto *add = new FlatTextButton(S::current().add(), tokens.color_text_1(), sp(15), 500);
    add->setObjectName(QStringLiteral("processAddAction"));
    add->setCursor(Qt::PointingHandCursor);
    connect(add, &QAbstractButton::clicked, this, [this] { _showInputDialog(); });
    bar->setTrailing(add);
    column->addWidget(bar);
    column->addWidget(banner(banner_(), content));
    auto *card = new ListCard(du(12), content);
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(0, du(2), 0, du(2));
    auto *list = new ProcessListBox(*logic_, card);
    cardColumn->addWidget(list);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(du(16), du(12), du(16), du(16));
    body->addWidget(card);
    // Takes up the spare height, keeping a short list at the top of the page.
    body->addStretch(1);
    column->addLayout(body, 1);
    auto refresh = [this, list, card] {
        const QStringList &names = logic_->shownApplications();
        list->processModel()->setState(names, logic_->tickedProcesses());
        // As tall as its rows, scrolling once they fill the page.
        list->setMaximumHeight(int(names.size()) * (du(ProcessListBox::kRowHeight) + 1));
        // The size hint depends on the model's row count, so the layout has to be told to ask
        // again.
        list->updateGeometry();
        // With no names the card would be an empty frame, so it is hidden.
        card->setVisible(!names.isEmpty());
    };
    logic_->listen(list, DesktopProcessesLogic::kListUpdate, refresh);
    // New content may come after the controller's last update, so it is filled at once. Before
    // onInit has finished there are no names and the card starts hidden.
    refresh();
    return content;
}

void DesktopProcessesPage::_showInputDialog() {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    // The dialog is not a child of this page, so its callbacks check that the controller still
    // exists before using it.
    QPointer<DesktopProcessesLogic> logic(logic_);
    CommonAlertWidget::Options options;
    // Closing is left to addProcess, which dismisses the dialog only once the name is taken.
    options.autoCallBackRight = false;
    options.rightBtnTitle = S::current().confirm();
    options.rightTitleBtnColor = tokens.color_text_1();
    // The text lives in the controller's input object, which is where both pasting and Confirm
    // reach it.
    auto *input = new TextEdit(logic_->inputController(), [logic] {
        if (logic) logic->onPaste();
    }, S::current().add_app_hint());
    input->setObjectName(QStringLiteral("processAddInput"));
    options.contentWidget = input;
    options.rightBtnTapped = [logic] {
        if (logic) startDetached(logic->addProcess(logic->inputController()->text()), "add an application");
    };
    CommonAlertWidget::show(QString(), S::current().add_app(), options);
}

void DesktopProcessesPage::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // The colour is read at each paint, so a repaint is enough to follow a theme change.
    painter.fillRect(rect(), OVThemeManager::shared().tokens().color_bg_2());
}

DesktopDisallowedProcessesPage::DesktopDisallowedProcessesPage(QWidget *parent)
    : DesktopProcessesPage(new DesktopDisallowedProcessesPageLogic, [] { return S::current().per_app_proxy(); },
                           [] { return S::current().per_app_proxy_tips(); }, parent) {
    setObjectName(QStringLiteral("desktopDisallowedProcessesPage"));
    // The cast holds because this constructor has just passed that very type to the base. If a
    // controller of this type is already registered, it stays and this one is left out.
    ControllerRegistry::shared().putIfAbsent(static_cast<DesktopDisallowedProcessesPageLogic *>(&processLogic()));
}

DesktopDisallowedProcessesPage::~DesktopDisallowedProcessesPage() {
    // Removes the entry only if it is this page's own, so closing a second page does not
    // unregister the first one's controller. This runs before the base destructors delete the
    // controller, so the registry is not left pointing at it.
    if (ControllerRegistry::shared().find<DesktopDisallowedProcessesPageLogic>() == &processLogic())
        ControllerRegistry::shared().remove<DesktopDisallowedProcessesPageLogic>();
}

DesktopForcedProxyProcessesPage::DesktopForcedProxyProcessesPage(QWidget *parent)
    : DesktopProcessesPage(new DesktopForcedProxyProcessesPageLogic, [] { return S::current().app_force_proxy_item(); },
                           [] { return S::current().app_force_proxy_tips(); }, parent) {
    setObjectName(QStringLiteral("desktopForcedProxyProcessesPage"));
    // Registered under its own type, so it does not compete with the forced-direct page's
    // controller.
    ControllerRegistry::shared().putIfAbsent(static_cast<DesktopForcedProxyProcessesPageLogic *>(&processLogic()));
}

DesktopForcedProxyProcessesPage::~DesktopForcedProxyProcessesPage() {
    // As on the forced-direct page, only this page's own controller is removed, while it still
    // exists.
    if (ControllerRegistry::shared().find<DesktopForcedProxyProcessesPageLogic>() == &processLogic())
        ControllerRegistry::shared().remove<DesktopForcedProxyProcessesPageLogic>();
}

}  // namespace ov

#include "moc_desktop_processes_page.cpp"
