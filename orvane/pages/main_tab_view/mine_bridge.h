#pragma once

#include <QCoro/QCoroTask>

namespace ov {

// The Mine tab's red dot: on for a signed-in guest or a signed-in account without a record or
// without an e-mail address; otherwise on while an update is available, else while the
// community page has not been opened.
class MineBridge {
public:
    static QCoro::Task<bool> compute();
};

}  // namespace ov
