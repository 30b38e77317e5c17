#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

#include "orvane/utils/ordered_json.h"

namespace ov {

// The referral record. Every field may be absent; an empty record has all four absent.
struct OVRewardInfo {
    std::optional<qint64> sonsCount;     // accounts registered with the user's invite code
    std::optional<qint64> rewardsCount;  // reward hours earned
    std::optional<bool> hasUpper;        // the user has entered somebody's invite code
    std::optional<QString> referUserName;  // whose code

    // None when a present value has another kind than its field; `error` names the field.
    static std::optional<OVRewardInfo> fromJson(const QJsonObject &json, QString *error = nullptr);
    OrderedJson toJson() const;
};

}  // namespace ov
