/*
 * Shows a modal notice and turns its callbacks into one awaited answer. ask() keeps a waiter in
 * its coroutine frame, hands the dialog closures that reach it through a QPointer, and resumes
 * when answer() emits the signal; the dialog may outlive the waiter, which the QPointer covers.
 */
#include "orvane/pages/node_list/global_switch_confirm.h"

#include <QPointer>

#include <QCoro/QCoroSignal>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/dialogs/ov_dialog_simple.h"
#include "orvane/generated/s.h"

namespace ov {

void GlobalSwitchConfirm::answer(GlobalSwitchAnswer answer) {
    // The first answer counts: after a button press the dialog's destruction may also report
    // Cancel, and that is dropped here.
    if (done_) return;
    done_ = true;
    emit answered(answer);
}

QCoro::Task<GlobalSwitchAnswer> GlobalSwitchConfirm::ask() {
    const S &s = S::current();
    const auto &tokens = OVThemeManager::shared().tokens();
    GlobalSwitchConfirm waiter;
    QPointer<GlobalSwitchConfirm> target(&waiter);
    OVDialogSimple::Options options;
    options.barrierDismissible = false;
    options.thereIsNoPrompt = true;
    options.rightBtnTitle = s.dialog_btn_confirm_switch();
    options.rightBtnColor = tokens.color_text_7();
    options.onCancelClick = [target] {
        if (target) target->answer(GlobalSwitchAnswer::Cancel);
    };
    auto *dialog = new OVDialogSimple(
        s.dialog_content_global_tips(),
        [target](bool ticked) {
            if (target) target->answer(ticked ? GlobalSwitchAnswer::SwitchAndStopAsking : GlobalSwitchAnswer::Switch);
        },
        s.dialog_title_global_tips(), options);
    dialog->setObjectName(kDialogName);
    // Gone without an answer (the window closed): counts as cancelled.
    QObject::connect(dialog, &QObject::destroyed, &waiter, [target] {
        if (target) target->answer(GlobalSwitchAnswer::Cancel);
    });
    // A dialog that could not be shown would never answer, so the wait must not begin.
    if (!dialog->push(tokens.color_bg_3())) co_return GlobalSwitchAnswer::Cancel;
    const GlobalSwitchAnswer answer = co_await qCoro(&waiter, &GlobalSwitchConfirm::answered);
    co_return answer;
}

}  // namespace ov

#include "moc_global_switch_confirm.cpp"
