#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include "orvane/pages/notices_list/notices_list_page_state.h"
#include "orvane/utils/ov_logic.h"

namespace ov {

// The notifications list's controller, one per run: reloads the list, marks notices read and
// opens their links. Views rebuild on "list" (a new list) and redraw one row on noticeChanged.
// It also drives the Notifications tab's dot: off until a list arrives, then the list's
// "unread" of the last list that arrived.
class NoticesListPageLogic : public OVLogic {
    Q_OBJECT

public:
    static inline const QString kReadPath = QStringLiteral("/app/customer/ovnoticeReadednd");
    static inline const QString kListUpdate = QStringLiteral("list");

    // The registered controller; registers one when none is.
    static NoticesListPageLogic &obtain();

    explicit NoticesListPageLogic(QObject *parent = nullptr);

    NoticesListPageState &state() { return state_; }
    const NoticesListPageState &state() const { return state_; }

    // Fetches the list; a list that reads replaces the shown one, any failure keeps it. Never
    // raises. Reloads may overlap: the reply that arrives last wins.
    QCoro::Task<void> getNotices();
    // Tells the service that `noticeId` was read, together with every notice that links
    // nowhere; on its answer marks that notice read and reloads. Failures change nothing and
    // never raise.
    QCoro::Task<void> readNotice(qint64 noticeId);
    // Opens a notice's link (a web page or an in-app place).
    void clickNotice(const QString &url);

    // The id list the read request names for a tap on `noticeId`.
    QString readIds(qint64 noticeId) const;
    bool showsUnreadDot() const { return dot_; }

signals:
    void noticeChanged(int index);
    void unreadDotChanged(bool shown);

private:
    void setDot(bool shown);

    NoticesListPageState state_;
    bool dot_ = false;
};

}  // namespace ov
