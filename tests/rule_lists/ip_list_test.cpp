// The IP lists' pages driven by their widgets, with the real configuration build.
#include <QJsonDocument>
#include <QLabel>
#include "orvane/generated/s.h"
#include "orvane/pages/account_setting/subpage/ip_list/ip_list_pages.h"
#include "orvane/route/page_registry.h"
#include "orvane/route/routes.h"
#include "tests/rule_lists/rule_lists_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

// Checks the address rules as plain functions, then types addresses into the two IP pages and
// compares the toast, the stored list and the built configuration. Pages live in the fixture's
// window and share its store and build counter, so the steps inside one test build on each other.
// The number given to settle() is the total of builds since the test began, and it must match
// exactly.
class IpListTest : public RuleListsFixture {};

// A row with a toast is a refusal; the loop branches on that field and reads `stored` only when it
// is null.
struct IpCase {
    const char *input;
    const char *stored;  // empty: refused
    const char *toast;   // the refusal's message key
};

TEST(IpRule, TheTestsAndTheNormalisationFollowTheTable) {
    // The first text fails for its leading zero, another for carrying a prefix length, and one
    // starts with a full-width digit, which a Unicode-aware digit check would let through.
    for (const char *text : {"01.2.3.4", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1.2.3.4/24", "1..2.3", "1.2.3.a", "a.b.c.d",
                             "", "1.2.3.4 5", "１.2.3.4", "1.2.3.0004"})
        EXPECT_FALSE(IpListLogic::isValidIPv4(text)) << text;
    // Loopback and link-local count as private too. 172.16 and 172.31 are the two ends of the 172
    // range.
    for (const char *text : {"10.0.0.1", "127.0.0.1", "169.254.1.1", "172.16.0.1", "172.31.255.255", "192.168.1.1"}) {
        EXPECT_TRUE(IpListLogic::isValidIPv4(text)) << text;
        EXPECT_TRUE(IpListLogic::isPrivateIPv4(text)) << text;
    }
    // Valid neighbours just outside those ranges, such as 172.15 and 172.32, plus two special
    // addresses that this check does not treat as private.
    for (const char *text : {"172.15.0.1", "172.32.0.1", "169.253.1.1", "192.169.0.1", "100.64.0.1", "0.0.0.0"}) {
        EXPECT_TRUE(IpListLogic::isValidIPv4(text)) << text;
        EXPECT_FALSE(IpListLogic::isPrivateIPv4(text)) << text;
    }
    // A last octet of 0 is stored as a /24 network and anything else as a /32 host; all zeros
    // follows the same rule and does not become /0.
    EXPECT_EQ(IpListLogic::normalizeIpCidr("203.0.113.7"), "203.0.113.7/32");
    EXPECT_EQ(IpListLogic::normalizeIpCidr("203.0.113.0"), "203.0.113.0/24");
    EXPECT_EQ(IpListLogic::normalizeIpCidr("0.0.0.0"), "0.0.0.0/24");
}

TEST_F(IpListTest, BothPagesOpenThroughTheirRoutes) {
    // Neither page gets a parent here, so the unique_ptr has to delete it.
    std::unique_ptr<QWidget> direct(PageRegistry::shared().build(Routes::ipDirect));
    std::unique_ptr<QWidget> proxy(PageRegistry::shared().build(Routes::ipForcedProxy));
    EXPECT_NE(qobject_cast<IpDirectPage *>(direct.get()), nullptr);
    EXPECT_NE(qobject_cast<IpForcedProxyPage *>(proxy.get()), nullptr);
}

TEST_F(IpListTest, EntriesAreNormalisedAndRefusalsLeaveTheStoreUntouched) {
    auto *page = open(new IpDirectPage);
    // The hint only steers on-screen keyboards and filters nothing, so the cases below can still
    // type a slash.
    EXPECT_TRUE(find<QLineEdit>("ruleAddField")->inputMethodHints().testFlag(Qt::ImhFormattedNumbersOnly));
    const IpCase cases[] = {
        {" 203.0.113.7 ", "203.0.113.7/32", nullptr},
        {"0.0.0.0", "0.0.0.0/24", nullptr},
        {"172.32.0.1", "172.32.0.1/32", nullptr},
        {"01.2.3.4", "", "ip_error"},
        {"1.2.3.4/24", "", "ip_error"},
        {"", "", "ip_error"},
        {"172.31.255.255", "", "ip_private_error"},
        {"192.168.1.1", "", "ip_private_error"},
    };
    // Counts accepted rows only: the three of them wait for builds 1, 2 and 3.
    int built = 0;
    for (const IpCase &c : cases) {
        const QByteArray before = storeBytes();
        const QStringList listBefore = page->logic().ipList();
        add(c.input);
        if (c.toast) {
            const QString message = QString(c.toast) == "ip_error" ? S::current().ip_error() : S::current().ip_private_error();
            // Three rows in a row expect the same message; each wait needs a toast newer than the
            // one taken before.
            EXPECT_TRUE(waitForToast(message)) << c.input;
            // A write started by mistake must have begun before the bytes are compared, or it
            // would be missed.
            ASSERT_TRUE(settled());
            EXPECT_EQ(storeBytes(), before) << c.input;
            EXPECT_EQ(page->logic().ipList(), listBefore) << c.input;
        } else {
            ASSERT_TRUE(settle(++built)) << c.input;
            EXPECT_EQ(SpUtil::getStringList("keyIpDirectList").value(0), c.stored) << c.input;
        }
        // A refused entry stays for the user to mend; a taken one leaves the field empty.
        EXPECT_EQ(find<QLineEdit>("ruleAddField")->text(), c.toast ? QString(c.input) : QString()) << c.input;
    }
    // New entries go to the front, so the accepted rows appear in reverse.
    EXPECT_EQ(SpUtil::getStringList("keyIpDirectList"), (QStringList{"172.32.0.1/32", "0.0.0.0/24", "203.0.113.7/32"}));
}

