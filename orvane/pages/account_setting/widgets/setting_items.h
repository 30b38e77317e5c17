#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "orvane/widgets/page_parts.h"
#include "orvane/widgets/tap_area.h"

class QHBoxLayout;
class QVBoxLayout;

namespace ov {

class AppSettingItemSwitch;
class AssetImage;
class ElidedLabel;
class MaxLinesLabel;

// The row kit of the settings pages: a row shows what it is given and updates in place when the
// page's state changes; every row takes its object name as a parameter (tests find rows by it).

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
class ArrowSettingRow : public TapArea {
    Q_OBJECT

public:
    ArrowSettingRow(std::function<void()> onTap, const QString &title, const ArrowSettingItemOptions &options);

    // The value at the right ("settingSubTitle"); none when empty.
    void setSubTitle(const QString &text);
    // The red dot ("settingRedDot") beside the arrow.
    void setRedPoint(bool shown);

private:
    QHBoxLayout *group_;
    QPointer<ElidedLabel> value_;
    QPointer<QWidget> dot_;
};

// A row with the title, an optional view beside it, the settings toggle at the right and,
// below, an optional help text. A tap on the toggle only calls `onChange`: the page changes its
// state and shows the new value with setValue.
class SwitchSettingRow : public QWidget {
    Q_OBJECT

public:
    SwitchSettingRow(bool value, std::function<void()> onChange, const QString &title,
                     const SwitchItemSettingOptions &options);

    AppSettingItemSwitch *toggle() const { return toggle_; }
    bool value() const;
    // Shows `value`, the knob sliding over when it changed.
    void setValue(bool value);

private:
    AppSettingItemSwitch *toggle_;
};

// A row of a choice list: the title and, when checked, a check mark at the end; a tap runs
// `onTap`. A trailing widget (taken over) sits before the check mark.
class CheckSettingRow : public TapArea {
    Q_OBJECT

public:
    CheckSettingRow(const QString &title, bool checked, std::function<void()> onTap, QWidget *trailing = nullptr);

    bool isChecked() const { return checked_; }
    // The mark ("settingCheck") or its empty box ("settingCheckSpace").
    void setChecked(bool checked);
    // Replaces the trailing widget (deleted) with `trailing` (taken over; none for none).
    void setTrailing(QWidget *trailing);

private:
    QHBoxLayout *line_;
    QPointer<QWidget> trailing_;
    AssetImage *mark_;
    bool checked_;
};

// The rows in one card, a thin divider between two rows and none before the first or after the
// last. Rows come and go in place; the card's children stay in the order the rows show.
class SettingCard : public RoundedCard {
    Q_OBJECT

public:
    explicit SettingCard(const QList<QWidget *> &rows, QWidget *parent = nullptr);

    const QList<QWidget *> &rows() const { return rows_; }
    // Puts `row` (taken over) at `index` among the rows.
    void insertRow(qsizetype index, QWidget *row);
    // Takes `row` out of the card and deletes it from the event loop (it may be the one whose
    // tap asked for it).
    void removeRow(QWidget *row);

private:
    void layOut();

    QVBoxLayout *column_;
    QList<QWidget *> rows_;
};

// The rows and the card, each named `objectName`.
ArrowSettingRow *arrowSettingItemWidget(std::function<void()> onTap, const QString &title,
                                        const ArrowSettingItemOptions &options = {},
                                        const QString &objectName = QStringLiteral("arrowSettingItem"));
SwitchSettingRow *switchItemSettingView(bool value, std::function<void()> onChange, const QString &title,
                                        const SwitchItemSettingOptions &options = {},
                                        const QString &objectName = QStringLiteral("switchSettingItem"));
CheckSettingRow *checkSettingRow(const QString &title, bool checked, std::function<void()> onTap,
                                 const QString &objectName, QWidget *trailing = nullptr);
SettingCard *settingCard(const QList<QWidget *> &rows, QWidget *parent = nullptr,
                         const QString &objectName = QStringLiteral("settingCard"));

}  // namespace ov
