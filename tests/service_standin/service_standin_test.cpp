#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>

#include <gtest/gtest.h>

#include "orvane/utils/ov_common_utils.h"
#include "standins/service/service_standin.h"
#include "tests/support/test_util.h"

using ov::standins::PathRule;
using ov::standins::ServiceReply;
using ov::standins::ServiceStandin;
using ov::standins::StandinCipher;

namespace {

// Sixteen bytes, the key length of AES-128; written twice it gives the 32 bytes of AES-256.
const QByteArray kTestKey = "CorvantisDemoKey";

// `status` is the HTTP status, while the service's own result code sits in `json` under "code".
// `answered` tells a connection that brought no HTTP status from one that did; in the first case
// `status` is 0. `json` is empty when the body is not a JSON object.
struct Answer {
    int status = 0;
    QJsonObject json;
    QByteArray body;
    bool answered = false;
};

// One plain HTTP exchange with the stand-in.
struct Client {
    explicit Client(ServiceStandin &s) : service(s) {}
    QNetworkAccessManager network;
    ServiceStandin &service;

    // An empty `body` means that no body is sent at all, so this helper cannot send an empty
    // object. `path` starts with a slash, which is cut off before it is joined to the base
    // address.
    Answer send(const QByteArray &method, const QString &path, const QJsonObject &body = {},
                const QByteArray &token = {}) {
        QNetworkRequest request(QUrl(service.baseUrl() + path.mid(1)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // The token is the whole header value, with no scheme word in front.
        if (!token.isEmpty()) request.setRawHeader("Authorization", token);
        QNetworkReply *reply = body.isEmpty()
                                   ? network.sendCustomRequest(request, method)
                                   : network.sendCustomRequest(request, method, QJsonDocument(body).toJson());
        // The result of the wait is ignored: a reply still open after three seconds goes on to be
        // read and normally shows up as unanswered.
        ov::test::waitUntil([reply] { return reply->isFinished(); }, 3000);
        Answer a;
        a.answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Reading empties the reply, so the bytes are kept and the JSON is parsed from the copy.
        a.body = reply->readAll();
        a.json = QJsonDocument::fromJson(a.body).object();
        reply->deleteLater();
        return a;
    }
};

struct StandinFixture : ::testing::Test {
    // Declared before the client, which keeps a reference to it: members are destroyed in reverse
    // order, so the client goes first.
    ServiceStandin service{{kTestKey, {}}};
    Client client{service};
    // A result of 0 means the service did not start, and the test body is then skipped.
    void SetUp() override { ASSERT_NE(service.start(), 0); }
    // The first account in the service's data; its user name identifies it in the token calls.
    QString demoUser() { return service.data().value("accounts").toArray().first().toObject().value("userName").toString(); }
};

}  // namespace

TEST(StandinCipher, KnownAnswersOfAesEcbPkcs7) {
    const StandinCipher cipher(kTestKey);
    ASSERT_TRUE(cipher.isValid());
    // printf a | openssl enc -aes-128-ecb -K <hex of the key> -base64
    EXPECT_EQ(cipher.encipher("a"), "FXvwugCOp+TyCmWLarCCkg==");
    // A whole block of input gains a whole block of padding.
    EXPECT_EQ(cipher.encipher("0123456789abcdef"), "4IVTGfQt00heeXRDBzvbHe23CyRjpr0Ha1DQaYTsDC0=");
    // The doubled key is 32 bytes long, so this checks the AES-256 path.
    EXPECT_EQ(StandinCipher(kTestKey + kTestKey).encipher("[]"), "MQzy+gzN8eBUTxXbbypDHA==");
    EXPECT_EQ(cipher.decipher("FXvwugCOp+TyCmWLarCCkg=="), QStringLiteral("a"));
    // Characters of several bytes must survive the round trip, so both directions have to agree on
    // the text encoding.
    EXPECT_EQ(cipher.decipher(cipher.encipher("Grüße, 你好")), QStringLiteral("Grüße, 你好"));
}

TEST(StandinCipher, DefaultKeyIsTheAppKey) {
    const StandinCipher cipher(StandinCipher::defaultKey());
    ASSERT_TRUE(cipher.isValid());
    // ECB uses no initialisation vector, so equal key and text give equal output and the two
    // implementations can be compared directly. The next two checks cross over, each side
    // deciphering what the other enciphered.
    EXPECT_EQ(cipher.encipher("[{\"port\":443}]"), ov::OVCommonUtils::oveEncryptStr("[{\"port\":443}]"));
    EXPECT_EQ(ov::OVCommonUtils::ovDecryptStr(cipher.encipher("corvantis-demo")), QStringLiteral("corvantis-demo"));
    EXPECT_EQ(cipher.decipher(ov::OVCommonUtils::oveEncryptStr("1000001")), QStringLiteral("1000001"));
}

TEST(StandinCipher, UndecipherableTextGivesNothing) {
    const StandinCipher cipher(kTestKey);
    // The fourth text decodes to 15 bytes, one short of a block. The last is a valid answer with
    // one "=" too many, which makes 45 characters, not a multiple of four.
    for (const char *text : {"", "abc", "[]", "FXvwugCOp+TyCmWLarCC", "4IVTGfQt00heeXRDBzvbHe23CyRjpr0Ha1DQaYTsDC0=="}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(cipher.decipher(text), std::nullopt);
    }
    // Uses the 24 Base64 characters of one enciphered block as a different key; text enciphered
    // under the first key must not come out under it.
    EXPECT_EQ(StandinCipher(cipher.encipher("x").toLatin1()).decipher(cipher.encipher("x")), std::nullopt);
    EXPECT_FALSE(StandinCipher("short").isValid());
}

TEST_F(StandinFixture, SignInWithTheEncipheredPasswordGivesAWorkingToken) {
    // The device is one the account does not have yet, which is why the device count checked below
    // includes it.
    const QJsonObject body{{"deviceId", "NEW-DEVICE"}, {"deviceInfo", "Linux PC"}, {"deviceType", "2"},
                           {"username", "demo@corvantis.test"}, {"password", service.cipher().encipher("corvantis-demo")}};
    const Answer signIn = client.send("POST", "/app/tourist/ovdeviceLogindn", body);
    ASSERT_EQ(signIn.status, 200);
    EXPECT_EQ(signIn.json.value("code"), QJsonValue(200));  // a number, as the sign-in reply needs
    // Later requests send the token as a raw header, which takes bytes.
    const QByteArray token = signIn.json.value("token").toString().toUtf8();
    ASSERT_FALSE(token.isEmpty());

    const Answer info = client.send("GET", "/app/customer/ovgetUserInfogo", {}, token);
    const QJsonObject data = info.json.value("data").toObject();
    EXPECT_EQ(data.value("userName").toString(), demoUser());
    EXPECT_FALSE(data.contains("uid")) << "the uid travels enciphered only";
    // The reply carries the uid only in this form, so deciphering it shows that the right account
    // answered.
    EXPECT_EQ(service.cipher().decipher(data.value("encryptUid").toString()), QStringLiteral("1000001"));
    EXPECT_FALSE(data.contains("password"));
    EXPECT_EQ(data.value("loginDeviceHave"), QJsonValue(3)) << "the new device joined the list";

    // Copies the accepted request and changes only the password, so a refusal can have no other
    // cause.
    QJsonObject wrong = body;
    wrong.insert("password", service.cipher().encipher("nope"));
    EXPECT_EQ(client.send("POST", "/app/tourist/ovdeviceLogindn", wrong).json.value("code"), QJsonValue(1001));
    // The right password in clear text is refused with the same code as a wrong one.
    wrong.insert("password", "corvantis-demo");  // not enciphered
    EXPECT_EQ(client.send("POST", "/app/tourist/ovdeviceLogindn", wrong).json.value("code"), QJsonValue(1001));
}

TEST_F(StandinFixture, NodeListTravelsEnciphered) {
    const Answer a = client.send("GET", "/app/customer/ovgetNodesgs");
    ASSERT_EQ(a.json.value("code"), QJsonValue(200));
    // "data" is one enciphered string here, not an array; the node list is the JSON text inside
    // it.
    const auto plain = service.cipher().decipher(a.json.value("data").toString());
    // Stops before the empty optional would be dereferenced below.
    ASSERT_TRUE(plain);
    const QJsonArray nodes = QJsonDocument::fromJson(plain->toUtf8()).array();
    EXPECT_EQ(nodes, service.data().value("nodes").toArray());
    // Without this an empty list would pass the loop below unchecked.
    ASSERT_FALSE(nodes.isEmpty());
    // isDouble() is Qt's test for any JSON number, so a port sent as a string fails.
    for (const QJsonValue &n : nodes) EXPECT_TRUE(n.toObject().value("port").isDouble());
}

TEST_F(StandinFixture, TokensExpireAndTheRenewalPathIssuesNewOnes) {
    // Issued directly by the service, so the test does not depend on signing in.
    const QByteArray stale = service.issueToken(demoUser()).toUtf8();
    EXPECT_EQ(client.send("GET", "/app/customer/ovgetUserInfogo", {}, stale).json.value("code"), QJsonValue(200));
    service.expireTokens();
    // An expired token and a missing one get the same code.
    EXPECT_EQ(client.send("GET", "/app/customer/ovgetUserInfogo", {}, stale).json.value("code"), QJsonValue(401));
    EXPECT_EQ(client.send("GET", "/app/customer/ovgetUserInfogo").json.value("code"), QJsonValue(401));
    EXPECT_EQ(client.send("GET", "/app/customer/ovgetNodesgs").json.value("code"), QJsonValue(200))
        << "content paths serve callers without a session";

    // Sent without a token, since the old one no longer works; the body names the user instead.
    const Answer renewed = client.send("POST", "/app/tourist/ovrefreshTokenrn", {{"deviceId", "D"}, {"userName", demoUser()}});
    EXPECT_EQ(renewed.json.value("code"), QJsonValue(200));
    const QString token = renewed.json.value("token").toString();
    EXPECT_EQ(service.tokenOwner(token), demoUser());
    // Only success is ruled out for an unknown user; the exact code is left open.
    EXPECT_NE(client.send("POST", "/app/tourist/ovrefreshTokenrn", {{"userName", "nobody"}}).json.value("code"), QJsonValue(200));
}

// Seven requests in all: one malformed, two unauthorized and one normal, then two server errors
// and one normal after the rules are cleared.
TEST_F(StandinFixture, RulesApplyInTurnAndLapse) {
    const QString path = QStringLiteral("/app/tourist/ovneedUpdatene");
    PathRule once;
    once.reply = ServiceReply::malformed();
    once.times = 1;
    service.setRule(path, once);
    PathRule twice;
    twice.reply = ServiceReply::unauthorized();
    twice.times = 2;
    // Queued behind the first rule, so it takes effect only once that one has been used up.
    service.addRule(path, twice);

    const Answer html = client.send("GET", path);
    EXPECT_EQ(html.status, 502);
    EXPECT_TRUE(html.body.startsWith("<html>"));
    for (int i = 0; i < 2; ++i) {
        const Answer a = client.send("GET", path);
        EXPECT_EQ(a.status, 401);
        // The code is a string in this reply. QJsonValue also compares types, so the number 401
        // would not match.
        EXPECT_EQ(a.json.value("code"), QJsonValue("401"));
    }
    const Answer normal = client.send("GET", path);
    EXPECT_EQ(normal.status, 200);
    EXPECT_EQ(normal.json.value("data").toObject().value("version"), QJsonValue("4.5.3"));

    PathRule error;
    error.reply = ServiceReply::serverError();
    // `times` keeps its default, and the rule still answers a second request; it is clearRules()
    // that ends it.
    service.setRule(path, error);
    EXPECT_EQ(client.send("GET", path).status, 500);
    EXPECT_EQ(client.send("GET", path).status, 500);
    service.clearRules();
    EXPECT_EQ(client.send("GET", path).status, 200);
    // Requests answered by a rule count just like normal ones.
    EXPECT_EQ(service.requestCount(path), 7);
}

TEST_F(StandinFixture, SlowAndDroppedAnswers) {
    const QString path = QStringLiteral("/app/tourist/ovneedUpdatene");
    PathRule slow;
    // Only the delay is set, so the answer itself stays the normal one.
    slow.delayMs = 150;
    slow.times = 1;
    service.setRule(path, slow);
    QElapsedTimer t;
    // Started before the request, so the measured time covers the whole delay.
    t.start();
    EXPECT_EQ(client.send("GET", path).status, 200);
    EXPECT_GE(t.elapsed(), 150);

    PathRule drop;
    drop.drop = true;
    service.setRule(path, drop);
    // No HTTP status arrives, which sets this apart from an error reply such as 500.
    EXPECT_FALSE(client.send("GET", path).answered);
}

TEST_F(StandinFixture, HeldAnswersWaitForTheRelease) {
    const QString path = QStringLiteral("/app/tourist/ovneedUpdatene");
    PathRule hold;
    hold.hold = true;
    // Covers both requests below, so a third one gets the normal answer.
    hold.times = 2;
    hold.reply = ServiceReply::unauthorized();
    service.setRule(path, hold);
    // The requests go straight to the network object, because send() would block on the first held
    // reply.
    QList<QNetworkReply *> replies;
    for (int i = 0; i < 2; ++i)
        replies << client.network.get(QNetworkRequest(QUrl(service.baseUrl() + path.mid(1))));
    // A request is counted on arrival, even while its answer is held. Releasing before both are in
    // would free fewer than two.
    ASSERT_TRUE(ov::test::waitUntil([&] { return service.requestCount(path) == 2; }));
    ov::test::spin(50);  // nothing to await: checks that the held replies do not come
    for (QNetworkReply *r : replies) EXPECT_FALSE(r->isFinished());

    // Returns how many held answers were let go; a second call finds none left.
    EXPECT_EQ(service.release(path), 2);
    // The replies finish only once the event loop has run, so their state cannot be read right
    // after the release.
    ASSERT_TRUE(ov::test::waitUntil([&] {
        return std::all_of(replies.cbegin(), replies.cend(), [](QNetworkReply *r) { return r->isFinished(); });
    }));
    for (QNetworkReply *r : replies) {
        EXPECT_EQ(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
        r->deleteLater();
    }
    EXPECT_EQ(service.release(path), 0);
    EXPECT_EQ(client.send("GET", path).status, 200) << "the rule has lapsed";
}

TEST_F(StandinFixture, UnknownPathsAndMethods) {
    const Answer missing = client.send("GET", "/app/nothing/here");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.json.value("code"), QJsonValue(404));
    // A known path with an unsupported method gives 405, while an unknown path gives 404.
    EXPECT_EQ(client.send("DELETE", "/app/tourist/ovneedUpdatene").status, 405);
    // Refused requests are recorded too. The size is asserted first because last() needs a
    // non-empty list.
    ASSERT_EQ(service.requests().size(), 2);
    EXPECT_EQ(service.requests().last().method, "DELETE");
}

TEST_F(StandinFixture, DemoNodeListSpreadsOverCountriesAndAreasWithOneFreeNode) {
    // Reads the static demo data directly, so no request is involved.
    const QJsonArray nodes = ServiceStandin::demoFixture().value("nodes").toArray();
    ASSERT_EQ(nodes.size(), 60);
    // Sets drop duplicates, so 60 addresses from 60 nodes means that none repeats.
    QSet<QString> countries, areas, ips;
    int free = 0;
    for (const QJsonValue &value : nodes) {
        const QJsonObject n = value.toObject();
        countries << n.value("country").toString();
        areas << n.value("area").toString();
        ips << n.value("ip").toString();
        // The type is the string "1"; a number would not be counted.
        if (n.value("type") == QJsonValue("1")) ++free;
        EXPECT_TRUE(n.value("port").isDouble() && n.value("port").toInteger() > 0) << n.value("ip").toString().toStdString();
        EXPECT_EQ(n.value("country").toString().size(), 2);
    }
    EXPECT_EQ(countries.size(), 12);
    EXPECT_EQ(areas.size(), 4);
    EXPECT_EQ(ips.size(), 60) << "a node's address is its identity";
    EXPECT_EQ(free, 1);
}

TEST_F(StandinFixture, InviteCodeIsTakenOnceAndNeverOnesOwn) {
    // A second account in the service's data, whose user name serves as its invite code.
    const QString guest = QStringLiteral("80000002");
    const QByteArray demoToken = service.issueToken(demoUser()).toUtf8();
    const QString path = QStringLiteral("/app/customer/ovfillInviteCodefe");
    // toInt() gives 0 for a missing or non-numeric code, so a code sent as a string fails the
    // checks below.
    const auto codeOf = [](const Answer &a) { return a.json.value("code").toInt(); };

    // The two refused tries come first, which shows that they do not use up the single chance.
    // Only the accepted code makes the next try answer 1102.
    EXPECT_EQ(codeOf(client.send("POST", path, {{"inviteCode", demoUser()}}, demoToken)), 1101) << "own code";
    EXPECT_EQ(codeOf(client.send("POST", path, {{"inviteCode", "nobody"}}, demoToken)), 1101);
    EXPECT_EQ(codeOf(client.send("POST", path, {{"inviteCode", guest}}, demoToken)), 200);
    EXPECT_EQ(codeOf(client.send("POST", path, {{"inviteCode", guest}}, demoToken)), 1102) << "already entered";
    EXPECT_EQ(codeOf(client.send("POST", path, {{"inviteCode", guest}})), 401) << "needs a session";

    const QJsonObject mine = client.send("GET", "/app/customer/ovgetRewardInfogo", {}, demoToken).json.value("data").toObject();
    EXPECT_EQ(mine.value("hasUpper"), QJsonValue(true));
    EXPECT_EQ(mine.value("referUserName"), QJsonValue(guest));
    // The owner of the code is changed as well: one invited user and a reward of 24, read from the
    // service's data, not through a request.
    const QJsonObject theirs = service.account(guest).value("rewardInfo").toObject();
    EXPECT_EQ(theirs.value("sonsCount"), QJsonValue(1));
    EXPECT_EQ(theirs.value("rewardsCount"), QJsonValue(24));
}

TEST_F(StandinFixture, AnEmailIsBoundWhenTheMailsLinkIsFollowedOnce) {
    const QString plain = QStringLiteral("80000003");  // an account without an address
    const QByteArray token = service.issueToken(plain).toUtf8();
    const auto codeOf = [](const Answer &a) { return a.json.value("code").toInt(); };
    // Addresses are percent-encoded in the query: %40 is "@" and %2B is "+", since a bare plus may
    // be read as a space.
    const QString link = QStringLiteral("/app/customer/ovgetBindEmailLinkgk?email=");
    EXPECT_EQ(codeOf(client.send("GET", link + "demo%40corvantis.test", {}, token)), 1007) << "taken";
    ASSERT_EQ(codeOf(client.send("GET", link + "new%2Bme%40corvantis.test", {}, token)), 200);
    EXPECT_EQ(service.account(plain).value("email").toString(), "") << "bound only by the link";
    // Takes the code from the account's data, where the service keeps it until the address is
    // confirmed.
    const QString code = service.account(plain).value("pendingEmailCode").toString();
    ASSERT_FALSE(code.isEmpty());

    // A wrong code must not use up the pending one, which the next request still needs.
    EXPECT_EQ(codeOf(client.send("GET", "/standin/confirmEmail?code=wrong")), 1008);
    const Answer confirmed = client.send("GET", "/standin/confirmEmail?code=" + code);
    EXPECT_EQ(codeOf(confirmed), 200);
    EXPECT_EQ(confirmed.json.value("data").toObject().value("email").toString(), "new+me@corvantis.test");
    EXPECT_EQ(service.account(plain).value("email").toString(), "new+me@corvantis.test");
    EXPECT_FALSE(service.account(plain).contains("pendingEmail"));
    EXPECT_EQ(codeOf(client.send("GET", "/standin/confirmEmail?code=" + code)), 1008) << "a code works once";
    // Sent without a token; false means that the address can no longer be used.
    const QJsonObject check = client.send("GET", "/app/tourist/ovcheckEmailcl?email=new%2Bme%40corvantis.test").json;
    EXPECT_EQ(check.value("data"), QJsonValue(false)) << "the bound address is taken now";
}

TEST_F(StandinFixture, FavouritesAreReplacedAsAWholeSet) {
    const QByteArray token = service.issueToken(demoUser()).toUtf8();
    const QJsonArray nodes = service.data().value("nodes").toArray();
    // Picked against the list order, index 10 before index 3, so the reply shows which order the
    // service keeps.
    const QString a = nodes[10].toObject().value("ip").toString(), b = nodes[3].toObject().value("ip").toString();
    EXPECT_EQ(client.send("POST", "/app/customer/ovdiyNodesds", {{"nodesIp", a + "," + b}}, token).json.value("code"),
              QJsonValue(200));
    const QJsonArray favourites = client.send("GET", "/app/customer/ovgetDiyNodesgs", {}, token).json.value("data").toArray();
    ASSERT_EQ(favourites.size(), 2);
    EXPECT_EQ(favourites[0].toObject().value("ip").toString(), b) << "in the service's node order";
    // An empty list clears the favourites; if the service merged sets, the two from before would
    // remain.
    client.send("POST", "/app/customer/ovdiyNodesds", {{"nodesIp", ""}}, token);
    EXPECT_TRUE(client.send("GET", "/app/customer/ovgetDiyNodesgs", {}, token).json.value("data").toArray().isEmpty());
}

TEST_F(StandinFixture, NavigationListsByParentAndCountsTaps) {
    // Keeps the order of the entries, so the comparisons below check the order as well as the
    // members.
    const auto ids = [](const QJsonArray &entries) {
        QList<qint64> out;
        for (const QJsonValue &e : entries) out << e.toObject().value("id").toInteger();
        return out;
    };
    // Parent 0 gives the top level; one of its entries, 12, is used as the parent in the next
    // request.
    EXPECT_EQ(ids(client.send("GET", "/app/tourist/getNavigation?parentId=0").json.value("data").toArray()),
              (QList<qint64>{11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}));
    EXPECT_EQ(ids(client.send("GET", "/app/tourist/getNavigation?parentId=12").json.value("data").toArray()),
              (QList<qint64>{111, 112, 113}));
    EXPECT_EQ(client.send("GET", "/app/tourist/getNavigation?parentId=x").json.value("code"), QJsonValue(400));

    client.send("POST", "/app/tourist/cntNavigation", {{"id", 111}});
    client.send("POST", "/app/tourist/cntNavigation", {{"id", 111}});
    // An id sent as a string is refused and not counted, so the total below stays at the two taps
    // before it.
    EXPECT_EQ(client.send("POST", "/app/tourist/cntNavigation", {{"id", "111"}}).json.value("code"), QJsonValue(400));
    // The counters are keyed by the id as text, because JSON object keys are strings.
    EXPECT_EQ(service.data().value("navigationClicks").toObject().value("111"), QJsonValue(2));
}
