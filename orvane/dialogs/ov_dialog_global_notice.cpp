/*
 * Shows an image from the network as a dialog that fills the window and decides by position what a
 * mouse press means. The parts are laid out on each resize and again when the image has loaded,
 * since only then is the picture's real rectangle known. The ways out handled here all go through
 * NavigatorHost.
 */
#include "orvane/dialogs/ov_dialog_global_notice.h"

#include <QMouseEvent>

#include "orvane/route/navigator_host.h"
#include "orvane/route/overlay_host.h"
#include "orvane/utils/design_units.h"
#include "orvane/widgets/image_button.h"
#include "orvane/widgets/network_image.h"
#include "orvane/widgets/ov_img_utils.h"

namespace ov {

namespace {
QMargins areaMargins() { return QMargins(du(94), du(48), du(24), du(48)); }
}  // namespace

OVDialogGlobalNotice::OVDialogGlobalNotice(const QUrl &imageUrl, std::function<void()> onTap,
                                           std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), onTap_(std::move(onTap)), onClose_(std::move(onClose)) {
    setObjectName(QStringLiteral("dialogGlobalNotice"));
    image_ = new NetworkImage(imageUrl, this);
    image_->setObjectName(QStringLiteral("noticeImage"));
    image_->setCursor(Qt::PointingHandCursor);
    close_ = new ImageButton(OVImgUtils::imgName(QStringLiteral("close_dialog.png")), QSizeF(du(24), du(24)),
                             QSize(du(50), du(50)), std::nullopt, this);
    close_->setObjectName(QStringLiteral("noticeClose"));
    connect(image_, &NetworkImage::loaded, this, [this] { layoutParts(); });
    connect(close_, &QAbstractButton::clicked, this, [this] { closeThen(onClose_); });
}

OverlayEntry *OVDialogGlobalNotice::push(QColor barrierColor) {
    OverlayHost *host = OverlayHost::current();
    if (!host) {
        deleteLater();
        return nullptr;
    }
    DialogOptions route;
    route.barrierColor = barrierColor;
    // The dialog fills the layer so that presses beside the picture reach mousePressEvent().
    route.placement.size = OverlayPlacement::Size::Fill;
    return host->showDialog(this, std::move(route));
}

void OVDialogGlobalNotice::mousePressEvent(QMouseEvent *event) {
    event->accept();
    const QPoint at = event->position().toPoint();
    // imageRect() is relative to the image widget, so it is moved into the dialog's coordinates
    // before the test.
    const QRect picture = image_->imageRect().translated(image_->pos());
    if (picture.contains(at)) {
        closeThen(onTap_);
    } else {
        NavigatorHost::goBack(this);
    }
}

void OVDialogGlobalNotice::resizeEvent(QResizeEvent *) { layoutParts(); }

void OVDialogGlobalNotice::layoutParts() {
    const QRect area = rect().marginsRemoved(areaMargins());
    image_->setGeometry(area);
    const QRect picture = image_->imageRect().isEmpty() ? area : image_->imageRect().translated(area.topLeft());
    // QRect::right() is the last pixel inside, hence the + 1: a picture from x 100, 200 wide, has
    // right() 299, and a button 50 wide goes to 250 and ends flush with it.
    close_->move(picture.right() + 1 - close_->width(), picture.top());
    close_->raise();
}

// `action` refers to a member of this dialog, so it is copied before goBack(), which may end the
// dialog's life. Nothing after that call touches the dialog.
void OVDialogGlobalNotice::closeThen(const std::function<void()> &action) {
    // Closing first: the action may open a page or another dialog.
    std::function<void()> run = action;
    NavigatorHost::goBack(this);
    if (run) run();
}

}  // namespace ov

#include "moc_ov_dialog_global_notice.cpp"
