#include "orvane/widgets/ov_toast.h"

#include "orvane/route/overlay_host.h"
#include "orvane/utils/outside_text.h"
#include "orvane/widgets/overlay_box.h"

namespace ov {

namespace {

// A toast may carry what the service sent back: a long one stays a toast.
constexpr qsizetype kMaxToastLength = 300;

}  // namespace

void OVToast::show(const QString &text) {
    if (text.isEmpty()) return;
    OverlayHost *host = OverlayHost::current();
    if (!host) return;
    auto box = std::make_unique<OverlayBox>();
    box->setObjectName(QStringLiteral("toastBox"));
    box->addText(outsideLines(text, kMaxToastLength));
    OverlayPlacement placement;
    placement.alignment = Qt::AlignHCenter | Qt::AlignBottom;
    placement.margins = OverlayBox::outerMargins();  // decided now, not when it comes up
    host->showToast(std::move(box), placement);
}

}  // namespace ov
