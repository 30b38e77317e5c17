/*
 * Keeps a settings page's content in step with its state by two routes: refresh() reruns the
 * followers on the widgets already there, while rebuild() queues a replacement of the whole
 * content. Nothing is built until setBuilder has supplied a builder. Followers belong to one
 * build: they are dropped before the builder runs and registered again while it does. The free
 * functions at the end make the title bar, notes and scrolling column from which a page puts its
 * content together.
 */
#include "orvane/pages/account_setting/subpage/settings_page_view.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/pages/account_setting/widgets/setting_items.h"
#include "orvane/utils/design_units.h"
#include "orvane/widgets/flat_text_button.h"
#include "orvane/widgets/ov_text_style.h"
#include "orvane/widgets/page_parts.h"
#include "orvane/widgets/plain_label.h"

namespace ov {

SettingsPageView::SettingsPageView(QWidget *parent) : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The labels and text buttons made here take their colours on creation, so a theme change
    // needs new widgets, not just a repaint.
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
            // Cleared before the build, so a rebuild asked for during it queues another pass and
            // is not lost.
            rebuildQueued_ = false;
            rebuildNow();
        },
        Qt::QueuedConnection);
}

void SettingsPageView::refresh() {
    // A build on its way replaces the rows anyway.
    if (rebuildQueued_) return;
    // A copy: a follower may add rows, and with them followers.
    const QList<std::function<void()>> followers = followers_;
    for (const std::function<void()> &follower : followers) follower();
    emit contentRefreshed();
}

SwitchSettingRow *SettingsPageView::switchRow(const bool &value, std::function<void()> onChange, const QString &title,
                                              const QString &objectName, const SwitchItemSettingOptions &options) {
    SwitchSettingRow *row = switchItemSettingView(value, std::move(onChange), title, options, objectName);
    // The follower keeps a reference to `value`, so callers must pass a field that outlives the
    // row's followers, such as one in the controller's state, and not a temporary.
    follow(row, [&value](SwitchSettingRow *shown) { shown->setValue(value); });
    return row;
}

void SettingsPageView::rebuildNow() {
    if (!build_) return;
    int offset = 0;
    if (content_) {
        // The offset has to be read before the old content is deleted. A first build has none and
        // starts from 0.
        if (auto *scroll = content_->findChild<QScrollArea *>()) offset = scroll->verticalScrollBar()->value();
        // Deleted at once, so the old content has left the layout before the new one is added.
        // Code running inside a row's handler must therefore go through rebuild() and not call
        // this directly.
        delete content_;
    }
    // Cleared before build_() and not after it, since the builder registers the new followers as
    // it runs.
    followers_.clear();
    content_ = build_();
    layout()->addWidget(content_);
    if (auto *scroll = content_->findChild<QScrollArea *>()) restoreScrollOffset(scroll, offset);
    update();
    emit contentRebuilt();
}

void SettingsPageView::paintEvent(QPaintEvent *) {
    QPainter(this).fillRect(rect(), OVThemeManager::shared().tokens().color_bg_2());
}

void SettingsPageView::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // Children are still being told of the change: rebuild once it has gone round.
    if (event->type() == QEvent::LanguageChange) rebuild();
}

SettingsContent::SettingsContent(PageTitleBar *titleBar, int bottomSpace) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(titleBar);
    auto *body = new QWidget;
    list_ = new QVBoxLayout(body);
    list_->setContentsMargins(du(16), du(4), du(16), du(bottomSpace));
    list_->setSpacing(du(12));
    // The stretch stays the last item and takes up spare height, so short content sits at the top.
    list_->addStretch(1);
    column->addWidget(contentScrollArea(body, this), 1);
}

// Inserts just before the closing stretch: with two parts present count() is 3, so the new part
// goes to index 2.
void SettingsContent::add(QWidget *part) { list_->insertWidget(list_->count() - 1, part); }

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

SettingsContent *settingsContent(PageTitleBar *titleBar, const QList<QWidget *> &parts, int bottomSpace) {
    auto *content = new SettingsContent(titleBar, bottomSpace);
    for (QWidget *part : parts) content->add(part);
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

}  // namespace ov

#include "moc_settings_page_view.cpp"
