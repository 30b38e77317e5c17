/*
 * Keeps a working copy of one stored rule list and carries each edit through to the configuration.
 * An addition passes acceptEntry, a deletion passes a confirmation dialog, and both then change
 * the copy, store it whole and rebuild. The copy changes before the first wait, so the page need
 * not wait for the storage. onInit has to run before any edit, or the stored list would be
 * replaced by a nearly empty one.
 */
#include "orvane/pages/account_setting/subpage/rule_list/rule_list_logic.h"

#include <QPointer>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/dialogs/ov_dialog_simple.h"
#include "orvane/generated/s.h"
#include "orvane/pages/account_setting/widgets/text_edit.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/utils/detached.h"

namespace ov {

RuleListLogic::RuleListLogic(const Pref<QStringList> &list, QObject *parent)
    : OVLogic(parent), list_(&list), textController_(new TextEditingController(this)) {}

RuleListLogic::~RuleListLogic() = default;

void RuleListLogic::onInit() { entries_ = list_->value(); }

void RuleListLogic::tapAdd() {
    // A refused text stays in the field for the user to mend.
    if (const std::optional<QString> entry = acceptEntry(textController_->text().trimmed())) {
        // The entry is already a separate string, so clearing the field does not affect it.
        textController_->clear();
        startDetached(insertEntry(*entry), "add a rule-list entry");
    }
    update({kListUpdate});
}

QCoro::Task<void> RuleListLogic::addEntry(QString text) {
    const std::optional<QString> entry = acceptEntry(text.trimmed());
    if (entry) co_await insertEntry(*entry);
}

QCoro::Task<void> RuleListLogic::insertEntry(QString entry) {
    QPointer<RuleListLogic> self(this);
    // An entry already listed moves to the top.
    entries_.removeAll(entry);
    // With a, b, c listed, adding c gives c, a, b.
    entries_.prepend(entry);
    co_await storeAndRebuild(list_, entries_, editedFlag());
    // The controller may be destroyed during the wait, and update would then run on a dead object.
    // The storing itself works on its own copy of the entries.
    if (!self) co_return;
    update({kListUpdate});
}

void RuleListLogic::delEntries(const QStringList &values) {
    QPointer<RuleListLogic> self(this);
    auto *dialog = new OVDialogSimple(
        deleteConfirmText(int(values.size())),
        [self, values](bool) {
            // The dialog can outlive the controller, so the pointer is tested when the user
            // confirms.
            if (self) startDetached(self->removeEntries(values), "delete rule-list entries");
        },
        S::current().common_tip());
    dialog->push(OVThemeManager::shared().tokens().color_bg_3());
}

QCoro::Task<void> RuleListLogic::removeEntries(QStringList values) {
    QPointer<RuleListLogic> self(this);
    entries_.removeIf([&values](const QString &entry) { return values.contains(entry); });
    // Ticks are positions in the old list; kept after a removal, they would point at different
    // entries.
    selIndexes_.clear();
    isBatch_ = false;
    // Shows the shortened list at once; the update after the wait follows the finished rebuild.
    update({kListUpdate});
    co_await storeAndRebuild(list_, entries_, editedFlag());
    if (!self) co_return;
    update({kListUpdate});
}

void RuleListLogic::toggleBatch() {
    isBatch_ = !isBatch_;
    update({kListUpdate});
}

void RuleListLogic::toggleSelected(int index) {
    if (index < 0 || index >= entries_.size()) return;
    // removeOne returns false when the row was not ticked, and the row is then ticked.
    if (!selIndexes_.removeOne(index)) selIndexes_.append(index);
    update({kListUpdate});
}

void RuleListLogic::selAll() {
    selIndexes_.clear();
    isSelAll_ = !isSelAll_;
    if (isSelAll_) {
        for (int i = 0; i < entries_.size(); ++i) selIndexes_.append(i);
    }
    update({kListUpdate});
}

void RuleListLogic::deleteSelected() {
    QStringList values;
    // A position past the end (ticks kept while the list shrank) names nothing.
    for (int index : std::as_const(selIndexes_))
        if (index < entries_.size()) values << entries_.at(index);
    // Positions are turned into texts before the dialog opens, so a list that changes meanwhile
    // cannot shift the deletion onto other entries.
    delEntries(values);
}

QCoro::Task<void> RuleListLogic::storeAndRebuild(const Pref<QStringList> *list, QStringList entries, const Pref<bool> *edited) {
    // The order matters: the list and its flag are saved before the configuration is generated.
    co_await list->set(entries);
    if (edited) co_await edited->set(true);
    co_await OVUser::shared().generateSingboxConfig();
}

}  // namespace ov

#include "moc_rule_list_logic.cpp"
