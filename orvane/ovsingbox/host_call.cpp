/*
 * Calls the host over the shared channel in three layers, each built on the one before: the whole
 * response, then the success value alone, then a strict flag. The channel is fetched for each
 * call.
 */
#include "orvane/ovsingbox/host_call.h"

#include "engine/arg_check.h"
#include "orvane/utils/or_vane_channel.h"

namespace ov {

QCoro::Task<std::optional<engine::MethodResponse>> callHostForResponse(QString method, QVariant arguments) {
    const std::optional<engine::MethodChannel> channel = OrVaneChannel::shared();
    if (!channel) co_return std::nullopt;
    auto calling = channel->call(std::move(method), std::move(arguments));
    co_return co_await calling;
}

QCoro::Task<std::optional<QVariant>> callHost(QString method, QVariant arguments) {
    auto calling = callHostForResponse(std::move(method), std::move(arguments));
    const std::optional<engine::MethodResponse> response = co_await calling;
    // No channel, no answer and an error answer become the same none here; a caller that must tell
    // an error apart uses callHostForResponse.
    if (!response || !response->isSuccess()) co_return std::nullopt;
    co_return response->value;
}

QCoro::Task<bool> callHostForFlag(QString method, QVariant arguments) {
    auto calling = callHost(std::move(method), std::move(arguments));
    const std::optional<QVariant> value = co_await calling;
    // The type is checked first because QVariant would also turn the number 1 into true.
    co_return value && engine::args::isBool(*value) && value->toBool();
}

}  // namespace ov