// The merge puts the address right after the private-address anchor; the domain rules it
// merges later go there too, so only they may stand between.
TEST_F(IpListTest, ADirectAddressBecomesACidrRuleRightAfterThePrivateAnchor) {
    open(new IpDirectPage);
    add("203.0.113.7");
    ASSERT_TRUE(settle(1));
    const QJsonArray rules = rulesOf(config(), "route");
    int anchor = -1;
    int cidr = -1;
    for (int i = 0; i < rules.size(); ++i) {
        const QJsonObject rule = rules.at(i).toObject();
        if (anchor < 0 && rule.value("ip_is_private") == true && rule.value("outbound") == "direct") anchor = i;
        // The whole object is compared, so a rule with one more key would not match.
        if (rule == QJsonObject{{"ip_cidr", QJsonArray{"203.0.113.7/32"}}, {"outbound", "direct"}}) cidr = i;
    }
    // A missing anchor leaves -1 and stops here, before the loop below would start from index 0.
    ASSERT_GE(anchor, 0);
    ASSERT_GT(cidr, anchor) << QJsonDocument(rules).toJson().toStdString();
    for (int i = anchor + 1; i < cidr; ++i)
        EXPECT_TRUE(rules.at(i).toObject().contains("domain_suffix")) << QJsonDocument(rules).toJson().toStdString();
}

TEST_F(IpListTest, TheOtherListIsReadWhenAddingAndOnlyTheSameTextConflicts) {
    auto *proxy = open(new IpForcedProxyPage);
    // Stored by the direct page after this page opened: still seen.
    QCoro::waitFor(SpUtil::putStringList("keyIpDirectList", {"1.2.3.4/32", "1.2.3.0/24"}));
    const QByteArray before = storeBytes();
    add("1.2.3.4");
    EXPECT_TRUE(waitForToast(S::current().ip_conflict_error()));
    ASSERT_TRUE(settled());
    EXPECT_EQ(storeBytes(), before);
    EXPECT_TRUE(proxy->logic().ipList().isEmpty());

    // Lies inside the stored /24 yet is accepted, because only equal text conflicts. Waiting for
    // exactly one build also shows that the refused entry started none.
    add("1.2.3.5");
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(SpUtil::getStringList("keyIpProxyList"), QStringList{"1.2.3.5/32"});
    bool found = false;
    for (const QJsonValue &rule : rulesOf(config(), "route"))
        found |= rule.toObject() == QJsonObject{{"ip_cidr", QJsonArray{"1.2.3.5/32"}}, {"outbound", "proxy"}};
    EXPECT_TRUE(found);

    // Re-adding moves the entry up and builds again; the texts are the IP pages' own.
    add("8.8.8.8");
    ASSERT_TRUE(settle(2));
    add("1.2.3.5");
    ASSERT_TRUE(settle(3));
    EXPECT_EQ(SpUtil::getStringList("keyIpProxyList"), (QStringList{"1.2.3.5/32", "8.8.8.8/32"}));
    EXPECT_EQ(find<QLabel>("ruleListHeader")->text(), S::current().ip_list());
    // Batch mode has to come first: tapRow() aims at the tick in that mode and at the delete icon
    // otherwise.
    tap(find<QWidget>("ruleBatchAction"));
    tapRow(0);
    EXPECT_EQ(find<QAbstractButton>("ruleBatchDelete")->text(), S::current().domain_del(1));
    tap(find<QWidget>("ruleBatchDelete"));
    EXPECT_TRUE(dialogText().contains(S::current().ip_del_dec(1)));
    confirm();
    ASSERT_TRUE(settle(4));
    EXPECT_EQ(SpUtil::getStringList("keyIpProxyList"), QStringList{"8.8.8.8/32"});
}

}  // namespace
