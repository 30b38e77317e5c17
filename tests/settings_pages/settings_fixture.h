#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <utility>

#include "engine/method_channel.h"
#include "orvane/ovsingbox/ov_sing_box.h"
#include "orvane/pages/account_setting/subpage/advanced_setting/advanced_setting_logic.h"
#include "orvane/pages/account_setting/subpage/app_setting_item_switch.h"
#include "orvane/pages/account_setting/subpage/settings_page_view.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/route/navigator.h"
#include "orvane/route/routes.h"
#include "orvane/route/sign_in_gate.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/event_bus.h"
#include "orvane/utils/prefs.h"
#include "orvane/vpn_serve/vpn_manager.h"
#include "orvane/widgets/elided_label.h"
#include "orvane/widgets/max_lines_label.h"
#include "standins/core/controller_server.h"
#include "tests/content_pages/content_fixture.h"
#include "tests/support/core_config_fixture.h"
#include "tests/support/preferences.h"

namespace ov::test {

// The host's end of "OrVane" for the settings pages: every call recorded; the methods a test
// scripts answer from the script, "copyRuleset" never answers (as on the real host), the methods
// a test holds wait until it releases them, and the rest goes to the real host plugin (the
// request executor to the service stand-in).
struct SettingsHost {
    engine::MethodChannel channel;
    QList<engine::MethodCall> calls;
    QHash<QString, QVariant> answers;
    QSet<QString> held;
    QList<engine::MethodResult> waiting;  // the held calls, unanswered
    host::OvApplePlugin &plugin;

    SettingsHost(engine::Messenger *messenger, host::OvApplePlugin &hostPlugin)
        : channel(messenger, OrVaneChannel::kName, engine::Side::Host), plugin(hostPlugin) {
        channel.setMethodCallHandler([this](const engine::MethodCall &call, const engine::MethodResult &result) {
            calls.append(call);
            if (answers.contains(call.method)) {
                result.success(answers.value(call.method));
            } else if (held.contains(call.method)) {
                waiting << result;
            } else if (call.method == QLatin1String("copyRuleset")) {
                // never answered
            } else if (call.method == QLatin1String("apiRequest")) {
                plugin.handleMethodCall(call, result);
            } else {
                result.notImplemented();
            }
        });
    }
    // Answers every held call with `value`.
    void release(const QVariant &value) {
        held.clear();
        for (const engine::MethodResult &result : std::exchange(waiting, {})) result.success(value);
    }
    QStringList methods() const {
        QStringList names;
        for (const auto &call : calls) names << call.method;
        return names;
    }
    QList<engine::MethodCall> callsOf(const QString &method) const {
        QList<engine::MethodCall> found;
        for (const auto &call : calls)
            if (call.method == method) found << call;
        return found;
    }
};

// A sign-in that only counts.
struct CountingGate : SignInGate {
    int requests = 0;
    QCoro::Task<bool> login() override {
        ++requests;
        co_return false;
    }
};

// The settings pages on a navigator filling the window, against the recording host, the service
// stand-in and, when started, the core stand-in's controller; English, light theme, a fresh
// engine setting, signed out and disconnected.
class SettingsFixture : public ContentFixture {
protected:
    void SetUp() override {
        ContentFixture::SetUp();
        NavigatorSettings::shared().transition = std::chrono::milliseconds::zero();
        S::load(OVLanguageUtils::transTagToLocale(QStringLiteral("en")));
        resetToDefaults();
        host = std::make_unique<SettingsHost>(&messenger, plugin);
        savedSettings_ = OVSingBox::shared().settings();
        OVSingBox::shared().settings() = EngineSettings();
        auto gateOwner = std::make_unique<CountingGate>();
        gate = gateOwner.get();
        SignInGate::replaceShared(std::move(gateOwner));
    }

    void TearDown() override {
        delete navigator_;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The closed pages' work ends before the host and the core go.
        EXPECT_TRUE(waitSettled());
        core.reset();
        SignInGate::replaceShared(nullptr);
        OVUser::shared().setToken(std::nullopt);
        QCoro::waitFor(prefs::connected.set(false));
        OVSingBox::shared().settings() = savedSettings_;
        ControllerRegistry::shared().remove<VPNManager>();
        host.reset();
        ContentFixture::TearDown();
    }

    // Opens `route` through the route table on a navigator that fills the window, and waits until
    // the page shows. Its controller's first report comes later: waitForPageUpdates().
    QWidget *open(const QString &route) {
        if (!navigator_) {
            navigator_ = new Navigator(Routes::kRootNavigatorId, &Routes::rootRoute, route, RouteTransition::Default, root);
            navigator_->setGeometry(root->rect().adjusted(railWidth, 0, 0, 0));
            QObject::connect(navigator_, &Navigator::currentRouteChanged, navigator_, [this] { watchTopPage(); });
            watchTopPage();
            navigator_->show();
        } else {
            Routes::toNamed(route);
        }
        QWidget *page = navigator_->currentPage();
        EXPECT_TRUE(waitUntil([&] { return page && page->isVisible(); })) << route.toStdString();
        return page;
    }
    // Opens `route` on a new navigator, closing every page opened before.
    QWidget *openFresh(const QString &route) {
        delete navigator_;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return open(route);
    }
    QString currentRoute() const { return navigator_ ? navigator_->currentRoute() : QString(); }

    // How often the settings page on top has shown its controller's news (built again or updated
    // in place) since it came on top.
    int pageUpdates() const { return pageUpdates_; }
    // Runs the event loop until the settings page on top has shown its controller's news
    // `count` times since it came on top.
    bool waitForPageUpdates(int count = 1) {
        return waitUntil([this, count] { return pageUpdates_ >= count; });
    }

