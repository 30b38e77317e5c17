#include "orvane/pages/node_list/node_list_cache.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include "orvane/pages/node_list/node_list_decoder.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/sp_keys.h"
#include "orvane/utils/sp_util.h"

namespace ov {

namespace {

// The same text without comparing megabytes when both share their data, as a stored value
// read back does.
bool sameText(const QString &a, const QString &b) {
    if (a.size() != b.size()) return false;
    return a.constData() == b.constData() || a == b;
}

QFuture<NodeListCache::Decoded> decodeInBackground(const QString &text) {
    return QtConcurrent::run([text] { return NodeListCache::Decoded(new DecodedNodeList(NodeListCache::decodeNow(text))); });
}

}  // namespace

NodeListCache &NodeListCache::shared() {
    static NodeListCache cache;
    return cache;
}

DecodedNodeList NodeListCache::decodeNow(const QString &text) {
    DecodedNodeList decoded;
    decoded.source = text;
    if (text.isEmpty()) {
        decoded.isList = true;
        decoded.nodes = QList<NodeModel>();
        return decoded;
    }
    decoded.json = OVCommonUtils::ovSafeDecode(text);
    const auto list = NodeListDecoder::parseJson(decoded.json, &decoded.error);
    decoded.isList = list.has_value();
    if (list) decoded.nodes = NodeListDecoder::readNodes(*list, &decoded.error);
    return decoded;
}

QCoro::Task<NodeListCache::Decoded> NodeListCache::decode(QString text) {
    if (future_.isValid() && sameText(text_, text)) {
        QFuture<Decoded> running = future_;
        co_return co_await running;
    }
    text_ = text;
    future_ = decodeInBackground(text);
    QFuture<Decoded> running = future_;
    co_return co_await running;
}

QCoro::Task<NodeListCache::Decoded> NodeListCache::stored() {
    auto decoding = decode(SpUtil::getString(SPKeys::keyNodeList));
    co_return co_await decoding;
}

}  // namespace ov
