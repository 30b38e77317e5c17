// Every operation of the catalogue against the service stand-in, through channel and host.
#include "tests/catalogue/catalogue_fixture.h"
#include "tests/net_req/request_fixture.h"

#include <QUrlQuery>

#include "orvane/net_req/ov_all_req.h"
#include "orvane/net_req/request_error.h"
#include "orvane/utils/ov_common_utils.h"

using namespace ov;
using namespace ov::test;

namespace {

class OVAllReqTest : public CatalogueTest {
protected:
    // Makes `path` answer `reply` from now on.
    void answer(const QString &path, const standins::ServiceReply &reply) {
        // Only the reply is set; the rule's other fields keep their defaults. A second call for
        // the same path takes over from the first, which the tests below rely on when they step
        // through several replies.
        standins::PathRule rule;
        rule.reply = reply;
        service->setRule(path, rule);
    }
    QJsonObject lastBody(const QString &path) const { return service->requests(path).last().json(); }
    // An exception_ptr can't be inspected directly, so the error is thrown again and caught by
    // type. `error` must not be null, which is what failureOf() gives for a task that ended
    // without raising.
    QString unSuccessMessage(const std::exception_ptr &error) const {
        try {
            std::rethrow_exception(error);
        } catch (const OVUnSuccessException &e) {
            return e.message().value_or(QString());
        } catch (...) {
        }
        // A marker instead of an empty text: an OVUnSuccessException without a message already
        // gives the empty text, and the two cases must stay distinguishable in a failed
        // comparison.
        return QStringLiteral("<not OVUnSuccessException>");
    }
};

}  // namespace

TEST_F(OVAllReqTest, VersionInfoReadsTheDataAndFailsWithoutIt) {
    const OVVersionInfo info = resultOf(OVAllReq::ovGetVersionInfo());
    EXPECT_EQ(info.versionText(), QString("4.5.3"));
    EXPECT_EQ(info.update, false);
    EXPECT_EQ(info.popRate, 24);

    answer(OVAllReq::kVersionInfoPath, standins::ServiceReply::ok());
    EXPECT_TRUE(isA<ReplyTypeError>(failureOf(OVAllReq::ovGetVersionInfo())));
    // The rate is the text "24" here, not the number 24 read above; the call raises instead of
    // converting it.
    answer(OVAllReq::kVersionInfoPath, standins::ServiceReply::ok(QJsonObject{{"popRate", "24"}}));
    EXPECT_TRUE(isA<ReplyTypeError>(failureOf(OVAllReq::ovGetVersionInfo())));
    answer(OVAllReq::kVersionInfoPath, standins::ServiceReply::failure(500, "Version service down"));
    EXPECT_EQ(unSuccessMessage(failureOf(OVAllReq::ovGetVersionInfo())), "Version service down");
    // The whole list is compared, so this also shows that the two replies of the wrong shape
    // before it raised no toast; only the service's own failure message did.
    EXPECT_EQ(toasts->toasts, QStringList{"Version service down"});
}

TEST_F(OVAllReqTest, PopNoticeIsNoneOnAnyFailure) {
    signIn();
    const auto notice = resultOf(OVAllReq::ovPopNotice());
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->noticeId, 7);
    EXPECT_EQ(notice->popRate, 24);
    EXPECT_EQ(notice->noticeContent, service->baseUrl() + "img/banner/welcome.png") << "a picture the stand-in serves";

    // Starts from the notice that was just read successfully and takes out one key, so the missing
    // url alone explains why no notice comes back.
    QJsonObject withoutUrl = service->data().value("popNotice").toObject();
    withoutUrl.remove("url");
    answer(OVAllReq::kPopNoticePath, standins::ServiceReply::ok(withoutUrl));
    EXPECT_FALSE(resultOf(OVAllReq::ovPopNotice()));
    answer(OVAllReq::kPopNoticePath, standins::ServiceReply::serverError());
    EXPECT_FALSE(resultOf(OVAllReq::ovPopNotice()));
    stopService();
    EXPECT_FALSE(resultOf(OVAllReq::ovPopNotice()));
}

TEST_F(OVAllReqTest, UrgentNoticeIsATextOrNone) {
    EXPECT_EQ(resultOf(OVAllReq::ovGetUrgentNotice()),
              QString("Scheduled maintenance of the Tokyo nodes on Sunday 02:00-03:00 UTC."));
    // The data is a number, which is neither turned into the text "42" nor raised as an error.
    answer(OVAllReq::kUrgentNoticePath, standins::ServiceReply::ok(42));
    EXPECT_FALSE(resultOf(OVAllReq::ovGetUrgentNotice()));
    answer(OVAllReq::kUrgentNoticePath, standins::ServiceReply::malformed());
    EXPECT_FALSE(resultOf(OVAllReq::ovGetUrgentNotice()));
}

