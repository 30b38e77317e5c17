#pragma once

#include <QListView>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;

namespace ov {

class FlatTextButton;
class LinerGradientButton;
class PageTitleBar;
class RuleListLogic;
class RuleListModel;
class TickMark;

// The texts that tell one rule-list page from another.
struct RuleListTexts {
    QString title;
    QString description;  // under the form's heading
    QString addHeading;   // the form's heading and the field's hint
    QString listHeader;
};

// The list box: a tap in batch mode ticks the row, otherwise a tap on a row's delete icon asks
// to delete that entry.
class RuleListBox : public QListView {
    Q_OBJECT

public:
    RuleListBox(RuleListLogic &logic, QWidget *parent = nullptr);
    RuleListModel *ruleModel() const { return model_; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    RuleListLogic &logic_;
    RuleListModel *model_;
};

// One rule-list page's body, top to bottom: the title bar with the batch action (two entries
// or more), the add form, the list header and box (when the list is not empty) and the batch
// bar (in batch mode with two entries or more). It follows its controller's "list" updates.
class RuleListView : public QWidget {
    Q_OBJECT

public:
    RuleListView(RuleListLogic &logic, RuleListTexts texts, Qt::InputMethodHints fieldHints, QWidget *parent = nullptr);

    RuleListBox *listBox() const { return box_; }
    // The box's height for `rows` rows in a window `windowHeight` high.
    static int boxHeight(int rows, int windowHeight, bool batch);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void fitBox();
    QWidget *makeForm(const RuleListTexts &texts, Qt::InputMethodHints fieldHints);
    QWidget *makeBatchBar();

    RuleListLogic &logic_;
    PageTitleBar *titleBar_;
    FlatTextButton *batchAction_;
    QLineEdit *field_;
    QLabel *header_;
    RuleListBox *box_;
    QWidget *batchBar_;
    TickMark *selectAllMark_;
    LinerGradientButton *batchDelete_;
};

}  // namespace ov
