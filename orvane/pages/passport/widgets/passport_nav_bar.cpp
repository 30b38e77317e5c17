/*
 * Paints a bar of fixed height with an icon button at its left edge and, when given, a title
 * across it. The constructor makes the title, then the button through setIcon(), and last applies
 * the theme, which uses the button without a null check. A later setIcon() replaces the button as
 * a whole.
 */
#include "orvane/pages/passport/widgets/passport_nav_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/utils/design_units.h"
#include "orvane/widgets/image_button.h"
#include "orvane/widgets/plain_label.h"

namespace ov {

namespace {
constexpr int kIconSide = 21;
constexpr int kTitleSize = 17;
}  // namespace

PassportNavBar::PassportNavBar(std::function<void()> onBack, const QString &icon, const QString &title,
                               std::optional<QColor> backgroundColor, QWidget *parent)
    : QWidget(parent), background_(backgroundColor), onBack_(std::move(onBack)) {
    setObjectName(QStringLiteral("passportNavBar"));
    setFixedHeight(du(kHeight));
    if (!title.isEmpty()) {
        // Centred over the whole bar, under the icon button.
        title_ = new PlainLabel(title, this);
        title_->setObjectName(QStringLiteral("passportNavBarTitle"));
        title_->setAlignment(Qt::AlignCenter);
        QFont font = title_->font();
        font.setPixelSize(sp(kTitleSize));
        font.setWeight(QFont::DemiBold);
        title_->setFont(font);
        auto *layout = new QHBoxLayout(this);
        // The margins on both sides equal the button's width, which keeps the title clear of the
        // button and still centred: at one pixel per unit, a bar 360 wide leaves 248 for it.
        layout->setContentsMargins(du(kHeight), 0, du(kHeight), 0);
        layout->addWidget(title_);
    }
    setIcon(icon);
    OVThemeManager::shared().watch(this, [this] { applyTheme(); });
    applyTheme();
}

void PassportNavBar::setIcon(const QString &icon) {
    // The test of button_ lets the first call through even when the icon is an empty string, equal
    // to the initial icon_.
    if (button_ && icon == icon_) return;
    icon_ = icon;
    // A pointer taken from iconButton() is invalid after this.
    delete button_;
    button_ = new ImageButton(icon_, QSizeF(du(kIconSide), du(kIconSide)), QSize(du(kHeight), du(kHeight)),
                              OVThemeManager::shared().tokens().color_text_1(), this);
    button_->setObjectName(QStringLiteral("passportNavBarIcon"));
    button_->setFocusPolicy(Qt::NoFocus);
    button_->setGeometry(0, 0, du(kHeight), du(kHeight));
    // A child added to a parent already on screen stays hidden until it is shown.
    button_->show();
    connect(button_, &QAbstractButton::clicked, this, [this] {
        if (onBack_) onBack_();
    });
}

void PassportNavBar::applyTheme() {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    // The icons are drawn black; the theme's text colour keeps them visible on a dark sheet.
    button_->setTint(tokens.color_text_1());
    if (title_) {
        QPalette palette = title_->palette();
        palette.setColor(QPalette::WindowText, tokens.color_text_1());
        title_->setPalette(palette);
    }
    update();
}

void PassportNavBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), background_.value_or(OVThemeManager::shared().tokens().color_bg_1()));
}

}  // namespace ov

#include "moc_passport_nav_bar.cpp"