TEST_F(OVAllReqTest, NoticesSendTheQueryOnlyWhenGivenAndReadTheList) {
    signIn();
    const auto notices = resultOf(OVAllReq::ovGetNotices());
    ASSERT_TRUE(notices);
    EXPECT_TRUE(notices->unread);
    ASSERT_EQ(notices->notice.size(), 3);
    EXPECT_EQ(notices->notice[0].url, QString("https://www.corvantis.test/share"));
    EXPECT_FALSE(notices->notice[1].url);
    EXPECT_TRUE(service->requests(OVAllReq::kNoticesPath).last().query.isEmpty());

    // The number 2 goes out as the query text "2", as the check below reads it.
    resultOf(OVAllReq::ovGetNotices({{"page", 2}, {"lang", "en"}}));
    const QUrlQuery query = service->requests(OVAllReq::kNoticesPath).last().query;
    EXPECT_EQ(query.queryItemValue("page"), "2");
    EXPECT_EQ(query.queryItemValue("lang"), "en");

    answer(OVAllReq::kNoticesPath, standins::ServiceReply::ok());
    EXPECT_FALSE(resultOf(OVAllReq::ovGetNotices())) << "null data gives none";
    // Unlike null data, a map that lacks the list is an error for the caller.
    answer(OVAllReq::kNoticesPath, standins::ServiceReply::ok(QJsonObject{{"unread", true}}));
    EXPECT_TRUE(isA<ReplyTypeError>(failureOf(OVAllReq::ovGetNotices())));
}

TEST_F(OVAllReqTest, FavouritesAreReadAndSavedAsAWholeSet) {
    signIn();
    const QList<NodeModel> favourites = resultOf(OVAllReq::ovGetColNodes());
    ASSERT_EQ(favourites.size(), 2);
    EXPECT_EQ(favourites[0].ip(), "203.0.113.20_anytls_8443_jp");

    // The new set keeps the second favourite, leaves out the first and adds one node, so the size
    // read back below is again 2: 2 - 1 + 1.
    const QString ips = favourites[1].ip() + "," + "198.51.100.30_xhttp_443";
    resultOf(OVAllReq::ovColNode({{"nodesIp", ips}}));
    EXPECT_EQ(lastBody(OVAllReq::kColNodePath), (QJsonObject{{"nodesIp", ips}}));
    EXPECT_EQ(resultOf(OVAllReq::ovGetColNodes()).size(), 2);

    EXPECT_TRUE(isA<OVUnSuccessException>(failureOf(OVAllReq::ovColNode({{"nodesIp", 5}}))))
        << "a refused save reaches the caller";
}

TEST_F(OVAllReqTest, FavouritesFailuresGiveAnEmptyList) {
    const std::pair<const char *, standins::ServiceReply> cases[] = {
        {"no data", standins::ServiceReply::ok()},
        {"data not a list", standins::ServiceReply::ok(QJsonObject{})},
        {"a node that does not read", standins::ServiceReply::ok(QJsonArray{QJsonObject{{"port", "443"}}})},
        {"an unsuccessful reply", standins::ServiceReply::serverError()},
    };
    for (const auto &[what, reply] : cases) {
        SCOPED_TRACE(what);
        answer(OVAllReq::kColNodesPath, reply);
        // This checks two things: resultOf() fails the test if the call raises, and the list must
        // be empty.
        EXPECT_TRUE(resultOf(OVAllReq::ovGetColNodes()).isEmpty());
    }
    stopService();
    EXPECT_TRUE(resultOf(OVAllReq::ovGetColNodes()).isEmpty());
}

TEST_F(OVAllReqTest, NodeSwitchReportSendsTheAddressAndSwallowsFailures) {
    resultOf(OVAllReq::ovReportNodeSwitch("203.0.113.11_trojan_443"));
    EXPECT_EQ(lastBody(OVAllReq::kNodeSwitchPath), (QJsonObject{{"nodeIp", "203.0.113.11_trojan_443"}}));
    answer(OVAllReq::kNodeSwitchPath, standins::ServiceReply::serverError());
    // A null exception_ptr converts to false, so this passes only if the report ended without
    // raising.
    EXPECT_FALSE(failureOf(OVAllReq::ovReportNodeSwitch("x")));
    stopService();
    EXPECT_FALSE(failureOf(OVAllReq::ovReportNodeSwitch("x")));
}

