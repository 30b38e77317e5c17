#pragma once

#include <QPointer>
#include <QWidget>

#include "orvane/pages/account_setting/subpage/android_installed_package/android_installed_package_logic.h"

namespace ov {

// What both package pages share: the one controller, made and registered by whichever page
// comes first and living as long as that page; the other finds it.
class AndroidInstalledPackagePageBase : public QWidget {
    Q_OBJECT

public:
    // None once the page that owned it has gone.
    AndroidInstalledPackageLogic *logic() const { return logic_; }

protected:
    explicit AndroidInstalledPackagePageBase(QWidget *parent);
    ~AndroidInstalledPackagePageBase() override;
    void paintEvent(QPaintEvent *event) override;
    // One package row: icon, name over id, tick box; a tap flips the tick.
    QWidget *packageRow(const InstalledAppRecord &record, const QString &name);
    bool ownsLogic() const { return owns_; }

private:
    QPointer<AndroidInstalledPackageLogic> logic_;
    bool owns_ = false;
};

// "/androidInstalledPackage": the default applications and the installed packages, each under a
// header that stays at the top while its section scrolls.
class AndroidInstalledPackagePage : public AndroidInstalledPackagePageBase {
    Q_OBJECT

public:
    explicit AndroidInstalledPackagePage(QWidget *parent = nullptr);

private:
    QWidget *makeContent();
    QWidget *makeSections();

    QList<InstalledAppRecord> shownApps_;  // the installed packages the sections were built for
};

// "/androidInstalledPackageSearch": the installed packages whose name or id holds the query.
class AndroidInstalledPackagePageSearch : public AndroidInstalledPackagePageBase {
    Q_OBJECT

public:
    explicit AndroidInstalledPackagePageSearch(QWidget *parent = nullptr);

private:
    QWidget *makeContent();
    QWidget *makeResults();
};

}  // namespace ov
