#pragma once

#include <QObject>

#include <QCoro/QCoroTask>

#include <optional>

namespace ov {

// The notice before switching to global proxy: a modal confirm dialog with "Don't show again".
class GlobalSwitchConfirm : public QObject {
    Q_OBJECT
public:
    static inline const QString kDialogName = QStringLiteral("globalSwitchDialog");

    // None when cancelled (or the dialog could not show or went away unanswered), else whether
    // "Don't show again" was ticked.
    static QCoro::Task<std::optional<bool>> ask();

signals:
    void answered(std::optional<bool> dontAskAgain);

private:
    bool done_ = false;
    void answer(std::optional<bool> dontAskAgain);
};

}  // namespace ov
