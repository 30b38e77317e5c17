#include "orvane/pages/node_list/node_list_cache.h"

#include <QCoro/QCoroFuture>

#include "engine/background_work.h"
#include "orvane/pages/node_list/node_list_decoder.h"
#include "orvane/utils/conversion_node_list.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/prefs.h"

namespace ov {

namespace {

// The same text by its data, without comparing megabytes on the UI thread; a stored value read
// back shares its data with the text stored.
bool sharesData(const QString &a, const QString &b) {
    return a.size() == b.size() && (a.isEmpty() || a.constData() == b.constData());
}

// Decodes `text`, unless it equals the previous text: then the previous decoding, joined if it
// still runs. The previous decoding, and the text, let go here too, so a list of tens of
// thousands of nodes is freed off the UI thread.
QFuture<NodeListCache::Decoded> decodeInBackground(const QString &text, QFuture<NodeListCache::Decoded> previous,
                                                   QString previousText) {
    return engine::runInBackground([text = QString(text), previous = std::move(previous), previousText = std::move(previousText)]() mutable {
        NodeListCache::Decoded decoded;
        if (previous.isValid() && previousText == text) decoded = previous.result();
        previous = {};
        previousText.clear();
        if (!decoded) decoded.reset(new DecodedNodeList(NodeListCache::decodeNow(text)));
        // The decoding holds the text it needs; this copy may be a second one.
        text = QString();
        return decoded;
    });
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
    QString json = OVCommonUtils::ovSafeDecode(text);
    const auto list = NodeListDecoder::parseJson(json, &decoded.error);
    decoded.conversionNodes = ConversionNodeList::of(json, list);
    json = QString();  // the whole deciphered text goes before the nodes are made
    decoded.isList = list.has_value();
    if (list) decoded.nodes = NodeListDecoder::readNodes(*list, &decoded.error);
    return decoded;
}

std::optional<QJsonArray> DecodedNodeList::parseAgain() const {
    if (source.isEmpty()) return QJsonArray();
    return NodeListDecoder::parse(source);
}

QCoro::Task<NodeListCache::Decoded> NodeListCache::decode(QString text) {
    if (!future_.isValid() || !sharesData(text_, text)) {
        QFuture<Decoded> previous = std::exchange(future_, {});
        QString previousText = std::exchange(text_, text);
        future_ = decodeInBackground(text, std::move(previous), std::move(previousText));
    }
    QFuture<Decoded> running = future_;
    Decoded decoded = co_await running;
    // An equal text in other memory (a reply repeating the stored list) is served by the earlier
    // decoding: keep that decoding's text, not a second copy of megabytes.
    if (decoded && sharesData(text_, text)) text_ = decoded->source;
    co_return decoded;
}

bool NodeListCache::isStored(const Decoded &decoded) {
    return decoded && !decoded->source.isEmpty() && sharesData(decoded->source, prefs::nodeList.value());
}

QCoro::Task<NodeListCache::Decoded> NodeListCache::stored() {
    auto decoding = decode(prefs::nodeList.value());
    co_return co_await decoding;
}

}  // namespace ov
