#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace ov {

struct ArrowSettingItemOptions {
    // False keeps an empty box of the arrow's size, so values stay aligned.
    bool showArrow = true;
    bool showRedPoint = false;
    QString subTitle;
    // Shown at the right instead of subTitle; the row takes it over.
    QWidget *subTitleWidget = nullptr;
};

struct SwitchItemSettingOptions {
    std::optional<QString> helpText;
    // Shows helpText under the row.
    bool showMoreLines = false;
    // Shown right of the title; the row takes it over.
    QWidget *titleRightWidget = nullptr;
};

// A tappable row: the title (two lines at most) and, at the right, the value, a red dot and an
// arrow. The whole row is the tap target; it shows no highlight.
QWidget *arrowSettingItemWidget(std::function<void()> onTap, const QString &title,
                                const ArrowSettingItemOptions &options = {});

// A row with the title, an optional view beside it, the settings toggle at the right showing
// `value` and, below, an optional help text. A tap on the toggle only calls `onChange`: the
// caller changes its value and builds the row again.
QWidget *switchItemSettingView(bool value, std::function<void()> onChange, const QString &title,
                               const SwitchItemSettingOptions &options = {});

// The rows in one card, a thin divider between two rows and none before the first or after the
// last.
QWidget *settingCard(const QList<QWidget *> &rows, QWidget *parent = nullptr);

}  // namespace ov
