#pragma once

#include "orvane/pages/notices_list/notice_list_model.h"

namespace ov {

// What the notifications page shows: the last list the service sent (none at first).
struct NoticesListPageState {
    NoticeListModel model;
};

}  // namespace ov
