/*
 * Puts the loading box on the current overlay host and numbers each showing. A ticket notes the
 * number right after its own show() and dismisses the box only while that number is still the
 * latest, so a late ticket leaves a newer box alone.
 */
#include "orvane/widgets/ov_loading.h"

#include "orvane/generated/s.h"
#include "orvane/route/overlay_host.h"
#include "orvane/utils/design_units.h"
#include "orvane/widgets/loading_spinner.h"
#include "orvane/widgets/overlay_box.h"

namespace ov {

namespace {
// Counts the showings, so a ticket knows whether its box is still the one on screen.
quint64 &showings() {
    static quint64 count = 0;
    return count;
}
}  // namespace

void OVLoading::show(const QString &ovMsg) {
    // Counted before the host is looked up, so even a showing without a host outdates earlier
    // tickets.
    ++showings();
    OverlayHost *host = OverlayHost::current();
    if (!host) return;
    auto *box = new OverlayBox;
    box->setObjectName(QStringLiteral("loadingBox"));
    box->addText(ovMsg.isEmpty() ? S::current().loading() : ovMsg);
    box->addWidget(new LoadingSpinner(du(40)));
    OverlayPlacement placement;
    placement.alignment = Qt::AlignCenter;
    placement.margins = OverlayBox::outerMargins();
    // The mask's alpha is 0.46 * 255 = 117.3, rounded to 117.
    host->showLoading(box, placement, QColor(0, 0, 0, qRound(0.46 * 255)));
}

void OVLoading::dismiss() {
    if (OverlayHost *host = OverlayHost::current()) host->dismissLoading();
}

OVLoadingTicket::OVLoadingTicket(const QString &ovMsg) {
    OVLoading::show(ovMsg);
    mark_ = showings();
}

OVLoadingTicket::~OVLoadingTicket() { close(); }

void OVLoadingTicket::close() {
    if (!open_) return;
    // Cleared first, so the destructor does nothing after an explicit close().
    open_ = false;
    if (mark_ == showings()) OVLoading::dismiss();
}

}  // namespace ov
