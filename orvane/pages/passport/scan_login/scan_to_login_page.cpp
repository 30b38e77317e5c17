/*
 * Shows a sign-in code for another device to scan and follows the controller's state around it.
 * Each state change passes the link and the phase to the square code area: the link decides what
 * is painted, the phase which covering widget lies on top. A tap on the expired code comes back as
 * a signal and asks the controller for a new one. The first request waits until the page has been
 * shown, and later shows do not repeat it.
 */
#include "orvane/pages/passport/scan_login/scan_to_login_page.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/pages/passport/scan_login/scan_to_login_page_logic.h"
#include "orvane/pages/passport/widgets/passport_nav_bar.h"
#include "orvane/pages/passport/widgets/themed_text.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/design_units.h"
#include "orvane/utils/detached.h"
#include "orvane/widgets/asset_image.h"
#include "orvane/widgets/loading_spinner.h"
#include "orvane/widgets/ov_assets.h"
#include "orvane/widgets/plain_label.h"
#include "orvane/widgets/qr_code.h"

namespace ov {

namespace {

constexpr int kAreaSide = 210;

// The refresh overlay reacts to a tap; the success overlay ignores taps.
class Overlay : public QWidget {
public:
    // An empty handler marks an overlay that ignores taps, and it then gets no hand cursor either.
    Overlay(std::function<void()> onTap, QWidget *parent) : QWidget(parent), onTap_(std::move(onTap)) {
        if (onTap_) setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Counts on release and only inside the overlay, so a press dragged off it can be taken
        // back.
        if (onTap_ && rect().contains(event->position().toPoint())) onTap_();
    }

private:
    std::function<void()> onTap_;
};

}  // namespace

QrCodeArea::QrCodeArea(int side, QWidget *parent) : QWidget(parent), side_(side) {
    setObjectName(QStringLiteral("qrCodeArea"));
    setFixedSize(side, side);
    spinner_ = new LoadingSpinner(du(36), this);
    spinner_->hide();
    refresh_ = overlay(QStringLiteral("qrRefreshOverlay"), QStringLiteral("assets/svg/passport/qrcode_refrsh.svg"),
                       S::current().refresh_qrcode());
    success_ = overlay(QStringLiteral("qrSuccessOverlay"), QStringLiteral("assets/svg/passport/scan_login_success.svg"),
                       S::current().scan_qrcode_success());
}

QWidget *QrCodeArea::overlay(const QString &name, const QString &icon, const QString &text) {
    // The object name decides whether the overlay is tappable, so renaming the refresh overlay in
    // the constructor alone would make it stop reacting.
    const bool tappable = name == QLatin1String("qrRefreshOverlay");
    auto *box = new Overlay(tappable ? std::function<void()>([this] { emit refreshTapped(); }) : std::function<void()>(), this);
    box->setObjectName(name);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(du(12), du(12), du(12), du(12));
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(du(10));
    column->addWidget(new AssetImage(icon, QSizeF(du(40), du(40))), 0, Qt::AlignHCenter);
    auto *label = new PlainLabel(text, box);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // The whole width of the code, so a short text stays on one line.
    label->setMinimumWidth(side_ - du(24));
    QFont font = label->font();
    font.setPixelSize(sp(14));
    font.setWeight(QFont::Medium);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    column->addWidget(label);
    box->hide();
    return box;
}

void QrCodeArea::setLink(const QString &link) {
    // refresh() passes the link on every state change, so a mere change of phase must not encode
    // it again. An empty link at the start also ends here and leaves the placeholder.
    if (link == link_) return;
    link_ = link;
    // A link too long for a code leaves the placeholder.
    const std::optional<QrCode> code = QrCode::encode(link);
    // Rendered in physical pixels to stay sharp on dense screens: a side of 210 at a ratio of 2
    // gives an image of 420.
    code_ = code ? code->render(qRound(side_ * devicePixelRatioF()), 3) : QImage();
    update();
}

void QrCodeArea::setPhase(QrPhase phase) {
    // The code is darkened in each phase but Showing, and the spinner and the two overlays each
    // belong to one phase, so no two of them are visible together.
    mask_ = phase != QrPhase::Showing;
    spinner_->setVisible(phase == QrPhase::Requesting);
    refresh_->setVisible(phase == QrPhase::Expired);
    success_->setVisible(phase == QrPhase::Confirmed);
    update();
}

void QrCodeArea::resizeEvent(QResizeEvent *) {
    // Centres the spinner: unscaled, a width of 36 in an area of 210 puts it at 87. The overlays
    // take the whole square, which makes all of an expired code tappable.
    spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
    refresh_->setGeometry(rect());
    success_->setGeometry(rect());
}

void QrCodeArea::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double dpr = devicePixelRatioF();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), du(12), du(12));
    // Set before anything is drawn, so the background, the code and the mask all get the same
    // rounded corners.
    painter.setClipPath(clip);
    painter.drawImage(rect(), OVAssets::render(QStringLiteral("assets/imgs/qrcode_placeholder_bg.png"), size(), dpr));
    if (!code_.isNull()) {
        // The background stays visible as a rim around the code. Unscaled, 6 on each side shrinks
        // 210 to 198, and the image made for the full side is scaled down to fit.
        const QRect inner = rect().adjusted(du(6), du(6), -du(6), -du(6));
        painter.drawImage(inner, code_);
    } else {
        painter.drawImage(rect(), OVAssets::render(QStringLiteral("assets/imgs/qrcode_placeholder.png"), size(), dpr));
    }
    // Painted last to darken the code, yet still beneath the spinner and the overlays, as child
    // widgets are drawn after their parent.
    if (mask_) painter.fillRect(rect(), QColor(0, 0, 0, 150));
}

