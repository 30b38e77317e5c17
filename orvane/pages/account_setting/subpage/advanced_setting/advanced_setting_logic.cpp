/*
 * Drives the IPv6 and FakeIP switches and clears the engine's caches. A switch change goes to the
 * page state, then to the engine, then starts a configuration build that is not waited for.
 * clearCache is one long coroutine: disconnect, delete the rule sets, ask the host to copy them
 * back, fetch and check the node list, store it, build. After each await it checks that the
 * controller still lives and, from the fetch on, that the session is unchanged. Failures become
 * one message, shown after the loading indicator closes.
 */
#include "orvane/pages/account_setting/subpage/advanced_setting/advanced_setting_logic.h"

#include <QJsonObject>
#include <QVariantMap>

#include <QCoro/QCoroFuture>

#include "engine/clock.h"
#include "engine/threads.h"
#include "orvane/generated/s.h"
#include "orvane/net_req/ov_base_response.h"
#include "orvane/net_req/ov_req_service.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/net_req/request_error.h"
#include "orvane/ovsingbox/ov_sing_box.h"
#include "orvane/ovsingbox/ov_sing_box_mac_os.h"
#include "orvane/pages/account_setting/subpage/advanced_setting/ruleset_cache_cleaner.h"
#include "orvane/pages/account_setting/subpage/detour_setting/detour_setting_logic.h"
#include "orvane/pages/node_list/node_list_decoder.h"
#include "orvane/pages/node_list/node_list_logic.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/or_vane_channel.h"
#include "orvane/utils/prefs.h"
#include "orvane/vpn_serve/vpn_service.h"
#include "orvane/widgets/common_alert_widget.h"
#include "orvane/widgets/ov_loading.h"
#include "orvane/widgets/ov_toast.h"

