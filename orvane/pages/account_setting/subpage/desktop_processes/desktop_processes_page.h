#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace ov {

class DesktopProcessesLogic;

// The listed names, each with whether it is ticked.
class ProcessListModel : public QAbstractListModel {
    Q_OBJECT

public:
    static constexpr int TickedRole = Qt::UserRole + 1;

    using QAbstractListModel::QAbstractListModel;

    void setState(const QStringList &names, const QStringList &ticked);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QStringList names_;
    QStringList ticked_;
};

// The application rows: a tap anywhere on a row flips its tick.
class ProcessListBox : public QListView {
    Q_OBJECT

public:
    static constexpr int kRowHeight = 52;

    ProcessListBox(DesktopProcessesLogic &logic, QWidget *parent = nullptr);
    ProcessListModel *processModel() const { return model_; }
    // As tall as its rows.
    QSize sizeHint() const override;
    // Where a row's tick box sits.
    static QRect tickRect(const QRect &row);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    DesktopProcessesLogic &logic_;
    ProcessListModel *model_;
};

// The page body shared by the twins: title bar with "Add", the banner and the rows.
class DesktopProcessesPage : public QWidget {
    Q_OBJECT

public:
    DesktopProcessesLogic &processLogic() const { return *logic_; }
    // Opens the Add dialog over the window.
    void _showInputDialog();

protected:
    DesktopProcessesPage(DesktopProcessesLogic *logic, std::function<QString()> title, std::function<QString()> banner,
                         QWidget *parent);
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *makeContent();

    DesktopProcessesLogic *logic_;
    std::function<QString()> title_;
    std::function<QString()> banner_;
};

// "/disallowedProcessPage": App Forced Direct.
class DesktopDisallowedProcessesPage : public DesktopProcessesPage {
    Q_OBJECT

public:
    explicit DesktopDisallowedProcessesPage(QWidget *parent = nullptr);
    ~DesktopDisallowedProcessesPage() override;
};

// "/forcedProxyProcessPage": App Forced Proxy.
class DesktopForcedProxyProcessesPage : public DesktopProcessesPage {
    Q_OBJECT

public:
    explicit DesktopForcedProxyProcessesPage(QWidget *parent = nullptr);
    ~DesktopForcedProxyProcessesPage() override;
};

}  // namespace ov
