#pragma once

#include <QList>
#include <QWidget>

class QLabel;

namespace ov {

class SettingsController;
class TvFocusAnimation;
class TvSettingsRow;

// The settings panel of the TV Options tab: the five switch rows one under another. A row
// rebuilds only on its own update id; a select flips it a moment later.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPage(QWidget *parent = nullptr);

    TvSettingsRow *row(int index) const { return rows_.value(index); }

private:
    SettingsController *logic_;
    QList<TvSettingsRow *> rows_;
};

// One settings row: the title, the hint under it, and a switch that only shows the value.
class TvSettingsRow : public QWidget {
    Q_OBJECT
public:
    TvSettingsRow(int index, SettingsController *logic, QWidget *parent = nullptr);
    ~TvSettingsRow() override;

    void rebuild();
    bool switchOn() const { return value_; }
    QString title() const;
    QString subtitle() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int index_;
    SettingsController *logic_;
    QLabel *title_;
    QLabel *subtitle_;
    TvFocusAnimation *focus_;
    bool value_ = false;
};

}  // namespace ov