namespace ov {

namespace {

OVSingBox &engineController() { return OVSingBox::shared(); }

void regenerate() { startDetached(OVUser::shared().generateSingboxConfig(), "configuration build"); }

// A failed step of the clearing, with the text the alert shows.
struct ClearFailure {
    QString message;
};

// The ticket lives in the coroutine's frame, so the indicator stays up until the request ends, by
// result or by exception.
QCoro::Task<void> retestEndpoints() {
    OVLoadingTicket loading;
    co_await OVReqService::shared().ovGetAvailableApiAndWeb();
}

// Tests the stored type instead of converting, so a number, a map or an absent value is not taken
// for text.
bool isText(const QVariant &value) { return value.typeId() == QMetaType::QString; }

}  // namespace

CacheClearingCollaborators &CacheClearingCollaborators::shared() {
    // One mutable instance made on first use, so a replaced part is seen by every later clearing.
    static CacheClearingCollaborators collaborators{
        [] { return VPNService::shared().closeVPN(); },
        [] { return OVSingBoxMacOS::shared().getCurrentWorkingDir(); },
    };
    return collaborators;
}

AdvancedSettingLogic::AdvancedSettingLogic(QObject *parent) : OVLogic(parent) {
    state_.ipv6 = engineController().settings().ipv6Enable;
    state_.fakeIp = engineController().settings().fakeIpEnable;
}

void AdvancedSettingLogic::onReady() {
    ControllerRegistry &registry = ControllerRegistry::shared();
    // A controller that is already registered is shared, not owned: no removal is hooked up for
    // it, and the QPointer becomes null if its owner deletes it.
    detour_ = registry.find<DetourSettingLogic>();
    if (!detour_) {
        // Ours while this page lives; the forwarding page opened from here shares it.
        auto *made = new DetourSettingLogic(this);
        registry.putIfAbsent(made);
        // The made controller is deleted as a child while this object is itself being destroyed,
        // so the callback captures its address and not this. The address is only compared, and an
        // entry that someone else has since registered is left alone.
        connect(made, &QObject::destroyed, [made] {
            if (ControllerRegistry::shared().find<DetourSettingLogic>() == made)
                ControllerRegistry::shared().remove<DetourSettingLogic>();
        });
        detour_ = made;
    }
    detourSubtitle_ = detour_->titleOf(prefs::detour.value());
    // Reads the engine again, since its settings may have changed between construction and this
    // call.
    state_.ipv6 = engineController().settings().ipv6Enable;
    state_.fakeIp = engineController().settings().fakeIpEnable;
    update();
}

void AdvancedSettingLogic::switchIpv6Mode() {
    // Turning on leaves state_.ipv6 false until the alert is confirmed, so cancelling has nothing
    // to undo.
    if (state_.ipv6) {
        applyIpv6(false);
        return;
    }
    CommonAlertWidget::Options options;
    options.rightBtnTitle = S::current().detour_on();
    QPointer<AdvancedSettingLogic> self(this);
    options.rightBtnTapped = [self] {
        if (self) self->applyIpv6(true);
    };
    CommonAlertWidget::show(S::current().ipv6enabletext(), S::current().ipv6enabletitle(), options);
}

void AdvancedSettingLogic::applyIpv6(bool value) {
    state_.ipv6 = value;
    update();
    // The engine has to hold the new value before the build starts, or the configuration could be
    // made from the old one.
    engineController().setIpv6Enable(value);
    regenerate();
    if (value && engineController().settings().backCNModeEnable) OVToast::show(S::current().back_cn_mode_ipv6_alert());
}

void AdvancedSettingLogic::switchIpv6Enable() {
    state_.fakeIp = !state_.fakeIp;
    update();
    engineController().setFakeIpEnable(state_.fakeIp);
    regenerate();
}

void AdvancedSettingLogic::confirmClearCache() {
    CommonAlertWidget::Options options;
    options.rightBtnTitle = S::current().confirm();
    QPointer<AdvancedSettingLogic> self(this);
    options.rightBtnTapped = [self] {
        if (self) startDetached(self->clearCache(), "cache clearing");
    };
    CommonAlertWidget::show(S::current().ruleset_clear_alert(), S::current().common_tip(), options);
}

QCoro::Task<void> AdvancedSettingLogic::clearCache() {
    QPointer<AdvancedSettingLogic> self(this);
    const CacheClearingCollaborators &outside = CacheClearingCollaborators::shared();
    OVLoadingTicket loading(S::current().ruleset_clear() + QStringLiteral("..."));
    // Carries the message out of the handlers, so the alert is shown from one place, after the
    // indicator has closed.
    std::optional<ClearFailure> failure;
    try {
        // The disconnect and the wait, 2000 ms by default, come before any deletion so that the
        // core has released its files. When the system proxy is off, both are skipped.
        if (VPNService::shared().isSystemProxy()) {
            co_await outside.closeVPN();
            if (!self) co_return;
            auto settling = Clock::shared().sleep(outside.afterDisconnect);
            co_await settling;
            if (!self) co_return;
        }
        // Without a working directory there is nothing to delete, and the clearing goes on with
        // the node list.
        if (const std::optional<QString> dir = outside.workingDir()) {
            // Whole rule-set trees: never on the UI thread.
            QFuture<RulesetCacheClearing> clearing = engine::async(&RulesetCacheCleaner::clear, *dir);
            const RulesetCacheClearing cleared = co_await clearing;
            if (!self) co_return;
            // Thrown to the handler below, which skips the remaining steps; the cached node list
            // has not been touched yet.
            if (!cleared.ok()) throw ClearFailure{cleared.error};
        }
        // The host answers this one never.
        if (const std::optional<engine::MethodChannel> channel = OrVaneChannel::shared())
            channel->invokeMethod(QStringLiteral("copyRuleset"));

        // The list is the session's that asked for it: once that session has ended (signed out,
        // or signed in again) it is nobody's, neither stored nor built from.
        const quint64 session = OVUser::shared().session();
        const auto ended = [session] { return OVUser::shared().session() != session; };
        auto fetching = OVReqUtils::shared().get(kNodesPath);
        const std::optional<QVariantMap> reply = co_await fetching;
        if (!self || ended()) co_return;
        // A 401 went to the sign-out path, whose alert stays on screen.
        if (reply && OVBaseResponse::fromJson(*reply).code == QLatin1String("401")) co_return;
        // No reply, a reply without "data" and a "data" that is not a string all end in the same
        // decoding message.
        const QVariant data = reply ? reply->value(QStringLiteral("data")) : QVariant();
        if (!isText(data)) throw ClearFailure{S::current().config_decode_failed()};
        // Stored only when every node reads: a bad reply never replaces a good cache.
        const QString text = data.toString();
        // Decodes on another thread with its own copy of the text. Just the yes or no comes back;
        // what gets stored is the original string.
        QFuture<bool> checking = engine::async([text] { return NodeListDecoder::decode(text).has_value(); });
        const bool readable = co_await checking;
        if (!self || ended()) co_return;
        if (!readable) throw ClearFailure{S::current().config_decode_failed()};
        auto storing = prefs::nodeList.set(text);
        co_await storing;
        if (!self || ended()) co_return;
        // Awaited, unlike in regenerate, so a failing build reaches the handlers below and the
        // success alert waits for it. It follows the storing so that it can use the new list.
        auto building = OVUser::shared().generateSingboxConfig();
        co_await building;
        if (!self || ended()) co_return;
    } catch (const ClearFailure &error) {
        failure = error;
    } catch (const OVUnSuccessException &error) {
        failure = ClearFailure{error.toString()};
    } catch (const RequestError &error) {
        // Connection errors get the translated network message, while other request errors show
        // their own text.
        failure = ClearFailure{error.kind() == RequestError::Kind::Connection ? S::current().networkErrorMsg()
                                                                              : QString::fromStdString(error.what())};
    } catch (const std::exception &error) {
        failure = ClearFailure{QString::fromStdString(error.what())};
    }
    loading.close();
    if (failure) {
        showClearError(failure->message);
        co_return;
    }
    CommonAlertWidget::Options options;
    options.showLeftBtn = false;
    options.rightBtnTitle = S::current().win_other_VPN_detected_confirm();
    CommonAlertWidget::show(S::current().ruleset_clear_finiash(), S::current().common_tip(), options);
    // The node list controller is registered only at times; without one there is no view to
    // refresh.
    if (NodeListLogic *nodes = ControllerRegistry::shared().find<NodeListLogic>())
        startDetached(nodes->getNodes(), "node list refresh");
}

void AdvancedSettingLogic::showClearError(const QString &message) {
    CommonAlertWidget::Options options;
    options.rightBtnTitle = S::current().retry();
    // Retry tests the endpoints and does not repeat the clearing. The callback captures nothing,
    // so it still works once the page is gone.
    options.rightBtnTapped = [] { startDetached(retestEndpoints(), "endpoint re-test"); };
    CommonAlertWidget::show(message, S::current().common_tip(), options);
}

}  // namespace ov

#include "moc_advanced_setting_logic.cpp"
