/*
 * Shows the notifications page: it registers the route, asks the controller for the notices when
 * the page is shown, and lays out a title bar above a scrolling column of dates and cards. The
 * controller's state is the single source of the list: a list update rebuilds the whole body,
 * while noticeChanged touches one card. Taps go the other way, to readNotice() and clickNotice().
 * cards_ is in the order of the controller's list, so one index serves both.
 */
#include "orvane/pages/notices_list/notices_list_page.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/pages/notices_list/notice_card.h"
#include "orvane/pages/notices_list/notices_list_page_logic.h"
#include "orvane/utils/design_units.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/outside_text.h"
#include "orvane/widgets/ov_img_utils.h"
#include "orvane/widgets/ov_theme_builder.h"
#include "orvane/widgets/page_parts.h"
#include "orvane/route/page_registry.h"
#include "orvane/widgets/plain_label.h"

namespace ov {

namespace {

// The date line, as the service wrote it.
constexpr qsizetype kMaxDateLength = 40;

// The route is registered while static objects are initialised; the factory makes a new page on
// each call.
const PageRegistration noticesListRegistration(QStringLiteral("/noticesList"), [] { return new NoticesListPage; });

// The page's content in the theme in force; its body follows the controller's list.
class NoticesListContent : public QWidget {
public:
    explicit NoticesListContent(NoticesListPageLogic &logic) : logic_(logic) {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(new PageTitleBar(S::current().notices_title(), false, this));
        body_ = new QVBoxLayout;
        body_->setContentsMargins(0, 0, 0, 0);
        column->addLayout(body_, 1);
        logic_.listen(this, NoticesListPageLogic::kListUpdate, [this] { rebuild(); });
        connect(&logic_, &NoticesListPageLogic::noticeChanged, this, [this](int index) {
            // The index is checked against the cards on show, and the model is then read at the
            // same index. The controller's list must therefore not become shorter without a
            // kListUpdate, which rebuilds cards_.
            if (index >= 0 && index < cards_.size() && cards_[index]) {
                cards_[index]->setReaded(logic_.state().model.notice.at(index).readed);
            }
        });
        // The controller may already hold notices, so the body is filled at once and not only on
        // the next update.
        rebuild();
    }

private:
    void rebuild() {
        // The scroll position has to be read before the old view is deleted; it is 0 when the
        // empty state was showing.
        const int offset = scroll_ ? scroll_->verticalScrollBar()->value() : 0;
        // shown_ is a guarded pointer, so on the first call this deletes null, which does nothing.
        // Deleting a widget also takes it out of the layout.
        delete shown_;
        cards_.clear();
        scroll_ = nullptr;
        const QList<NoticeModel> &notices = logic_.state().model.notice;
        if (notices.isEmpty()) {
            shown_ = new EmptyStateView(OVImgUtils::svgImgName(QStringLiteral("empty.svg")),
                                        S::current().no_notifications(), this);
            body_->addWidget(shown_);
            return;
        }
        auto *list = new QWidget;
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(du(16), du(4), du(16), du(16));
        column->setSpacing(du(8));
        const QColor dateColour = OVThemeManager::shared().tokens().color_text_2();
        for (const NoticeModel &notice : notices) {
            auto *date = new PlainLabel(outsideText(notice.createTime, kMaxDateLength), list);
            date->setObjectName(QStringLiteral("noticeDate"));
            date->setAlignment(Qt::AlignCenter);
            QFont font = date->font();
            font.setPixelSize(sp(12));
            date->setFont(font);
            QPalette palette = date->palette();
            palette.setColor(QPalette::WindowText, dateColour);
            date->setPalette(palette);
            column->addSpacing(du(6));
            column->addWidget(date);
            auto *card = new NoticeCard(notice, list);
            // The tap handler keeps copies of the id and the address, because `notice` refers into
            // the controller's list, which can change before the tap.
            const qint64 id = notice.noticeId;
            const QString url = notice.url.value_or(QString());
            connect(card, &TapCard::tapped, this, [this, id, url] {
                // Every tap asks for the notice to be marked read, with or without a link; only an
                // address that is not empty goes on to clickNotice().
                startDetached(logic_.readNotice(id), "mark a notice read");
                if (!url.isEmpty()) logic_.clickNotice(url);
            });
            column->addWidget(card);
            cards_ << card;
        }
        // The stretch takes up spare height, so a few notices stay at the top instead of spreading
        // out.
        column->addStretch(1);
        scroll_ = contentScrollArea(list, this);
        scroll_->setObjectName(QStringLiteral("noticesList"));
        shown_ = scroll_;
        body_->addWidget(shown_);
        if (offset > 0) {
            QPointer<QScrollArea> keep(scroll_);
            // The new area is not laid out yet, so its scroll bar has no range and would clamp the
            // value. Waiting for the event loop lets the layout come first; if the list is now
            // shorter, the value stops at the new end.
            QTimer::singleShot(0, scroll_, [keep, offset] {
                if (keep) keep->verticalScrollBar()->setValue(offset);
            });
        }
    }

    NoticesListPageLogic &logic_;
    QVBoxLayout *body_;
    QPointer<QWidget> shown_;
    QPointer<QScrollArea> scroll_;
    QList<QPointer<NoticeCard>> cards_;
};

}  // namespace

NoticesListPage::NoticesListPage(QWidget *parent) : QWidget(parent), logic_(NoticesListPageLogic::obtain()) {
    setObjectName(QStringLiteral("noticesListPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The page's own background is repainted along with the new content, since paintEvent() reads
    // its colour from the theme in force.
    theme_ = new OVThemeBuilder([this]() -> QWidget * {
        update();
        return new NoticesListContent(logic_);
    }, this);
    column->addWidget(theme_);
}

void NoticesListPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; they do not reload the list.
    if (!event->spontaneous()) startDetached(logic_.getNotices(), "reload the notices");
}

void NoticesListPage::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), OVThemeManager::shared().tokens().color_bg_2());
}

}  // namespace ov

#include "moc_notices_list_page.cpp"
