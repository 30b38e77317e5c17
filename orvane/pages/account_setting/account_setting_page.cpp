/*
 * Builds the account page in two layers: an outer widget that owns the controller and paints the
 * background, and an inner content widget that OVThemeBuilder gets from a builder function. The
 * content reads the controller's state and the shared OVUser record, and replaces its rows on
 * every kRefreshList update. Taps go back to the controller, which changes the session or the
 * route. The controller must exist and have run onInit before the content is made; onReady follows
 * from the event loop.
 */
#include "orvane/pages/account_setting/account_setting_page.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/pages/account_setting/account_setting_page_logic.h"
#include "orvane/pages/account_setting/widgets/setting_items.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/route/page_registry.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/design_units.h"
#include "orvane/utils/detached.h"
#include "orvane/widgets/flat_text_button.h"
#include "orvane/widgets/ov_theme_builder.h"
#include "orvane/widgets/page_parts.h"

namespace ov {

namespace {

const PageRegistration accountSettingRegistration(QStringLiteral("/accountSetting"),
                                                  [] { return new AccountSettingPage; });

// The device count, larger, then "/" and the allowed number.
QLabel *deviceValue(int count, qint64 allowed) {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    // The four values go in with one arg call, in order: size, colour, count, allowance. A count
    // of 2 with 5 allowed reads "2/5", where the span enlarges the 2 and the "/5" keeps the
    // label's own font and colour set below.
    auto *label = new QLabel(QStringLiteral("<span style=\"font-size:%1px;font-weight:600;color:%2\">%3</span>/%4")
                                 .arg(QString::number(sp(17)), tokens.color_text_1().name(), QString::number(count),
                                      QString::number(allowed)));
    label->setObjectName(QStringLiteral("accountDeviceCount"));
    label->setTextFormat(Qt::RichText);
    QFont font = label->font();
    font.setPixelSize(sp(14));
    label->setFont(font);
    setTextColour(label, tokens.color_text_8());
    return label;
}

class AccountSettingContent : public QWidget {
public:
    explicit AccountSettingContent(AccountSettingPageLogic &logic) : logic_(logic) {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // The title bar stays outside rebuild, which replaces what lies in body_ and nothing above
        // it.
        column->addWidget(new PageTitleBar(S::current().account_settting_page_title(), false, this));
        body_ = new QVBoxLayout;
        column->addLayout(body_, 1);
        logic_.listen(this, AccountSettingPageLogic::kRefreshList, [this] { rebuild(); });
        rebuild();
    }

private:
    void rebuild() {
        // On the first call shown_ is still null and the delete does nothing. Later it removes the
        // old rows before the new ones are made, so two sets never share body_.
        delete shown_;
        const S &s = S::current();
        const AccountSettingPageState &state = logic_.state();
        // The row callbacks hold this guarded pointer rather than the reference, so a tap that
        // arrives after the controller is gone does nothing.
        QPointer<AccountSettingPageLogic> logic(&logic_);
        shown_ = new QWidget;
        auto *page = new QVBoxLayout(shown_);
        page->setContentsMargins(0, 0, 0, 0);
        page->setSpacing(0);

        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(du(20), du(8), du(20), du(16));
        column->setSpacing(du(16));
        const std::optional<OVUserInfo> &info = OVUser::shared().userInfo();
        ArrowSettingItemOptions device;
        // The allowance shows as 0 both when there is no account record and when the record
        // carries no allowance.
        device.subTitleWidget = deviceValue(state.deviceCount, info ? info->onlineDeviceAllow.value_or(0) : 0);
        column->addWidget(settingCard({arrowSettingItemWidget([logic] {
                                           if (logic) logic->deviceBtnTapped();
                                       }, s.device_management_title(), device, QStringLiteral("accountDeviceRow"))},
                                      content));

        ArrowSettingItemOptions password;
        password.showRedPoint = state.passwordRedDot;
        QList<QWidget *> rows{
            arrowSettingItemWidget([logic] {
                if (logic) startDetached(logic->passwordBtnTapped(), "password row");
            }, state.passwordTitle, password, QStringLiteral("accountPasswordRow")),
            arrowSettingItemWidget([logic] {
                if (logic) startDetached(logic->switchAccountBtnTapped(), "switch account");
            }, s.account_settting_page_switch_account(), {}, QStringLiteral("accountSwitchRow")),
        };
        if (logic_.showsDeleteAccount()) {
            rows << arrowSettingItemWidget([logic] {
                if (logic) logic->deleteAccountBtnTapped();
            }, s.account_settting_page_delete_account(), {}, QStringLiteral("accountDeleteRow"));
        }
        column->addWidget(settingCard(rows, content));
        column->addStretch(1);
        // The cards scroll and take the spare height. The sign-out button is added to the outer
        // layout after them, which keeps it in view at the bottom.
        page->addWidget(contentScrollArea(content, shown_), 1);

        // Without a password the button is left out, so such an account gets no sign-out here.
        if (OVUser::shared().isSetPwd()) {
            auto *signOut = new FlatTextButton(s.account_settting_page_signout(),
                                               OVThemeManager::shared().tokens().color_text_warning(), sp(15), 600, shown_);
            signOut->setObjectName(QStringLiteral("accountSignOut"));
            signOut->setFixedHeight(du(48));
            signOut->setCursor(Qt::PointingHandCursor);
            QObject::connect(signOut, &QAbstractButton::clicked, signOut, [logic] {
                if (logic) logic->signoutBtnTapped();
            });
            page->addWidget(signOut, 0, Qt::AlignHCenter);
            page->addSpacing(du(20));
        }
        body_->addWidget(shown_);
    }

    AccountSettingPageLogic &logic_;
    QVBoxLayout *body_;
    QPointer<QWidget> shown_;
};

}  // namespace

AccountSettingPage::AccountSettingPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("accountSettingPage"));
    logic_ = new AccountSettingPageLogic(this);
    ControllerRegistry::shared().putIfAbsent(logic_);
    // Runs before the content is built, so the first rows already carry a device count. The
    // password title is still empty then; onReady fills it and causes a rebuild.
    logic_->onInit();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new OVThemeBuilder([this]() -> QWidget * {
        // The builder replaces the content only. The background belongs to this page, so it needs
        // its own repaint to pick up the current colour.
        update();
        return new AccountSettingContent(*logic_);
    }, this));
    QPointer<AccountSettingPageLogic> logic(logic_);
    // Waits for the event loop, after construction has finished. With logic_ as the context
    // object, the call is dropped if the page goes first.
    QTimer::singleShot(0, logic_, [logic] {
        if (logic) logic->onReady();
    });
}

AccountSettingPage::~AccountSettingPage() {
    // putIfAbsent may have kept another page's controller, and that entry must survive this page.
    // The comparison is still valid here because child objects are deleted after this body has
    // run.
    if (ControllerRegistry::shared().find<AccountSettingPageLogic>() == logic_) {
        ControllerRegistry::shared().remove<AccountSettingPageLogic>();
    }
}

void AccountSettingPage::paintEvent(QPaintEvent *) {
    QPainter(this).fillRect(rect(), OVThemeManager::shared().tokens().color_bg_2());
}

}  // namespace ov

#include "moc_account_setting_page.cpp"
