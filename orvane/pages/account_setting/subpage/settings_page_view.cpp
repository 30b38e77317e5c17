#include "orvane/pages/account_setting/subpage/settings_page_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/utils/design_units.h"
#include "orvane/widgets/asset_image.h"
#include "orvane/widgets/flat_text_button.h"
#include "orvane/widgets/max_lines_label.h"
#include "orvane/widgets/ov_img_utils.h"
#include "orvane/widgets/ov_text_style.h"
#include "orvane/widgets/page_parts.h"
#include "orvane/widgets/plain_label.h"

namespace ov {

namespace {

const QString kCheckMark = QStringLiteral("account_setting/check.svg");

void setTextColour(QLabel *label, QColor colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// A row that runs its action when released inside; no highlight.
class TappableRow : public QWidget {
public:
    explicit TappableRow(std::function<void()> onTap) : onTap_(std::move(onTap)) { setCursor(Qt::PointingHandCursor); }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
};

}  // namespace

SettingsPageView::SettingsPageView(QWidget *parent) : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    OVThemeManager::shared().watch(this, [this] { rebuild(); });
}

void SettingsPageView::setBuilder(std::function<QWidget *()> build) {
    build_ = std::move(build);
    rebuildNow();
}

void SettingsPageView::rebuild() {
    if (rebuildQueued_) return;
    rebuildQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            rebuildQueued_ = false;
            rebuildNow();
        },
        Qt::QueuedConnection);
}

void SettingsPageView::rebuildNow() {
    if (!build_) return;
    int offset = 0;
    if (content_) {
        if (auto *scroll = content_->findChild<QScrollArea *>()) offset = scroll->verticalScrollBar()->value();
        delete content_;
    }
    content_ = build_();
    layout()->addWidget(content_);
    if (offset > 0) {
        if (auto *scroll = content_->findChild<QScrollArea *>()) {
            // The new column gets its height once laid out.
            content_->layout()->activate();
            scroll->widget()->adjustSize();
            scroll->verticalScrollBar()->setValue(offset);
        }
    }
    contentRebuilt();
    update();
}

void SettingsPageView::paintEvent(QPaintEvent *) {
    QPainter(this).fillRect(rect(), OVThemeManager::shared().tokens().color_bg_2());
}

void SettingsPageView::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // Children are still being told of the change: rebuild once it has gone round.
    if (event->type() == QEvent::LanguageChange) rebuild();
}

PageTitleBar *settingsTitleBar(const QString &title, QWidget *trailing) {
    auto *bar = new PageTitleBar(title);
    if (trailing) bar->setTrailing(trailing);
    return bar;
}

FlatTextButton *titleTextAction(const QString &text, const QString &objectName, std::function<void()> onTap) {
    auto *button = new FlatTextButton(text, OVThemeManager::shared().tokens().color_text_1(), sp(14), 500);
    button->setObjectName(objectName);
    QObject::connect(button, &QAbstractButton::clicked, button, [onTap = std::move(onTap)] { onTap(); });
    return button;
}

QWidget *settingsContent(PageTitleBar *titleBar, const QList<QWidget *> &parts, int bottomSpace) {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(titleBar);
    auto *body = new QWidget;
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(du(16), du(4), du(16), du(bottomSpace));
    list->setSpacing(du(12));
    for (QWidget *part : parts) list->addWidget(part);
    list->addStretch(1);
    column->addWidget(contentScrollArea(body, content), 1);
    return content;
}

QLabel *settingsNote(const QString &text, const QString &objectName) {
    auto *label = new PlainLabel(text);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    label->setContentsMargins(du(4), 0, du(4), 0);
    label->setFont(OVTextStyle{{}, double(sp(12)), 400, {}, {}}.font(label->font()));
    setTextColour(label, OVThemeManager::shared().tokens().color_text_8());
    return label;
}

QLabel *settingsSectionTitle(const QString &text, const QString &objectName) {
    auto *label = new PlainLabel(text);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    label->setContentsMargins(du(4), du(6), du(4), 0);
    label->setFont(OVTextStyle{{}, double(sp(14)), 600, {}, {}}.font(label->font()));
    setTextColour(label, OVThemeManager::shared().tokens().color_text_2());
    return label;
}

QWidget *checkSettingRow(const QString &title, bool checked, std::function<void()> onTap, const QString &objectName,
                         QWidget *trailing) {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    auto *row = new TappableRow(std::move(onTap));
    row->setObjectName(objectName);
    row->setMinimumHeight(du(52));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(du(16), du(12), du(14), du(12));
    line->setSpacing(du(10));
    auto *label = new MaxLinesLabel(title, 2);
    label->setObjectName(QStringLiteral("settingTitle"));
    QFont font = label->font();
    font.setPixelSize(sp(15));
    label->setFont(font);
    label->setColour(tokens.color_text_1());
    line->addWidget(label, 1, Qt::AlignVCenter);
    if (trailing) line->addWidget(trailing, 0, Qt::AlignVCenter);
    auto *mark = new AssetImage(checked ? OVImgUtils::svgImgName(kCheckMark) : QString(), QSizeF(du(20), du(20)),
                                tokens.color_symbol_19());
    mark->setObjectName(checked ? QStringLiteral("settingCheck") : QStringLiteral("settingCheckSpace"));
    mark->setFixedSize(du(20), du(20));
    line->addWidget(mark, 0, Qt::AlignVCenter);
    return row;
}

}  // namespace ov
