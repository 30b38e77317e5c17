#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace ov {

// The community flag: true while the user has never opened the community page (it drives a
// red dot). Read from the store once per process, then kept.
class OvConfigs {
public:
    static OvConfigs &shared();

    QCoro::Task<bool> getNewCommunity();
    // The community page was opened: clears the flag, stores false and fires
    // "keyCommunityRead" once. Does nothing before the flag was first read.
    void newCommunity();

private:
    bool value_ = false;
    bool read_ = false;
};

}  // namespace ov
