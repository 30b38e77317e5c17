#include "orvane/pages/node_list/node_list_cache.h"

#include <QCoro/QCoroFuture>

#include <QHash>
#include <QHashSeed>

#include "engine/threads.h"
#include "orvane/pages/node_list/node_list_decoder.h"
#include "orvane/utils/conversion_node_list.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/prefs.h"

namespace ov {

namespace {

// Tells texts apart by digest, not by their data: the cache keeps no text. Keyed per process, so
// no sender can make two lists collide.
QByteArray digestOf(const QString &text) {
    const auto *bytes = reinterpret_cast<const char *>(text.constData());
    const size_t size = size_t(text.size()) * sizeof(QChar);
    const size_t seed = QHashSeed::globalSeed();
    const quint64 parts[] = {quint64(text.size()), quint64(qHashBits(bytes, size, seed ^ 0x9e3779b97f4a7c15ULL)),
                             quint64(qHashBits(bytes, size, seed ^ 0xc2b2ae3d27d4eb4fULL))};
    return QByteArray(reinterpret_cast<const char *>(parts), sizeof parts);
}

DecodedNodeList decodeText(const QString &text, QByteArray digest) {
    DecodedNodeList decoded;
    decoded.digest = std::move(digest);
    decoded.isEmpty = text.isEmpty();
    decoded.isBlank = text.isEmpty() || text == QLatin1String("[]");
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
    if (!decoded.nodes) decoded.unreadSource = text;
    return decoded;
}

// Decodes `text`, unless it equals the previous text (then the previous decoding, joined if it
// still runs) or the stored one. The text is the worker's alone, so it is freed there, and so are
// the previous decoding and a stored one let go meanwhile: a list of tens of thousands of nodes
// is freed off the UI thread.
QFuture<NodeListCache::Decoded> decodeInBackground(QString text, QFuture<NodeListCache::Decoded> previous,
                                                   NodeListCache::Decoded stored) {
    return engine::async([text = std::move(text), previous = std::move(previous), stored = std::move(stored)]() mutable {
        const QByteArray digest = digestOf(text);
        NodeListCache::Decoded decoded;
        if (previous.isValid()) {
            NodeListCache::Decoded earlier = previous.result();
            if (earlier && earlier->digest == digest) decoded = std::move(earlier);
        }
        previous = {};
        if (!decoded && stored && stored->digest == digest) decoded = std::move(stored);
        stored.reset();
        if (!decoded) decoded.reset(new DecodedNodeList(decodeText(text, digest)));
        text = QString();
        return decoded;
    });
}

}  // namespace

NodeListCache &NodeListCache::shared() {
    static NodeListCache cache;
    return cache;
}

DecodedNodeList NodeListCache::decodeNow(const QString &text) { return decodeText(text, digestOf(text)); }

std::optional<QJsonArray> DecodedNodeList::parseAgain() const {
    if (isEmpty) return QJsonArray();
    return NodeListDecoder::parse(unreadSource);
}

QCoro::Task<NodeListCache::Decoded> NodeListCache::decode(QString text) {
    // A text being decoded already is known on the worker by its digest, not compared here.
    future_ = decodeInBackground(std::move(text), std::exchange(future_, {}), stored_);
    QFuture<Decoded> decoding = future_;
    co_return co_await decoding;
}

void NodeListCache::adoptStored(Decoded decoded, quint64 revision) {
    if (revision != prefs::nodeList.revision()) return;
    // The decoding replaced can be the last holder of tens of thousands of nodes.
    engine::release(std::exchange(stored_, std::move(decoded)));
    storedRevision_ = revision;
    // The decoding serves every reader now; the text stays in its file.
    prefs::nodeList.letGo();
}

QCoro::Task<NodeListCache::Decoded> NodeListCache::stored() {
    const quint64 revision = prefs::nodeList.revision();
    // A copy: co_return moves from what it is given.
    if (stored_ && storedRevision_ == revision) co_return Decoded(stored_);
    // Read from its file on a worker: the list is not read with the rest of the store.
    auto reading = prefs::nodeList.read();
    QString text = co_await reading;
    const quint64 readRevision = prefs::nodeList.revision();
    auto decoding = decode(std::move(text));
    Decoded decoded = co_await decoding;
    adoptStored(decoded, readRevision);
    co_return decoded;
}

QCoro::Task<bool> NodeListCache::store(QString text, Decoded decoded) {
    auto storing = prefs::nodeList.set(std::move(text));
    const quint64 revision = prefs::nodeList.revision();
    const bool saved = co_await storing;
    if (saved) adoptStored(std::move(decoded), revision);
    co_return saved;
}

QCoro::Task<bool> NodeListCache::isStored(Decoded decoded) {
    if (!decoded || decoded->isEmpty) co_return false;
    auto reading = stored();
    const Decoded current = co_await reading;
    co_return current && current->digest == decoded->digest;
}

}  // namespace ov
