#pragma once

#include <QCoro/QCoroTask>

#include <QString>

#include <chrono>

namespace ov {

// The response time of an outside web site.
class OVReqAPISpeed {
public:
    static constexpr double kFailed = 100000;
    static constexpr std::chrono::seconds kTimeout{10};

    // Milliseconds until the site (EndpointSettings::speedTestSite()) answered, 100000 when it was
    // not reached within 10 s.
    static QCoro::Task<double> ovTestGoogle();
    // The same for another site and limit (tests).
    static QCoro::Task<double> ovTestGoogle(QString site, std::chrono::seconds timeout);
};

}  // namespace ov
