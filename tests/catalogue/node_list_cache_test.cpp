// ovGetNodes and its enciphered cache under "keyNodeList".
#include "tests/catalogue/catalogue_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include "orvane/net_req/ov_all_req.h"
#include "orvane/pages/node_list/node_list_cache.h"
#include "orvane/pages/node_list/node_list_requests.h"
#include "orvane/pages/passport/ov_passport.h"
#include "orvane/net_req/request_error.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/preference_store.h"

using namespace ov;
using namespace ov::test;

namespace {

QString compact(const QJsonArray &list) { return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)); }

QByteArray written(const QList<NodeModel> &nodes) {
    QByteArray out;
    for (const NodeModel &node : nodes) out += node.toJson().toJson() + '\n';
    return out;
}

class NodeListCacheTest : public CatalogueTest {
protected:
    QJsonArray demoNodes() const { return service->data().value("nodes").toArray(); }
    QString servedText() const { return service->cipher().encipher(compact(demoNodes())); }
    QList<NodeModel> fetch() { return resultOf(OVAllReq::ovGetNodes()); }
    void answerNodesWith(const standins::ServiceReply &reply) {
        standins::PathRule rule;
        rule.reply = reply;
        service->setRule(OVAllReq::kNodesPath, rule);
    }
};

}  // namespace

TEST_F(NodeListCacheTest, EncipheredListIsStoredAsSentAndServedInOrder) {
    const QList<NodeModel> nodes = fetch();
    ASSERT_EQ(nodes.size(), 60);
    const QJsonArray demo = demoNodes();
    for (qsizetype i = 0; i < nodes.size(); ++i) EXPECT_EQ(nodes[i].ip(), demo[i].toObject().value("ip").toString());
    EXPECT_EQ(prefs::nodeList.value(), servedText()) << "byte-identical, still enciphered";
    EXPECT_NE(prefs::nodeList.value().left(1), "[");
    EXPECT_EQ(builds->builds, 1);  // asked for before the list is served
}

TEST_F(NodeListCacheTest, AnUnchangedListIsNeitherStoredAgainNorRebuilt) {
    const QList<NodeModel> first = fetch();
    const quint64 revision = prefs::nodeList.revision();
    ASSERT_EQ(builds->builds, 1);
    const QList<NodeModel> again = fetch();
    EXPECT_EQ(again.constData(), first.constData()) << "the first decoding serves it";
    EXPECT_EQ(prefs::nodeList.revision(), revision) << "not stored again";
    ASSERT_TRUE(waitSettled());  // a build asked for by later work would be asked for by now
    EXPECT_EQ(builds->builds, 1) << "the configuration was built from this list already";

    // A changed list is stored and built again.
    QJsonArray changed = demoNodes();
    changed.removeLast();
    answerNodesWith(standins::ServiceReply::ok(service->cipher().encipher(compact(changed))));
    EXPECT_EQ(fetch().size(), 59);
    EXPECT_EQ(builds->builds, 2);
}

