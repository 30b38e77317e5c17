#pragma once

#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <optional>

#include "engine/method_codec.h"

namespace ov {

// One call to the host over "OrVane" and its whole answer; none when there is no channel.
QCoro::Task<std::optional<engine::MethodResponse>> callHostForResponse(QString method, QVariant arguments = {});

// One call to the host over "OrVane": the success value, or none when there is no channel or
// the host answered with an error or not at all. Never raises.
QCoro::Task<std::optional<QVariant>> callHost(QString method, QVariant arguments = {});

// The same for a call whose answer is a flag: anything but a true flag is false.
QCoro::Task<bool> callHostForFlag(QString method, QVariant arguments = {});

}  // namespace ov
