#pragma once

#include <QPainter>
#include <QWidget>

#include "orvane/configs/ov_theme_manager.h"

namespace ov::test {

// The main window's tab rail, so gallery pages show at their real width.
class RailStub : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(rect(), OVThemeManager::shared().tokens().color_bg_7());
    }
};

}  // namespace ov::test
