/*
 * Passes the Feedback calls on to OVToast and OVLoading and keeps no state.
 */
#include "orvane/widgets/overlay_feedback.h"

#include "orvane/widgets/ov_loading.h"
#include "orvane/widgets/ov_toast.h"

namespace ov {

void OverlayFeedback::showToast(const QString &message) { OVToast::show(message); }

void OverlayFeedback::dismissLoading() { OVLoading::dismiss(); }

}  // namespace ov
