#pragma once

#include <QVariant>

#include <QCoro/QCoroTask>

#include "orvane/utils/platform_selector.h"

class QWidget;

namespace ov {

// Shows content as a dialog with the desktop's side margins.
class OVDialogUtils {
public:
    // Left: 87 design units plus the 70 pixels of the tab rail; right: 87 design units.
    static PlatformSelector<int> leftMargin();
    static PlatformSelector<int> rightMargin();

    // Shows `content` over the default barrier, as wide as the margins allow and centred
    // vertically; completes with the result the dialog is closed with (none without an overlay
    // layer, `content` then deleted).
    static QCoro::Task<QVariant> dialog(QWidget *content, bool barrierDismissible = true);
};

}  // namespace ov
