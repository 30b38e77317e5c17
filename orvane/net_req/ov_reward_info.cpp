/*
 * Converts the referral record between the service's JSON and its typed form, checking once after
 * all reads and writing the four keys in a fixed order.
 */
#include "orvane/net_req/ov_reward_info.h"

#include "orvane/utils/json_reader.h"

namespace ov {

std::optional<OVRewardInfo> OVRewardInfo::fromJson(const QJsonObject &json, QString *error) {
    JsonReader read(json);
    OVRewardInfo info;
    info.sonsCount = read.optInt(QStringLiteral("sonsCount"));
    info.rewardsCount = read.optInt(QStringLiteral("rewardsCount"));
    info.hasUpper = read.optBool(QStringLiteral("hasUpper"));
    info.referUserName = read.optText(QStringLiteral("referUserName"));
    // One wrong kind drops the whole record, so the caller never sees a partly filled one.
    if (!read.ok()) {
        if (error) *error = read.error();
        return std::nullopt;
    }
    return info;
}

OrderedJson OVRewardInfo::toJson() const {
    return OrderedJson::Object{
        {"sonsCount", OrderedJson::orNull(sonsCount)},
        {"rewardsCount", OrderedJson::orNull(rewardsCount)},
        {"hasUpper", OrderedJson::orNull(hasUpper)},
        {"referUserName", OrderedJson::orNull(referUserName)},
    };
}

}  // namespace ov
