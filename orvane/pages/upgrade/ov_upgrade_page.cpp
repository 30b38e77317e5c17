/*
 * Builds the About page and connects it to its own OVUpgradeLogic. Taps on the button and the two
 * legal links go to the controller, and the version comes back through a listener that writes it
 * into a label. The controller's first read is queued from the constructor, so it happens after
 * the listener is in place. Colours are constants here, not theme tokens.
 */
#include "orvane/pages/upgrade/ov_upgrade_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "orvane/generated/s.h"
#include "orvane/pages/upgrade/ov_upgrade_logic.h"
#include "orvane/route/page_registry.h"
#include "orvane/route/routes.h"
#include "orvane/utils/design_units.h"
#include "orvane/utils/detached.h"
#include "orvane/widgets/asset_image.h"
#include "orvane/widgets/elided_label.h"
#include "orvane/widgets/liner_gradient_button.h"
#include "orvane/widgets/ov_img_utils.h"
#include "orvane/widgets/page_parts.h"

namespace ov {

namespace {

const PageRegistration upgradeRegistration(Routes::upgrade, [] { return new OVUpgradePage; });

// The values are in alpha, red, green, blue order; the leading FF makes both colours opaque.
const QColor kText = QColor::fromRgba(0xFF262626);
const QColor kSecondary = QColor::fromRgba(0xFF8C8C8C);

// A one-line link text with a hand cursor.
class LegalLink : public ElidedLabel {
public:
    // onTap is called without a test for emptiness, so a callable function must be passed: an
    // empty std::function throws when called.
    LegalLink(const QString &text, Qt::Alignment alignment, std::function<void()> onTap, QWidget *parent)
        : ElidedLabel(text, OVTextStyle{kSecondary, double(sp(13)), 400, {}, {}}, alignment, parent),
          onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Only a release inside the label counts as a tap, so the user can cancel by dragging off
        // the text before letting go.
        if (rect().contains(event->position().toPoint())) onTap_();
    }

private:
    std::function<void()> onTap_;
};

}  // namespace

OVUpgradePage::OVUpgradePage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("upgradePage"));
    // The page is the controller's parent and deletes it, which is why logic() can return a
    // reference for as long as the page lives.
    logic_ = new OVUpgradeLogic(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, du(28));
    column->setSpacing(0);
    auto *bar = new PageTitleBar(QString(), true, this);
    column->addWidget(bar);
    column->addSpacing(du(48));

    auto *logo = new AssetImage(OVImgUtils::ovUpgradeIconAppLogo, QSizeF(du(88), du(88)), std::nullopt, this);
    logo->setObjectName(QStringLiteral("upgradeLogo"));
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addSpacing(du(18));
    auto *name = new ElidedLabel(S::current().applicationName(), OVTextStyle{kText, double(sp(22)), 700, {}, {}},
                                 Qt::AlignCenter, this);
    name->setObjectName(QStringLiteral("upgradeAppName"));
    column->addWidget(name);
    column->addSpacing(du(8));
    // Starts empty; the listener at the end of the constructor fills it once the controller has
    // read the version.
    auto *version = new ElidedLabel(QString(), OVTextStyle{kSecondary, double(sp(14)), 400, {}, {}}, Qt::AlignCenter, this);
    version->setObjectName(QStringLiteral("upgradeVersion"));
    column->addWidget(version);
    column->addSpacing(du(40));

    // The callbacks below hold this guarded copy instead of the page's raw pointer, so one that
    // runs after the controller is gone does nothing.
    QPointer<OVUpgradeLogic> logic(logic_);
    LinerGradientButton::Options options;
    options.height = 46;
    options.textStyle = OVTextStyle{kText, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    options.onTap = [logic] {
        // The check is a coroutine that can outlast the tap, so it is started detached and the
        // handler returns without waiting for the reply.
        if (logic) startDetached(logic->onCheckUpgrade(), "manual update check");
    };
    auto *check = new LinerGradientButton(S::current().upgradeCheckForUpdates(), std::move(options), this);
    check->setObjectName(QStringLiteral("upgradeCheck"));
    auto *checkRow = new QHBoxLayout;
    checkRow->setContentsMargins(du(90), 0, du(90), 0);
    checkRow->addWidget(check);
    column->addLayout(checkRow);
    // Takes up the spare height, which keeps the legal links at the bottom edge, above the
    // column's margin.
    column->addStretch(1);

    auto *legal = new QHBoxLayout;
    legal->setContentsMargins(du(40), 0, du(40), 0);
    legal->setSpacing(du(24));
    auto *privacy = new LegalLink(S::current().upgradePrivacyAgreement(), Qt::AlignRight | Qt::AlignVCenter,
                                  [logic] { if (logic) logic->onPrivacyAgreement(); }, this);
    privacy->setObjectName(QStringLiteral("upgradePrivacy"));
    auto *terms = new LegalLink(S::current().upgradeTermsOfService(), Qt::AlignLeft | Qt::AlignVCenter,
                                [logic] { if (logic) logic->onTermsOfService(); }, this);
    terms->setObjectName(QStringLiteral("upgradeTerms"));
    // Equal stretch gives both links the same width, and their opposite alignments bring the texts
    // together around the middle. On a page 400 design units wide, 80 go to the margins and 24 to
    // the gap, leaving 148 for each link.
    legal->addWidget(privacy, 1);
    legal->addWidget(terms, 1);
    column->addLayout(legal);

    logic_->listen(this, QString(), [this, version] {
        // Not translated: the same on every language.
        version->setText(QStringLiteral("Version: ") + logic_->state.version);
    });
    // A zero timer fires only when control is back in the event loop, so the listener above is
    // registered before initial() reports the version.
    QTimer::singleShot(0, logic_, [logic] {
        if (logic) logic->initial();
    });
}

// White is fixed to suit the fixed dark text colours; taking only one of them from the theme could
// make the text hard to read.
void OVUpgradePage::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}

}  // namespace ov

#include "moc_ov_upgrade_page.cpp"
