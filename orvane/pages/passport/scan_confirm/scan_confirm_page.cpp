/*
 * Builds the approval page and keeps it in step with its controller. The constructor registers the
 * controller, lays out the widgets, subscribes to state changes and only then hands over the
 * request, whose details come back through the state into the labels. Taps travel the other way,
 * from the buttons to the controller, which does the network call and the closing. The page holds
 * the controller through a guarded pointer, because the registry owns it and may drop it first.
 */
#include "orvane/pages/passport/scan_confirm/scan_confirm_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/pages/passport/scan_confirm/scan_confirm_page_logic.h"
#include "orvane/pages/passport/widgets/passport_nav_bar.h"
#include "orvane/pages/passport/widgets/themed_text.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/design_units.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/outside_text.h"
#include "orvane/widgets/asset_image.h"
#include "orvane/widgets/liner_gradient_button.h"
#include "orvane/widgets/ov_text_style.h"

namespace ov {

namespace {

// Limits for texts that come from the link, passed to outsideText() so that a long value cannot
// push the layout apart.
constexpr qsizetype kMaxNameLength = 40;
constexpr qsizetype kMaxVersionLength = 20;

// The outlined full-width button.
class OutlinedButton : public QAbstractButton {
public:
    OutlinedButton(const QString &text, QWidget *parent = nullptr) : QAbstractButton(parent) {
        setText(text);
        setFont(OVTextStyle{{}, double(sp(16)), 600, {}, {}}.font(font()));
        setFixedHeight(du(49));
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const OVDesignToken &tokens = OVThemeManager::shared().tokens();
        // Pulled in by half the 1.5 pen width, since a stroke is centred on its path and would
        // otherwise be cut at the widget's edge. At a height of 49 the box is 47.5 high and its
        // ends have a radius of 23.75.
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        painter.setPen(QPen(tokens.color_border_1(), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.setPen(tokens.color_text_1());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// A thin line in the border colour.
class Divider : public QWidget {
public:
    Divider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter(this).fillRect(rect(), OVThemeManager::shared().tokens().color_border_1());
    }
};

}  // namespace

ScanConfirmPage::ScanConfirmPage(const ScanConfirmLoginModel &model, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("scanConfirmPage"));
    // Registered before the widgets are made, because the tap handlers below capture it.
    logic_ = ControllerRegistry::shared().put(std::make_unique<ScanConfirmPageLogic>());
    // The handlers hold this guarded pointer, not the page: once the controller is removed from
    // the registry, a late tap does nothing.
    const QPointer<ScanConfirmPageLogic> weak(logic_);
    const S &s = S::current();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new PassportNavBar([weak] {
        if (weak) weak->backBtnTapped();
    }, PassportNavBar::kCloseIcon, s.scan_to_login()));

    auto *body = new QVBoxLayout;
    body->setContentsMargins(du(36), du(16), du(36), du(28));
    body->setSpacing(0);
    icon_ = new AssetImage(QString(), QSizeF(du(96), du(96)));
    body->addWidget(icon_, 0, Qt::AlignHCenter);
    body->addSpacing(du(18));
    heading_ = new ThemedLabel(QString(), 20, 700, &OVDesignToken::color_text_1);
    heading_->setObjectName(QStringLiteral("confirmHeading"));
    heading_->setAlignment(Qt::AlignCenter);
    heading_->setWordWrap(true);
    body->addWidget(heading_);
    body->addSpacing(du(10));
    auto *desc = new ThemedLabel(s.login_confirm_desc(), 13, 400, &OVDesignToken::color_text_2);
    desc->setAlignment(Qt::AlignCenter);
    desc->setWordWrap(true);
    body->addWidget(desc);
    body->addSpacing(du(22));
    body->addWidget(new Divider);
    body->addSpacing(du(18));

    // Appends one line to the body and returns its empty value label, which refresh() fills later.
    // The captures by reference are sound because the lambda is called only within this
    // constructor.
    auto detailRow = [&](const QString &name, const QString &objectName) {
        auto *row = new QHBoxLayout;
        row->addWidget(new ThemedLabel(name + QStringLiteral(": "), 14, 400, &OVDesignToken::color_text_2));
        row->addStretch(1);
        auto *value = new ThemedLabel(QString(), 14, 500, &OVDesignToken::color_text_1);
        value->setObjectName(objectName);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(value);
        body->addLayout(row);
        body->addSpacing(du(12));
        return value;
    };
    deviceInfo_ = detailRow(s.login_confirm_device(), QStringLiteral("confirmDeviceInfo"));
    systemVersion_ = detailRow(s.login_confirm_system_version(), QStringLiteral("confirmSystemVersion"));
    body->addStretch(1);

    LinerGradientButton::Options confirmOptions;
    confirmOptions.onTap = [weak] {
        // confirmBtnTapped() is a coroutine and a tap handler cannot wait for it, so it runs on
        // detached while the page stays responsive.
        if (weak) startDetached(weak->confirmBtnTapped(), "approving a sign-in");
    };
    auto *confirm = new LinerGradientButton(s.confirm(), confirmOptions);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    confirm->setFocusPolicy(Qt::NoFocus);
    body->addWidget(confirm);
    body->addSpacing(du(14));
    auto *cancel = new OutlinedButton(s.common_cancel());
    cancel->setObjectName(QStringLiteral("confirmCancelButton"));
    // Cancel and the close icon in the bar take the same way out; neither sends anything to the
    // service from here.
    connect(cancel, &QAbstractButton::clicked, this, [weak] {
        if (weak) weak->backBtnTapped();
    });
    body->addWidget(cancel);
    layout->addLayout(body, 1);

    // Subscribing comes after the icon and labels exist, since refresh() writes to them without a
    // check. Handing over the model announces a state change, and the direct refresh() after it
    // fills the page whenever that announcement is delivered.
    logic_->listen(this, ScanConfirmPageLogic::kStateId, [this] { refresh(); });
    // The page's own background is looked up at each paint, so a theme change needs a repaint and
    // no stored colour has to be replaced.
    OVThemeManager::shared().watch(this, [this] { update(); });
    logic_->setQrcodeModel(model);
    refresh();
}

void ScanConfirmPage::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), OVThemeManager::shared().tokens().color_bg_1());
}

void ScanConfirmPage::refresh() {
    // With the controller gone, during closing for instance, the labels keep their last texts.
    if (!logic_) return;
    const ScanConfirmPageState &state = logic_->state();
    const S &s = S::current();
    // The state holds a path relative to this folder: "passport/tv.svg" becomes
    // "assets/svg/passport/tv.svg".
    icon_->setAssetPath(QStringLiteral("assets/svg/") + state.deviceIcon);
    // What the link named is shown as it is, never as markup, and never longer than a line.
    heading_->setText(s.applicationName() + QLatin1Char(' ') + outsideText(state.deviceName, kMaxNameLength) + QLatin1Char(' ') +
                      s.login_confirm());
    deviceInfo_->setText(outsideText(state.deviceInfo, kMaxNameLength));
    systemVersion_->setText(outsideText(state.systemVersion, kMaxVersionLength));
}

}  // namespace ov

#include "moc_scan_confirm_page.cpp"
