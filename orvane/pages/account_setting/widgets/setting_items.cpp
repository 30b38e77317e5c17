#include "orvane/pages/account_setting/widgets/setting_items.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/pages/account_setting/subpage/app_setting_item_switch.h"
#include "orvane/utils/design_units.h"
#include "orvane/widgets/page_parts.h"
#include "orvane/widgets/asset_image.h"
#include "orvane/widgets/elided_label.h"
#include "orvane/widgets/max_lines_label.h"
#include "orvane/widgets/ov_img_utils.h"

namespace ov {

namespace {

constexpr int kTitleSize = 15;
constexpr int kValueSize = 14;
constexpr int kHelpSize = 12;
constexpr int kArrowSide = 16;
constexpr int kWindowWidth = 551;

const QString kArrowRight = QStringLiteral("account_setting/arrow_right.svg");

// A row that calls its action when released inside; no highlight.
class TapRow : public QWidget {
public:
    explicit TapRow(std::function<void()> onTap) : onTap_(std::move(onTap)) { setCursor(Qt::PointingHandCursor); }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
};

class Divider : public QWidget {
public:
    Divider() {
        setObjectName(QStringLiteral("settingDivider"));
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter(this).fillRect(rect().adjusted(du(16), 0, -du(16), 0), OVThemeManager::shared().tokens().color_border_2());
    }
};

MaxLinesLabel *titleLabel(const QString &title) {
    auto *label = new MaxLinesLabel(title, 2);
    label->setObjectName(QStringLiteral("settingTitle"));
    QFont font = label->font();
    font.setPixelSize(sp(kTitleSize));
    label->setFont(font);
    label->setColour(OVThemeManager::shared().tokens().color_text_1());
    return label;
}

}  // namespace

QWidget *arrowSettingItemWidget(std::function<void()> onTap, const QString &title,
                                const ArrowSettingItemOptions &options) {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    auto *row = new TapRow(std::move(onTap));
    row->setObjectName(QStringLiteral("arrowSettingItem"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(du(16), du(15), du(14), du(15));
    line->setSpacing(du(10));
    line->addWidget(titleLabel(title), 1, Qt::AlignTop);

    auto *group = new QHBoxLayout;
    group->setSpacing(du(6));
    if (options.subTitleWidget) {
        group->addWidget(options.subTitleWidget);
    } else if (!options.subTitle.isEmpty()) {
        auto *value = new ElidedLabel(options.subTitle, {tokens.color_text_8(), double(sp(kValueSize)), 400, std::nullopt,
                                                         std::nullopt},
                                      Qt::AlignRight | Qt::AlignVCenter);
        value->setObjectName(QStringLiteral("settingSubTitle"));
        group->addWidget(value);
    }
    if (options.showRedPoint) {
        auto *dot = new RedDot;
        dot->setObjectName(QStringLiteral("settingRedDot"));
        group->addWidget(dot, 0, Qt::AlignVCenter);
    }
    auto *arrow = new AssetImage(options.showArrow ? OVImgUtils::svgImgName(kArrowRight) : QString(),
                                 QSizeF(du(kArrowSide), du(kArrowSide)), tokens.color_symbol_1());
    arrow->setObjectName(options.showArrow ? QStringLiteral("settingArrow") : QStringLiteral("settingArrowSpace"));
    arrow->setFixedSize(du(kArrowSide), du(kArrowSide));
    group->addWidget(arrow, 0, Qt::AlignVCenter);
    // Beside the first line of the title.
    auto *groupBox = new QWidget;
    groupBox->setLayout(group);
    group->setContentsMargins(0, 0, 0, 0);
    QFont titleFont;
    titleFont.setPixelSize(sp(kTitleSize));
    groupBox->setFixedHeight(QFontMetrics(titleFont).lineSpacing());
    line->addWidget(groupBox, 0, Qt::AlignTop);
    return row;
}

QWidget *switchItemSettingView(bool value, std::function<void()> onChange, const QString &title,
                               const SwitchItemSettingOptions &options) {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("switchSettingItem"));
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(du(16), du(12), du(14), du(12));
    column->setSpacing(du(6));
    auto *line = new QHBoxLayout;
    line->setSpacing(du(8));
    MaxLinesLabel *label = titleLabel(title);
    label->setMaximumWidth(du(kWindowWidth - 240));
    // A help text below makes the line lay out by height-for-width, which would squeeze a
    // short title onto two lines: it keeps its one-line width up to the maximum.
    label->setMinimumWidth(qBound(du(80), label->sizeHint().width(), label->maximumWidth()));
    line->addWidget(label, 0, Qt::AlignVCenter);
    if (options.titleRightWidget) line->addWidget(options.titleRightWidget, 0, Qt::AlignVCenter);
    line->addStretch(1);
    auto *toggle = new AppSettingItemSwitch(value, std::move(onChange));
    toggle->setObjectName(QStringLiteral("settingSwitch"));
    line->addWidget(toggle, 0, Qt::AlignVCenter);
    column->addLayout(line);
    if (options.showMoreLines && options.helpText) {
        auto *help = new MaxLinesLabel(*options.helpText, 100);
        help->setObjectName(QStringLiteral("settingHelp"));
        QFont font = help->font();
        font.setPixelSize(sp(kHelpSize));
        help->setFont(font);
        help->setColour(tokens.color_text_8());
        column->addWidget(help);
    }
    return row;
}

QWidget *settingCard(const QList<QWidget *> &rows, QWidget *parent) {
    auto *card = new RoundedCard(du(12), parent);
    card->setObjectName(QStringLiteral("settingCard"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, du(2), 0, du(2));
    column->setSpacing(0);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0) column->addWidget(new Divider);
        column->addWidget(rows[i]);
    }
    return card;
}

}  // namespace ov
