#pragma once

#include <QCoro/QCoroTask>

#include <exception>
#include <utility>

#include "orvane/utils/log.h"

namespace ov {

namespace detail {
template <typename T>
QCoro::Task<void> runDetached(QCoro::Task<T> task, const char *what) {
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        qCDebug(lcTask) << what << "failed:" << error.what();
    } catch (...) {
        qCDebug(lcTask) << what << "failed";
    }
}
}  // namespace detail

// Lets `task` run to its end without anyone waiting for it. QCoro would silently drop an
// exception of an un-awaited task; here it is reported under lcTask and dropped.
// `what` names the work and must outlive the task (a string literal).
template <typename T>
void startDetached(QCoro::Task<T> task, const char *what = "background task") {
    detail::runDetached(std::move(task), what);
}

}  // namespace ov
