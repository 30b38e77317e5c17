/*
 * Lays out a dialog card as a column of title, optional content and confirm button, with a close
 * button floating over the top right corner. Confirm and close do the same thing: both ask the
 * navigator to go back from this widget. The height follows the column's layout, while the close
 * button is placed by hand on each resize.
 */
#include "orvane/widgets/liner_gradient_dialog.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "orvane/generated/s.h"
#include "orvane/route/navigator_host.h"
#include "orvane/utils/design_units.h"
#include "orvane/widgets/elided_label.h"
#include "orvane/widgets/image_button.h"
#include "orvane/widgets/liner_gradient_button.h"
#include "orvane/widgets/ov_col_utils.h"
#include "orvane/widgets/ov_img_utils.h"
#include "orvane/widgets/txt_style.h"

namespace ov {

LinerGradientDialog::LinerGradientDialog(const QString &title, QWidget *content, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("linerGradientDialog"));
    auto *column = new QVBoxLayout(this);
    const int padding = du(20);
    column->setContentsMargins(padding, padding + du(8), padding, padding);
    column->setSpacing(0);

    auto *heading = new ElidedLabel(title, TxtStyle::dialogTitleStyle, Qt::AlignCenter, this);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    column->addWidget(heading);
    // The layout makes the content a child of the dialog, which then owns it; with null the title
    // is followed directly by the gap.
    if (content) column->addWidget(content);
    column->addSpacing(du(40));

    LinerGradientButton::Options options;
    options.textStyle = OVTextStyle{OVColUtils::ovxFF262626, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    // Must be set before the options are moved into the button, which decides in its constructor
    // whether it is enabled.
    options.onTap = [this] { NavigatorHost::goBack(this); };
    confirm_ = new LinerGradientButton(S::current().confirm(), std::move(options), this);
    column->addWidget(confirm_);

    // Kept out of the column, so it takes no room there and resizeEvent has to position it.
    close_ = new ImageButton(OVImgUtils::ovIconDialogClose, QSizeF(du(22), du(22)), QSize(du(22), du(22)),
                             std::nullopt, this);
    close_->setObjectName(QStringLiteral("dialogClose"));
    connect(close_, &QAbstractButton::clicked, this, [this] { NavigatorHost::goBack(this); });
}

int LinerGradientDialog::heightForWidth(int width) const {
    const int height = layout()->totalHeightForWidth(width);
    // The layout answers -1 when nothing in it depends on width; the plain size hint then gives
    // the height.
    return height >= 0 ? height : layout()->totalSizeHint().height();
}

QSize LinerGradientDialog::sizeHint() const { return layout()->totalSizeHint(); }

void LinerGradientDialog::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), du(20), du(20));
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0.0, OVColUtils::ovxFFFFEBDD);
    // The tint fades out over the top two fifths: a card 500 high is white from y = 200 down.
    gradient.setColorAt(0.4, Qt::white);
    gradient.setColorAt(1.0, Qt::white);
    painter.fillPath(card, gradient);
}

void LinerGradientDialog::resizeEvent(QResizeEvent *) {
    close_->move(width() - du(10) - close_->width(), du(10));
    close_->raise();
}

}  // namespace ov

#include "moc_liner_gradient_dialog.cpp"
