#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace ov {

// The status-area icon and its menu: "console", "vpn_switch" (its label by the connected flag),
// a separator and "exit_app". Every call to show() rebuilds both at once, so the last connection
// event decides what they show.
class DesktopTray : public QObject {
    Q_OBJECT

public:
    static inline const QString kConsole = QStringLiteral("console");
    static inline const QString kVpnSwitch = QStringLiteral("vpn_switch");
    static inline const QString kExitApp = QStringLiteral("exit_app");

    explicit DesktopTray(QObject *parent = nullptr);
    ~DesktopTray() override;

    // Whether the desktop shows status-area icons (the probe's answer when one is set: tests).
    static bool isAvailable();
    static void setAvailabilityProbe(std::function<bool()> probe);
    static QString iconPath(bool connected);

    // Sets the icon, the tooltip and the menu for `connected`; the first call puts the icon in
    // the status area.
    void show(bool connected);

    QString currentIconPath() const { return iconPath_; }
    QMenu *menu() const { return menu_.get(); }
    // Null until the first show().
    QSystemTrayIcon *icon() const { return icon_; }
    // The menu item under `key`; nullptr when none.
    QAction *action(const QString &key) const;

signals:
    // A menu item was chosen; the key says which.
    void itemClicked(const QString &key);
    // The icon was clicked with the primary button.
    void iconClicked();

private:
    void createIcon();
    void rebuildMenu(bool connected);

    QSystemTrayIcon *icon_ = nullptr;
    std::unique_ptr<QMenu> menu_;
    QString iconPath_;
};

}  // namespace ov