ScanToLoginPage::ScanToLoginPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("scanToLoginPage"));
    // The registry owns the controller; the page and the handlers below keep guarded pointers and
    // do nothing once it is gone.
    logic_ = ControllerRegistry::shared().put(std::make_unique<ScanToLoginPageLogic>());
    const QPointer<ScanToLoginPageLogic> weak(logic_);
    const S &s = S::current();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new PassportNavBar([weak] {
        if (weak) weak->backBtnTapped();
    }, PassportNavBar::kCloseIcon));

    auto *body = new QVBoxLayout;
    body->setContentsMargins(du(36), du(8), du(36), du(24));
    body->setSpacing(0);
    auto *title = new ThemedLabel(s.scan_to_login(), 28, 700, &OVDesignToken::color_text_1);
    title->setAlignment(Qt::AlignCenter);
    body->addWidget(title);
    body->addSpacing(du(14));
    auto *hint = new ThemedLabel(s.use_mobile_scan(), 14, 400, &OVDesignToken::color_text_2);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    body->addWidget(hint);
    body->addSpacing(du(28));
    area_ = new QrCodeArea(du(kAreaSide));
    // The area knows nothing of the controller: it only reports the tap, and the page turns it
    // into a request that runs on detached.
    connect(area_, &QrCodeArea::refreshTapped, this, [weak] {
        if (weak) startDetached(weak->fetchQRCodeImage(), "asking for a new sign-in code");
    });
    body->addWidget(area_, 0, Qt::AlignHCenter);
    body->addSpacing(du(28));
    auto *manual = new ThemedLink(s.account_password_login(), 14, &OVDesignToken::color_text_3);
    manual->setObjectName(QStringLiteral("qrManualLink"));
    connect(manual, &QAbstractButton::clicked, this, [weak] {
        if (weak) weak->backBtnTapped();
    });
    body->addWidget(manual, 0, Qt::AlignHCenter);
    body->addStretch(1);
    layout->addLayout(body, 1);

    // Comes after the area is made, because refresh() uses it unchecked. The direct call below
    // shows the present state without waiting for a change.
    logic_->listen(this, ScanToLoginPageLogic::kStateId, [this] { refresh(); });
    OVThemeManager::shared().watch(this, [this] { update(); });
    refresh();
}

void ScanToLoginPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A widget gets a show event each time it reappears, and without this flag each one would
    // start onReady() again.
    if (ready_) return;
    ready_ = true;
    // A zero timer puts the call off until control is back in the event loop, after the show event
    // has been handled. With the page as its context it is dropped if the page is destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (logic_) logic_->onReady();
    });
}

void ScanToLoginPage::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), OVThemeManager::shared().tokens().color_bg_1());
}

void ScanToLoginPage::refresh() {
    if (!logic_) return;
    const ScanToLoginPageState &state = logic_->state();
    area_->setLink(state.qrcodeLink);
    area_->setPhase(state.phase);
}

}  // namespace ov

#include "moc_scan_to_login_page.cpp"
