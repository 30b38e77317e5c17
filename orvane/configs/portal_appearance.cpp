/*
 * Answers whether the desktop is dark from two sources: the portal's setting over D-Bus, and the
 * application palette when the portal gives nothing usable. Once the session bus is joined, ask()
 * subscribes to setting changes and sends one read; both kinds of answer pass through schemeOf()
 * into setScheme(), which emits changed() when the resulting answer flips. Palette events arrive
 * through eventFilter() and count only while no portal value is held.
 */
#include "orvane/configs/portal_appearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

#include <chrono>

#include "engine/bus_connection.h"

namespace ov {

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
// A portal that does not answer by then leaves the palette to decide.
constexpr std::chrono::milliseconds kPortalReadTimeout{2000};

// "color-scheme": 1 prefers dark, 2 prefers light, anything else states no preference.
std::optional<bool> schemeOf(QVariant value) {
    // Read() wraps the value in one more variant than the signal does.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    // A value that is not a number counts as no preference, the same as 0 or 3.
    if (!ok) return std::nullopt;
    if (scheme == 1) return true;
    if (scheme == 2) return false;
    return std::nullopt;
}
}  // namespace

PortalAppearance::PortalAppearance(QObject *parent) : SystemAppearance(parent) {
    if (qApp) qApp->installEventFilter(this);
    engine::connectToBus(QDBusConnection::SessionBus, this, [this](const QDBusConnection &bus) { ask(bus); });
}

void PortalAppearance::ask(QDBusConnection bus) {
    if (!bus.isConnected()) return;
    // Subscribed before the read goes out, so a change made while the read is under way is still
    // delivered. The slot is looked up at run time by this text, so its parameter types must match
    // the declaration.
    bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    read << kGroup << kKey;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, int(kPortalReadTimeout.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        QDBusPendingReply<QDBusVariant> reply = *call;
        // An error, a timeout included, leaves portalDark_ as it is: still empty, or set by a
        // signal in the meantime.
        if (!reply.isError()) setScheme(schemeOf(QVariant::fromValue(reply.value())));
        call->deleteLater();
    });
}

bool PortalAppearance::isDark() const { return portalDark_ ? *portalDark_ : paletteIsDark(); }

bool PortalAppearance::eventFilter(QObject *watched, QEvent *event) {
    if (watched == qApp && (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange) &&
        !portalDark_) {
        emit changed();
    }
    return SystemAppearance::eventFilter(watched, event);
}

void PortalAppearance::onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value) {
    if (group == kGroup && key == kKey) setScheme(schemeOf(value.variant()));
}

void PortalAppearance::setScheme(std::optional<bool> dark) {
    // The comparison is on isDark(), not on the stored value: with a dark palette, going from no
    // value to true changes nothing for listeners, and nothing is emitted.
    const bool before = isDark();
    portalDark_ = dark;
    if (isDark() != before) emit changed();
}

std::unique_ptr<SystemAppearance> makeDesktopAppearance() { return std::make_unique<PortalAppearance>(); }

bool PortalAppearance::paletteIsDark() {
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    // Lightness runs from 0 to 255: a window colour of #202020 gives 32 and is dark, #f0f0f0 gives
    // 240 and is light.
    return window.lightness() < 128;
}

}  // namespace ov

#include "moc_portal_appearance.cpp"
