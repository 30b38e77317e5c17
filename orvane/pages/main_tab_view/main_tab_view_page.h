#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QStackedWidget;

namespace ov {

class MainTabViewLogic;

// The phone layout: the selected tab's page (Home, Nodes, Mine) above a tab bar of three icons
// with a dot under the selected one. When the application comes back to the foreground it fires
// "AppResumed".
class MainTabViewPage : public QWidget {
    Q_OBJECT

public:
    static inline const QString kAppResumed = QStringLiteral("AppResumed");

    explicit MainTabViewPage(QWidget *parent = nullptr);

    MainTabViewLogic *logic() const { return logic_; }
    QWidget *currentTabPage() const;

private:
    void select(int index);
    void showIndex();

    QPointer<MainTabViewLogic> logic_;
    QStackedWidget *body_;
    QList<QWidget *> tabButtons_;
};

}  // namespace ov
