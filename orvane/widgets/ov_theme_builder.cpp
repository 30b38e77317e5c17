/*
 * Builds its content once at construction and again on each call from the theme watcher. rebuild()
 * makes the new widget while the old one still stands, so it can take over the same place in the
 * layout.
 */
#include "orvane/widgets/ov_theme_builder.h"

#include <QVBoxLayout>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/utils/controller_registry.h"

namespace ov {

OVThemeBuilder::OVThemeBuilder(Builder builder, QWidget *parent) : QWidget(parent), builder_(std::move(builder)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    OVThemeManager *manager = ControllerRegistry::shared().putIfAbsent(&OVThemeManager::shared());
    manager->watch(this, [this] { rebuild(); });
    rebuild();
}

void OVThemeBuilder::rebuild() {
    // The builder must return a widget: it is used below without a null check.
    QWidget *next = builder_();
    if (content_) {
        // The layout hands back the old content's item, which is ours to free.
        delete layout()->replaceWidget(content_, next);
        delete content_;
    } else {
        layout()->addWidget(next);
    }
    content_ = next;
    next->show();
    layout()->activate();
}

}  // namespace ov

#include "moc_ov_theme_builder.cpp"