TEST_F(OVAllReqTest, DeviceReportSendsThisDeviceAndTheOperation) {
    DeviceScope device;
    signIn();
    const QString deviceId = QCoro::waitFor(OVCommonUtils::shared().ovGetDevId());
    ASSERT_FALSE(deviceId.isEmpty());
    const OVBaseResponse on = resultOf(OVAllReq::ovSwitchOn());
    EXPECT_TRUE(on.success());
    // The caller passes no device id; the report adds it. Comparing the whole object also rules
    // out further fields.
    EXPECT_EQ(lastBody(OVAllReq::kOnOffPath), (QJsonObject{{"deviceId", deviceId}, {"operation", "on"}}));
    EXPECT_EQ(service->requests(OVAllReq::kOnOffPath).last().method, "PUT");
    resultOf(OVAllReq::ovSwitchOff());
    EXPECT_EQ(lastBody(OVAllReq::kOnOffPath).value("operation"), "off");

    // Unlike the node switch report, this one passes a refusal on to its caller.
    answer(OVAllReq::kOnOffPath, standins::ServiceReply::failure(1200, "Too many devices online"));
    EXPECT_EQ(unSuccessMessage(failureOf(OVAllReq::ovSwitchOn())), "Too many devices online");
}

TEST_F(OVAllReqTest, PortalDataComesThroughAsSentOrAsEntities) {
    const QVariantMap home = resultOf(OVAllReq::getHomeNavigation()).toMap();
    EXPECT_EQ(home.value("category").toList().size(), 11);
    EXPECT_EQ(home.value("hotNavigation").toList().size(), 12);
    const QVariantList ranking = resultOf(OVAllReq::getNavigationByTotalsort()).toList();
    ASSERT_EQ(ranking.size(), 5);
    EXPECT_EQ(ranking[0].toMap().value("id").toLongLong(), 101);

    const auto banners = resultOf(OVAllReq::getOverTheWallNavigationBanner());
    ASSERT_EQ(banners.size(), 4);
    EXPECT_EQ(banners[1].targetUrl, "/noticesList");
    // The id is kept as a JSON value, so it is compared with the number 3 wrapped as one.
    EXPECT_EQ(banners[2].id, QJsonValue(3));

    const auto categories = resultOf(OVAllReq::getOverTheWallNavigationList(0));
    ASSERT_EQ(categories.size(), 11);
    // The children are optional, so they are checked before at(0) reads through them.
    ASSERT_TRUE(categories[3].chidren);
    EXPECT_EQ(categories[3].chidren->at(0).url, "/client_help_web");
    const auto development = resultOf(OVAllReq::getOverTheWallNavigationList(12));
    ASSERT_EQ(development.size(), 3);
    EXPECT_EQ(development[0].title, "GitHub");
    EXPECT_EQ(service->requests(OVAllReq::kNavigationPath).last().query.queryItemValue("parentId"), "12");

    // A list with an unreadable element fails as a whole; the caller gets no partial list.
    answer(OVAllReq::kBannerPath, standins::ServiceReply::ok(QJsonArray{QJsonObject{}, "x"}));
    EXPECT_TRUE(isA<ReplyTypeError>(failureOf(OVAllReq::getOverTheWallNavigationBanner())));
    answer(OVAllReq::kNavigationPath, standins::ServiceReply::ok(QJsonObject{}));
    EXPECT_TRUE(isA<ReplyTypeError>(failureOf(OVAllReq::getOverTheWallNavigationList(0))));
}

TEST_F(OVAllReqTest, PortalTapIsCountedAndItsReplyReturned) {
    const auto reply = resultOf(OVAllReq::overTheWallNavigationClick(111));
    ASSERT_TRUE(reply);
    // The reply comes back with its envelope, so the code is still there to read.
    EXPECT_EQ(reply->value("code").toInt(), 200);
    EXPECT_EQ(lastBody(OVAllReq::kNavigationClickPath), (QJsonObject{{"id", 111}}));
    EXPECT_EQ(service->data().value("navigationClicks").toObject().value("111"), QJsonValue(1));
}

TEST_F(OVAllReqTest, ReferralRecordAndInviteCode) {
    signIn();
    OVRewardInfo info = resultOf(OVAllReq::ovGetRewardInfo());
    EXPECT_EQ(info.sonsCount, 2);
    EXPECT_EQ(info.hasUpper, false);
    EXPECT_FALSE(info.referUserName);

    // The signed-in user's own id is refused as a code. The refusal leaves the account open to a
    // valid code, as the next call shows.
    EXPECT_EQ(unSuccessMessage(failureOf(OVAllReq::ovFillInviteCode(kDemoUser))), "Invalid invite code");
    resultOf(OVAllReq::ovFillInviteCode("80000002"));
    EXPECT_EQ(lastBody(OVAllReq::kFillInviteCodePath), (QJsonObject{{"inviteCode", "80000002"}}));
    // Asked for again because `info` still holds the record from before the code was accepted.
    info = resultOf(OVAllReq::ovGetRewardInfo());
    EXPECT_EQ(info.hasUpper, true);
    EXPECT_EQ(info.referUserName, QString("80000002"));

    // A fractional count raises; it is not cut down to 1.
    answer(OVAllReq::kRewardInfoPath, standins::ServiceReply::ok(QJsonObject{{"sonsCount", 1.5}}));
    EXPECT_TRUE(isA<ReplyTypeError>(failureOf(OVAllReq::ovGetRewardInfo())));
}
