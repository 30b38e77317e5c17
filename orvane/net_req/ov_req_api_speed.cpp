/*
 * Times one reachability test of a web site through OVReqService::ovTestDomain() and returns
 * milliseconds, or kFailed when the error callback ran.
 */
#include "orvane/net_req/ov_req_api_speed.h"

#include <QElapsedTimer>

#include "orvane/net_req/endpoint_settings.h"
#include "orvane/net_req/ov_req_service.h"

namespace ov {

QCoro::Task<double> OVReqAPISpeed::ovTestGoogle() {
    auto testing = ovTestGoogle(EndpointSettings::speedTestSite(), kTimeout);
    const double ms = co_await testing;
    co_return ms;
}

QCoro::Task<double> OVReqAPISpeed::ovTestGoogle(QString site, std::chrono::seconds timeout) {
    QElapsedTimer clock;
    clock.start();
    double result = 10000;  // only if neither callback ran
    // The callbacks refer to locals of this coroutine, which stay alive because the test is
    // awaited before returning. Nanoseconds are divided as a double: 12500000 ns give 12.5 ms.
    auto testing = OVReqService::shared().ovTestDomain(
        site, [&result](const QString &) { result = kFailed; },
        [&result, &clock](const TestDomainResponse &) { result = double(clock.nsecsElapsed()) / 1e6; }, timeout);
    co_await testing;
    co_return result;
}

}  // namespace ov