    // The switch inside the row called `row` on the current page.
    AppSettingItemSwitch *toggleOf(const QString &row) const {
        QWidget *r = find(row);
        return r ? r->findChild<AppSettingItemSwitch *>() : nullptr;
    }
    // Pages rebuild from the event loop, and a slow build may still have a rebuild pending when the
    // test taps: a widget is clicked only once it survived the pending work, shown and laid out.
    // The click returns at once: a test awaits the effect it checks.
    void tapFound(const std::function<QWidget *()> &lookup, const QString &what) {
        QPointer<QWidget> w;
        ASSERT_TRUE(waitUntil([&] {
            w = lookup();
            if (!w || !w->isVisible()) return false;
            for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
                if (auto *scroll = qobject_cast<QScrollArea *>(p)) {
                    scroll->ensureWidgetVisible(w, 0, 0);
                    break;
                }
            }
            QCoreApplication::processEvents();
            return w && w == lookup() && w->isVisible();
        })) << what.toStdString();
        clickAt(w->mapTo(root, w->rect().center()));
    }
    void tapNamed(const QString &name) { tapFound([this, name] { return find(name); }, name); }
    void tapToggle(const QString &row) { tapFound([this, row]() -> QWidget * { return toggleOf(row); }, row); }
    // The value shown at the right of the row called `row`.
    QString subtitleOf(const QString &row) const {
        QWidget *r = find(row);
        auto *label = r ? r->findChild<ElidedLabel *>(QStringLiteral("settingSubTitle")) : nullptr;
        return label ? label->text() : QString();
    }
    QString buttonText(const QString &name) const {
        QWidget *a = alert();
        auto *button = a ? a->findChild<QAbstractButton *>(name) : nullptr;
        return button ? button->text() : QString();
    }
    QWidget *alert() const { return find(QStringLiteral("commonAlert")); }
    QString alertText() const {
        QWidget *a = alert();
        auto *m = a ? a->findChild<QLabel *>(QStringLiteral("alertMessage")) : nullptr;
        return m ? m->text() : QString();
    }
    void tapAlert(const QString &button) {
        tapFound([this, button]() -> QWidget * { return alert() ? alert()->findChild<QWidget *>(button) : nullptr; }, button);
    }
    // The text of the toast on screen; empty when none.
    QString toast() const {
        QWidget *box = find(QStringLiteral("toastBox"));
        if (!box) return {};
        const QStringList shown = texts(box);
        return shown.isEmpty() ? QString() : shown.first();
    }

    // The toasts `action` shows, in order, as the toast log saw them come up, until its outcome
    // `done` (by default: a toast came) has come and no toast is up any more.
    using ToastsDone = std::function<bool(const QStringList &seen)>;
    QStringList toastsAfter(const std::function<void()> &action,
                            const ToastsDone &done = [](const QStringList &seen) { return !seen.isEmpty(); }) {
        EXPECT_TRUE(waitUntil([this] { return toast().isEmpty(); })) << "a toast of an earlier action is gone";
        const qsizetype before = shownToasts.shown().size();
        action();
        QStringList seen;
        EXPECT_TRUE(waitUntil([&] {
            seen = shownToasts.shown().mid(before);
            return toast().isEmpty() && done(seen);
        })) << "seen: " << seen.join(" | ").toStdString();
        return seen;
    }

    // The core stand-in's controller behind the engine, connected.
    void startCore() {
        QString error;
        auto config = standins::CoreConfig::parse(toJson(coreConfig(freeLocalPort(), freeLocalPort(), kSecret)), &error);
        ASSERT_TRUE(config) << error.toStdString();
        core = std::make_unique<standins::ControllerServer>(*config);
        ASSERT_TRUE(core->listen(&error)) << error.toStdString();
        QObject::connect(core.get(), &standins::ControllerServer::requestArrived,
                         [this](const QByteArray &method, const QString &path, const QByteArray &body) {
                             coreRequests << QString::fromLatin1(method) + ' ' + path + ' ' + QString::fromUtf8(body);
                         });
        OVSingBox::shared().setDioUrl(QStringLiteral("http://127.0.0.1:%1").arg(core->port()), kSecret);
        QCoro::waitFor(prefs::connected.set(true));
    }

    static VPNManager &vpnManager() {
        return *ControllerRegistry::shared().findOrPut<VPNManager>([] { return std::make_unique<VPNManager>(); });
    }

    static inline const QString kSecret = QStringLiteral("page-secret");
    int railWidth = 0;  // room left of the pages (the main window's tab rail)
    std::unique_ptr<SettingsHost> host;
    std::unique_ptr<standins::ControllerServer> core;
    QStringList coreRequests;  // "PUT /proxies/cn3 {"name":"proxy"}"
    CountingGate *gate = nullptr;

private:
    // Counts the updates of the page on top from now on.
    void watchTopPage() {
        for (const QMetaObject::Connection &connection : std::as_const(pageWatch_)) QObject::disconnect(connection);
        pageWatch_.clear();
        pageUpdates_ = 0;
        auto *page = qobject_cast<SettingsPageView *>(navigator_ ? navigator_->currentPage() : nullptr);
        if (!page) return;
        const auto count = [this] { ++pageUpdates_; };
        pageWatch_ << QObject::connect(page, &SettingsPageView::contentRebuilt, page, count)
                   << QObject::connect(page, &SettingsPageView::contentRefreshed, page, count);
    }

    QPointer<Navigator> navigator_;
    QList<QMetaObject::Connection> pageWatch_;
    int pageUpdates_ = 0;
    EngineSettings savedSettings_;
};

}  // namespace ov::test
