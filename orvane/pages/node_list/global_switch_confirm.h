#pragma once

#include <QObject>

#include <QCoro/QCoroTask>


namespace ov {

// How the user answered the notice before global proxy.
enum class GlobalSwitchAnswer {
    Cancel,               // Cancel, or the dialog could not show or went away unanswered
    Switch,               // the switch button, "Don't show again" not ticked
    SwitchAndStopAsking,  // the switch button with "Don't show again" ticked
};

// The notice before switching to global proxy: a modal confirm dialog with "Don't show again".
class GlobalSwitchConfirm : public QObject {
    Q_OBJECT
public:
    static inline const QString kDialogName = QStringLiteral("globalSwitchDialog");

    static QCoro::Task<GlobalSwitchAnswer> ask();

signals:
    void answered(GlobalSwitchAnswer answer);

private:
    bool done_ = false;
    void answer(GlobalSwitchAnswer answer);
};

}  // namespace ov
