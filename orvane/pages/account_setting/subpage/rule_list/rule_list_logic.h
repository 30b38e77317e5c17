#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

#include "orvane/utils/ov_logic.h"
#include "orvane/utils/pref.h"

namespace ov {

class TextEditingController;

// The controller of one rule-list page (domains or IP ranges): the working copy of the stored
// list, newest first, the add field, and batch mode with its ticked positions. Every change
// stores the whole list, then rebuilds the configuration. Views rebuild on "list". UI thread only.
class RuleListLogic : public OVLogic {
    Q_OBJECT

public:
    static inline const QString kListUpdate = QStringLiteral("list");

    RuleListLogic(const Pref<QStringList> &list, QObject *parent = nullptr);
    ~RuleListLogic() override;

    const QString &listKey() const { return list_->key(); }
    const QStringList &entries() const { return entries_; }
    // Positions in entries() of the ticked rows, in the order they were ticked.
    const QList<int> &selIndexes() const { return selIndexes_; }
    bool isBatch() const { return isBatch_; }
    bool isSelAll() const { return isSelAll_; }
    TextEditingController *textController() const { return textController_; }

    // Loads the stored list.
    virtual void onInit();

    // The add control: adds the field's text without waiting, empties the field when the text
    // was taken (a refused one stays for the user to mend) and refreshes.
    void tapAdd();
    // Checks and normalises `text`; a refused text gets its toast and changes nothing. An
    // accepted entry moves to the top before the first wait, then the list is stored and the
    // configuration rebuilt.
    QCoro::Task<void> addEntry(QString text);
    // Asks to delete every entry equal to one of `values`; nothing changes unless confirmed.
    void delEntries(const QStringList &values);
    // The confirmed deletion: leaves batch mode, then stores and rebuilds.
    QCoro::Task<void> removeEntries(QStringList values);

    void toggleBatch();
    // Ticks or unticks the row at `index`.
    void toggleSelected(int index);
    // Ticks every row, or with the flag turned off clears every tick.
    void selAll();
    // The batch delete button: the entries at the ticked positions, zero included.
    void deleteSelected();

protected:
    // The entry stored for a trimmed text, or none after showing why it was refused.
    virtual std::optional<QString> acceptEntry(const QString &trimmed) const = 0;
    // The confirmation's text for `count` entries.
    virtual QString deleteConfirmText(int count) const = 0;
    // A flag stored true after every change, when the list has one.
    virtual const Pref<bool> *editedFlag() const { return nullptr; }

private:
    // Moves an accepted entry to the top at once, then stores and rebuilds.
    QCoro::Task<void> insertEntry(QString entry);
    // Stores `entries` (and the flag), then rebuilds; needs no controller, so a page closed
    // meanwhile still gets its change into the configuration. The preferences are declarations
    // that live as long as the process.
    static QCoro::Task<void> storeAndRebuild(const Pref<QStringList> *list, QStringList entries, const Pref<bool> *edited);

    const Pref<QStringList> *list_;
    QStringList entries_;
    QList<int> selIndexes_;
    bool isBatch_ = false;
    bool isSelAll_ = false;
    TextEditingController *textController_;
};

}  // namespace ov
