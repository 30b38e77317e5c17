#pragma once

#include "orvane/pages/notices_list/notice_model.h"
#include "orvane/widgets/page_parts.h"

namespace ov {

class ElidedLabel;
class HtmlBodyView;

// One notice of the notifications list: the card with its icon, title, unread marker (only for
// a notice with a link), HTML body and, for a notice with a link, a "Know more" label.
class NoticeCard : public TapCard {
    Q_OBJECT

public:
    explicit NoticeCard(const NoticeModel &notice, QWidget *parent = nullptr);

    static bool hasLink(const NoticeModel &notice) { return notice.url && !notice.url->isEmpty(); }
    // Shows the marker while `readed` is false (a notice with a link only).
    void setReaded(bool readed);
    HtmlBodyView *body() const { return body_; }

private:
    bool hasLink_;
    QWidget *marker_ = nullptr;
    HtmlBodyView *body_;
};

}  // namespace ov