// A call while the list is on its way gets that list, or that failure (nothing stored: no
// nodes): one download for both. Under another session (signed in again meanwhile) the list is
// asked for again, and the first session's list reaches nobody.
TEST_F(NodeListCacheTest, CallsWhileTheListIsOnItsWayShareItsDownload) {
    struct Case {
        const char *name;
        bool otherSession;
        std::optional<standins::ServiceReply> answer;
        int downloads;
        qsizetype nodes;
    };
    const Case cases[] = {
        {"same session", false, std::nullopt, 1, 60},
        {"same session, the service fails", false, standins::ServiceReply::serverError(), 1, 0},
        {"another session", true, std::nullopt, 2, 60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QCoro::waitFor(prefs::nodeList.reset());
        service->clearRequests();
        signIn();
        standins::PathRule held;
        held.hold = true;
        held.reply = c.answer;
        service->setRule(OVAllReq::kNodesPath, held);

        QCoro::Task<QList<NodeModel>> first = OVAllReq::ovGetNodes();
        ASSERT_TRUE(waitUntil([&] { return service->requestCount(OVAllReq::kNodesPath) == 1; }));
        if (c.otherSession) {
            const std::optional<QString> before = OVUser::shared().token();
            signIn();
            ASSERT_NE(OVUser::shared().token(), before);
        }
        QCoro::Task<QList<NodeModel>> second = OVAllReq::ovGetNodes();
        // A download of its own for the second call would stay held, and show in the count below.
        ASSERT_TRUE(waitUntil([&] { return service->requestCount(OVAllReq::kNodesPath) == c.downloads; }));
        service->release(OVAllReq::kNodesPath);

        if (c.otherSession) {
            EXPECT_TRUE(isA<RequestError>(failureOf(std::move(first))));
        } else {
            EXPECT_EQ(resultOf(std::move(first)).size(), c.nodes);
        }
        EXPECT_EQ(resultOf(std::move(second)).size(), c.nodes);
        spin(20);  // nothing to await: checks that no further download follows
        EXPECT_EQ(service->requestCount(OVAllReq::kNodesPath), c.downloads);
        service->clearRules();
    }
}

// The list asked for before the user signed out and in as someone else comes after that: it is
// neither stored nor built, and reaches no caller; the new session's list stays.
TEST_F(NodeListCacheTest, AListThatComesAfterItsSessionEndedIsDropped) {
    signIn();
    QJsonArray earlier = demoNodes();
    earlier.removeLast();
    standins::PathRule held;
    held.hold = true;
    held.times = 1;
    held.reply = standins::ServiceReply::ok(service->cipher().encipher(compact(earlier)));
    service->setRule(OVAllReq::kNodesPath, held);
    QCoro::Task<QList<NodeModel>> late = OVAllReq::ovGetNodes();
    ASSERT_TRUE(waitUntil([&] { return service->requestCount(OVAllReq::kNodesPath) == 1; }));

    QCoro::waitFor(OVPassport::shared().signOut(false));
    signIn(kGuestUser);
    EXPECT_EQ(fetch().size(), 60);
    ASSERT_EQ(prefs::nodeList.value(), servedText());
    const quint64 revision = prefs::nodeList.revision();
    ASSERT_EQ(builds->builds, 1);

    ASSERT_EQ(service->release(OVAllReq::kNodesPath), 1);
    EXPECT_TRUE(isA<RequestError>(failureOf(std::move(late))));
    EXPECT_EQ(prefs::nodeList.value(), servedText());
    EXPECT_EQ(prefs::nodeList.revision(), revision);
    EXPECT_EQ(builds->builds, 1) << "no build for the ended session's list";
}

TEST_F(NodeListCacheTest, AStoredListOnceDecodedIsReadFromItsFileNotKeptInMemory) {
    QJsonArray many;
    for (int i = 0; i < 800; ++i)
        many.append(QJsonObject{{"port", 443}, {"ip", QStringLiteral("192.0.2.%1_anytls_%2").arg(i % 250).arg(i)},
                                {"country", "de"}, {"city", QStringLiteral("City %1").arg(i)}});
    const QString text = service->cipher().encipher(compact(many));
    ASSERT_GT(text.size(), engine::PreferenceFile::kLargeTextChars) << "kept in a file of its own";
    answerNodesWith(standins::ServiceReply::ok(text));
    const QList<NodeModel> fresh = fetch();
    ASSERT_EQ(fresh.size(), 800);
    const quint64 revision = prefs::nodeList.revision();

    // The store's copy in memory is gone: what its file holds is what it reads.
    const QFileInfo store(PreferenceStore::shared().file().path());
    QString valueFile;
    for (const QFileInfo &entry : QDir(store.absolutePath()).entryInfoList({store.fileName() + ".value-*"}, QDir::Files | QDir::Hidden)) {
        QFile file(entry.filePath());
        if (file.open(QIODevice::ReadOnly) && file.readAll() == text.toUtf8()) valueFile = entry.filePath();
    }
    ASSERT_FALSE(valueFile.isEmpty());
    {
        QFile file(valueFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("changed on disk");
    }
    EXPECT_EQ(prefs::nodeList.value(), "changed on disk");
    {
        QFile file(valueFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }

    // The same list again is known without its text: neither stored again nor rebuilt.
    const int builds0 = builds->builds;
    EXPECT_EQ(fetch().constData(), fresh.constData());
    EXPECT_EQ(prefs::nodeList.revision(), revision);
    ASSERT_TRUE(waitSettled());  // a build asked for by later work would be asked for by now
    EXPECT_EQ(builds->builds, builds0);
}

TEST_F(NodeListCacheTest, StoppedServiceServesTheLastList) {
    const QList<NodeModel> fresh = fetch();
    const QString stored = prefs::nodeList.value();
    stopService();
    const QList<NodeModel> cached = fetch();
    EXPECT_EQ(written(cached), written(fresh));
    EXPECT_EQ(prefs::nodeList.value(), stored);
    EXPECT_EQ(builds->builds, 2) << "the configuration follows the served list on both roads";
}

TEST_F(NodeListCacheTest, ListThatDoesNotReadCompletelyKeepsThePreviousCache) {
    const QList<NodeModel> previous = fetch();
    const QString stored = prefs::nodeList.value();
    const standins::StandinCipher &cipher = service->cipher();
    QJsonArray oneBadPort = demoNodes();
    QJsonObject bad = oneBadPort[41].toObject();
    bad.insert("port", "443");
    oneBadPort[41] = bad;
    QJsonArray notAMap = demoNodes();
    notAMap.append(7);

    const std::pair<const char *, standins::ServiceReply> cases[] = {
        {"one node with a text port", standins::ServiceReply::ok(cipher.encipher(compact(oneBadPort)))},
        {"an element that is not a map", standins::ServiceReply::ok(cipher.encipher(compact(notAMap)))},
        {"a map instead of a list", standins::ServiceReply::ok(cipher.encipher(R"({"nodes":[]})"))},
        {"text that neither deciphers nor parses", standins::ServiceReply::ok(QStringLiteral("%%%"))},
        {"data that is not a text", standins::ServiceReply::ok(demoNodes())},
        {"no data", standins::ServiceReply::ok()},
        {"an unsuccessful reply", standins::ServiceReply::serverError()},
        {"an HTML page", standins::ServiceReply::malformed()},
    };
    int expectedBuilds = 1;
    for (const auto &[what, reply] : cases) {
        SCOPED_TRACE(what);
        answerNodesWith(reply);
        const QList<NodeModel> served = fetch();
        EXPECT_EQ(written(served), written(previous));
        EXPECT_EQ(prefs::nodeList.value(), stored);
        EXPECT_EQ(builds->builds, ++expectedBuilds);
    }
}

TEST_F(NodeListCacheTest, PlainJsonDataIsAcceptedAndStoredAsReceived) {
    const QString plain = R"([{"port":443,"ip":"192.0.2.1_anytls_443","country":"de"}])";
    answerNodesWith(standins::ServiceReply::ok(plain));
    const QList<NodeModel> nodes = fetch();
    ASSERT_EQ(nodes.size(), 1);
    EXPECT_EQ(nodes[0].country(), "de");
    EXPECT_EQ(prefs::nodeList.value(), plain);
}

TEST_F(NodeListCacheTest, UnreachableOnAFreshInstallGivesNoNodes) {
    stopService();
    EXPECT_TRUE(fetch().isEmpty());
    EXPECT_TRUE(prefs::nodeList.value().isEmpty());
    EXPECT_EQ(builds->builds, 1);
}

TEST_F(NodeListCacheTest, UnreadableCacheWhileUnreachableReachesTheCaller) {
    stopService();
    const QString unreadable[] = {
        QStringLiteral("not a list"),
        OVCommonUtils::oveEncryptStr(R"([{"port":"443"}])"),
        OVCommonUtils::oveEncryptStr(R"([1])"),
    };
    for (const QString &stored : unreadable) {
        SCOPED_TRACE(stored.toStdString());
        QCoro::waitFor(prefs::nodeList.set(stored));
        EXPECT_TRUE(isA<ReplyTypeError>(failureOf(OVAllReq::ovGetNodes())));
        EXPECT_EQ(prefs::nodeList.value(), stored) << "the fallback never writes";
    }
}

namespace {

// A configuration build that reads the stored node list as the real build does.
struct ReadingBuild : SingboxConfigGenerator {
    QList<NodeListCache::Decoded> seen;
    QCoro::Task<bool> generateSingboxConfig() override {
        seen << co_await NodeListCache::shared().stored();
        co_return true;
    }
};

}  // namespace

TEST_F(NodeListCacheTest, TheRefreshAndTheBuildItStartsShareOneDecoding) {
    auto reading = std::make_shared<ReadingBuild>();
    OVUser::shared().setConfigGenerator(reading);
    const QList<NodeModel> fresh = fetch();
    ASSERT_TRUE(waitUntil([&] { return reading->seen.size() == 1; }, 5000));
    ASSERT_TRUE(reading->seen[0]->nodes);
    // The same list, not an equal one decoded again.
    EXPECT_EQ(reading->seen[0]->nodes->constData(), fresh.constData());

    // The fallback serves the stored list through the same decoding too.
    stopService();
    const QList<NodeModel> cached = fetch();
    ASSERT_TRUE(waitUntil([&] { return reading->seen.size() == 2; }, 5000));
    EXPECT_EQ(cached.constData(), fresh.constData());
    EXPECT_EQ(reading->seen[1], reading->seen[0]);
}

TEST_F(NodeListCacheTest, TheNodeListReadsTheStoredListThroughTheSharedDecoding) {
    NodeListRequests requests;
    QCoro::waitFor(prefs::nodeList.reset());
    EXPECT_FALSE(QCoro::waitFor(requests.storedNodes())) << "nothing stored";
    QCoro::waitFor(prefs::nodeList.set("not a node list"));
    EXPECT_FALSE(QCoro::waitFor(requests.storedNodes())) << "a text that does not read";

    const QList<NodeModel> fresh = fetch();
    const std::optional<QList<NodeModel>> stored = QCoro::waitFor(requests.storedNodes());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->constData(), fresh.constData()) << "the refresh's decoding, not a second one";
}

TEST(NodeListDecoding, RunsOffTheMainThreadAndJoinsARunningDecodingOfTheSameText) {
    QJsonArray nodes;
    for (int i = 0; i < 20000; ++i)
        nodes.append(QJsonObject{{"port", 443}, {"ip", QStringLiteral("192.0.2.%1_anytls_%2").arg(i % 250).arg(i)},
                                 {"country", "de"}, {"city", QStringLiteral("City %1").arg(i)}});
    const QString text = OVCommonUtils::oveEncryptStr(compact(nodes));
    NodeListCache cache;
    int ticks = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { ++ticks; });
    heartbeat.start(1);
    std::optional<NodeListCache::Decoded> first, second;
    auto a = [](NodeListCache &c, QString t, std::optional<NodeListCache::Decoded> *out) -> QCoro::Task<void> {
        *out = co_await c.decode(std::move(t));
    }(cache, text, &first);
    auto b = [](NodeListCache &c, QString t, std::optional<NodeListCache::Decoded> *out) -> QCoro::Task<void> {
        *out = co_await c.decode(std::move(t));
    }(cache, QString(text.constData(), text.size()), &second);  // an equal text in other memory
    ASSERT_TRUE(waitUntil([&] { return first && second; }, 60000));
    // The main thread went on handling its events meanwhile.
    EXPECT_GE(ticks, 3);
    ASSERT_TRUE((*first)->nodes);
    EXPECT_EQ((*first)->nodes->size(), 20000);
    EXPECT_EQ(*first, *second);
}

TEST(NodeListDecoding, AnEqualTextInOtherMemoryIsServedByTheEarlierDecodingAndNotKept) {
    QJsonArray nodes;
    for (int i = 0; i < 50; ++i)
        nodes.append(QJsonObject{{"port", 443}, {"ip", QStringLiteral("192.0.2.%1_anytls_443").arg(i)}, {"country", "jp"}});
    const QString stored = OVCommonUtils::oveEncryptStr(compact(nodes));
    NodeListCache cache;
    const NodeListCache::Decoded first = QCoro::waitFor(cache.decode(stored));
    // A reply repeating the stored list arrives in memory of its own.
    QString repeated(stored.constData(), stored.size());
    const NodeListCache::Decoded second = QCoro::waitFor(cache.decode(repeated));
    EXPECT_EQ(second, first);
    // Let go of on a worker: it can be the last copy of tens of megabytes.
    EXPECT_TRUE(waitUntil([&] { return repeated.isDetached() && stored.isDetached(); })) << "a decoding that reads keeps no text";
    // Both texts still reach the one decoding, which still reads.
    EXPECT_EQ(QCoro::waitFor(cache.decode(stored)), first);
    EXPECT_EQ(QCoro::waitFor(cache.decode(repeated)), first);
    ASSERT_TRUE(first->nodes);
    EXPECT_EQ(first->nodes->size(), 50);
    EXPECT_EQ(first->nodes->at(49).ip(), "192.0.2.49_anytls_443");

    // A different text is decoded anew; one whose nodes do not all read keeps its text, which
    // parseAgain() reads.
    nodes.append(QJsonObject{{"port", "443"}, {"ip", "192.0.2.99_anytls_443"}});
    const NodeListCache::Decoded unread = QCoro::waitFor(cache.decode(OVCommonUtils::oveEncryptStr(compact(nodes))));
    EXPECT_NE(unread, first);
    EXPECT_FALSE(unread->nodes);
    ASSERT_TRUE(unread->parseAgain());
    EXPECT_EQ(unread->parseAgain()->size(), 51);
    EXPECT_EQ(QCoro::waitFor(cache.decode(stored))->nodes->size(), 50);
}
