/*
 * Draws the status-area icon, fills its menu and turns clicks into signals. The menu exists from
 * construction on, the icon only from the first show(). Each action carries its key as object
 * name, which is what action() searches by.
 */
#include "orvane/desktop/desktop_tray.h"

#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "orvane/generated/s.h"
#include "orvane/widgets/ov_assets.h"
#include "orvane/widgets/ov_img_utils.h"

namespace ov {

namespace {
constexpr int kIconSide = 64;
constexpr int kMenuWidth = 160;

std::function<bool()> &availabilityProbe() {
    static std::function<bool()> probe;
    return probe;
}
}  // namespace

void DesktopTray::setAvailabilityProbe(std::function<bool()> probe) { availabilityProbe() = std::move(probe); }

DesktopTray::DesktopTray(QObject *parent) : QObject(parent), menu_(std::make_unique<QMenu>()) {
    menu_->setObjectName(QStringLiteral("trayMenu"));
    menu_->setMinimumWidth(kMenuWidth);
}

DesktopTray::~DesktopTray() {
    // The icon is a child object, deleted by the base destructor after menu_ has already gone, so
    // it must let go of the menu first.
    if (icon_) icon_->setContextMenu(nullptr);
}

void DesktopTray::createIcon() {
    // Made when first shown, since making it waits on the session bus and the X server.
    icon_ = new QSystemTrayIcon(this);
    icon_->setContextMenu(menu_.get());
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) emit iconClicked();
    });
}

bool DesktopTray::isAvailable() {
    // An empty function tests as false, so without a probe Qt's own answer is used.
    return availabilityProbe() ? availabilityProbe()() : QSystemTrayIcon::isSystemTrayAvailable();
}

QString DesktopTray::iconPath(bool connected) {
    return OVImgUtils::imgName(connected ? QStringLiteral("tray/tray_on.png") : QStringLiteral("tray/tray_off.png"));
}

void DesktopTray::show(bool connected) {
    if (!icon_) createIcon();
    iconPath_ = iconPath(connected);
    const QImage image = OVAssets::render(iconPath_, QSizeF(kIconSide, kIconSide), 1.0);
    icon_->setIcon(QIcon(QPixmap::fromImage(image)));
    icon_->setToolTip(S::current().applicationName());
    rebuildMenu(connected);
    // Checked on every call: when there is no tray yet, icon and menu are still kept up to date,
    // and a later show() can put the icon in place.
    if (isAvailable()) icon_->show();
}

void DesktopTray::rebuildMenu(bool connected) {
    const S &s = S::current();
    // Clearing deletes the actions the menu owns together with their connections, so a pointer
    // obtained from action() must not be kept across a show().
    menu_->clear();
    const auto add = [this](const QString &key, const QString &label) {
        QAction *action = menu_->addAction(label);
        action->setObjectName(key);
        connect(action, &QAction::triggered, this, [this, key] { emit itemClicked(key); });
    };
    add(kConsole, s.console());
    add(kVpnSwitch, connected ? s.close_vpn() : s.open_vpn());
    menu_->addSeparator()->setEnabled(false);
    add(kExitApp, s.exit());
}

QAction *DesktopTray::action(const QString &key) const {
    for (QAction *action : menu_->actions()) {
        if (action->objectName() == key) return action;
    }
    return nullptr;
}

}  // namespace ov

#include "moc_desktop_tray.cpp"
