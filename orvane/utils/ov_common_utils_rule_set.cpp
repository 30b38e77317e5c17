/*
 * Starts the rule-set list refresh as a detached task and returns without awaiting it.
 */
#include "orvane/ovsingbox/ov_sing_box.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/ov_common_utils.h"

namespace ov {

void OVCommonUtils::fetchRemoteRuleSet() {
    startDetached(OVSingBox::shared().ruleSets().fetchRemoteRuleSet(), "rule-set list refresh");
}

}  // namespace ov
