#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;

namespace ov {

class FlatTextButton;
class PageTitleBar;

// The frame every settings page shares: its content (title bar and body) on the page's
// background, built by the page and built again on a theme or language change and whenever the
// page asks. The scroll position survives a rebuild.
class SettingsPageView : public QWidget {
    Q_OBJECT

public:
    explicit SettingsPageView(QWidget *parent = nullptr);

    // Builds the content now from `build`, and again on every rebuild.
    void setBuilder(std::function<QWidget *()> build);
    // Builds the content again from the event loop (once for any number of requests), so the
    // row whose tap asked for it is not deleted under its own handler.
    void rebuild();

protected:
    // After each build of the content; views laid over it raise themselves here.
    virtual void contentRebuilt() {}
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuildNow();

    std::function<QWidget *()> build_;
    QPointer<QWidget> content_;
    bool rebuildQueued_ = false;
};

// A title bar with `title` and, when given, `trailing` at its end.
PageTitleBar *settingsTitleBar(const QString &title, QWidget *trailing = nullptr);
// A text button of the title bar's trailing end.
FlatTextButton *titleTextAction(const QString &text, const QString &objectName, std::function<void()> onTap);
// The title bar, then `parts` in a scrolling column with the settings margins.
QWidget *settingsContent(PageTitleBar *titleBar, const QList<QWidget *> &parts, int bottomSpace = 16);
// A line of secondary text above or between cards.
QLabel *settingsNote(const QString &text, const QString &objectName);
// The title of a group of cards.
QLabel *settingsSectionTitle(const QString &text, const QString &objectName);
// A row of a choice list: the title and, when `checked`, a check mark at the end; a tap runs
// `onTap`. `trailing` (taken over) sits before the check mark.
QWidget *checkSettingRow(const QString &title, bool checked, std::function<void()> onTap, const QString &objectName,
                         QWidget *trailing = nullptr);

}  // namespace ov
