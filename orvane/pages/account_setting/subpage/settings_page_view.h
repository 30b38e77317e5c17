#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace ov {

class FlatTextButton;
class PageTitleBar;

// The frame every settings page shares: its content (title bar and body) on the page's
// background, built by the page. A change of the page's state updates the rows in place
// (refresh); the content is built again only when it changes as a whole: on a theme or language
// change and whenever the page asks (rebuild). The scroll position survives a rebuild.
class SettingsPageView : public QWidget {
    Q_OBJECT

public:
    explicit SettingsPageView(QWidget *parent = nullptr);

    // Builds the content now from `build`, and again on every rebuild.
    void setBuilder(std::function<QWidget *()> build);
    // Builds the content again from the event loop (once for any number of requests), so the
    // row whose tap asked for it is not deleted under its own handler.
    void rebuild();
    // Brings the content built last up to date in place: runs what follow() registered while it
    // was built.
    void refresh();

signals:
    // A build of the content is done.
    void contentRebuilt();
    // The content was brought up to date in place.
    void contentRefreshed();

protected:
    // While the content builds: `apply(widget)` runs on every refresh() until the next build or
    // until `widget` goes.
    template <typename W, typename Apply>
    void follow(W *widget, Apply apply) {
        QPointer<W> guard(widget);
        followers_.append([guard, apply = std::move(apply)] {
            if (guard) apply(guard.data());
        });
    }
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuildNow();

    std::function<QWidget *()> build_;
    QPointer<QWidget> content_;
    QList<std::function<void()>> followers_;
    bool rebuildQueued_ = false;
};

// A settings page's content: the title bar over a scrolling column with the settings margins,
// which the page's sections fill top to bottom.
class SettingsContent : public QWidget {
    Q_OBJECT

public:
    explicit SettingsContent(PageTitleBar *titleBar, int bottomSpace = 16);

    // Adds `part` below the parts added before.
    void add(QWidget *part);

private:
    QVBoxLayout *list_;
};

// A title bar with `title` and, when given, `trailing` at its end.
PageTitleBar *settingsTitleBar(const QString &title, QWidget *trailing = nullptr);
// A text button of the title bar's trailing end.
FlatTextButton *titleTextAction(const QString &text, const QString &objectName, std::function<void()> onTap);
// The title bar, then `parts` in a scrolling column with the settings margins.
SettingsContent *settingsContent(PageTitleBar *titleBar, const QList<QWidget *> &parts, int bottomSpace = 16);
// A line of secondary text above or between cards.
QLabel *settingsNote(const QString &text, const QString &objectName);
// The title of a group of cards.
QLabel *settingsSectionTitle(const QString &text, const QString &objectName);

}  // namespace ov
