// The one rule for addresses from service content.
#include "orvane/pages/upgrade/ov_upgrade_page.h"
#include "orvane/route/link_policy.h"
#include "tests/content_pages/content_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

using Action = LinkPolicy::Action;

// Checks what an address from the service may do: open a listed page, open support, leave the app
// for the browser or mail program, or nothing. The fixture's router and link opener only record
// what they are asked, and the tests compare these records with the Action returned. Setting
// links->opens to false plays a system without a browser, where the address must land on the
// clipboard and a message appear. The records grow through a test, so a table that compares them
// row by row clears them first.
class LinkPolicyTest : public ContentFixture {};

TEST_F(LinkPolicyTest, OpensOnlyListedPagesSupportAndWebOrMailLinks) {
    struct Case {
        QString address;
        Action action;
        QString effect;  // the route call or the link opened; empty: nothing
    };
    // A page counts only when its address matches exactly: "/noticesList" opens,
    // "/noticesList?x=1" does not. Schemes match in either case, and the opened link has scheme
    // and host in lower case. A web address without a host opens nothing.
    const Case cases[] = {
        {"/client_help_web", Action::Support, "link:" + webBase() + "faq?lang="},
        {"/noticesList", Action::Route, "root:/noticesList"},
        {"/community", Action::Route, "root:/community"},
        {"/overTheWallNavigationDisconnect", Action::Route, "root:/overTheWallNavigationDisconnect"},
        {"/debugPage", Action::Nothing, ""},
        {"/splash", Action::Nothing, ""},
        {"/winMainTabbarView", Action::Nothing, ""},
        {"/noticesList?x=1", Action::Nothing, ""},
        {"file:///etc/passwd", Action::Nothing, ""},
        {"javascript:alert(1)", Action::Nothing, ""},
        {"qrc:/assets/svg/empty.svg", Action::Nothing, ""},
        {"ftp://files.corvantis.test/", Action::Nothing, ""},
        {"tg://resolve?domain=corvantis", Action::Nothing, ""},
        {"http:///no-host", Action::Nothing, ""},
        {"", Action::Nothing, ""},
        {"https://www.corvantis.test/share", Action::External, "link:https://www.corvantis.test/share"},
        {"http://www.corvantis.test/a?b=c", Action::External, "link:http://www.corvantis.test/a?b=c"},
        {"HTTPS://WWW.CORVANTIS.TEST/", Action::External, "link:https://www.corvantis.test/"},
        {"mailto:support@corvantis.test", Action::External, "link:mailto:support@corvantis.test"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        links->opened.clear();
        router.calls.clear();
        // classify() runs before open() and must only judge; an effect of its own would add to the
        // list below and break the count of one.
        EXPECT_EQ(LinkPolicy::classify(c.address), c.action);
        EXPECT_EQ(LinkPolicy::open(c.address), c.action);
        // Route calls and links go into one list, so a row that did both, or did the wrong one,
        // fails.
        QStringList effects = router.calls;
        for (const QString &link : links->opened) effects << "link:" + link;
        if (c.effect.isEmpty()) {
            EXPECT_TRUE(effects.isEmpty()) << effects.join(", ").toStdString();
        } else {
            ASSERT_EQ(effects.size(), 1);
            // Only the beginning is compared, because the support address goes on with the
            // language after "lang=".
            EXPECT_TRUE(effects.first().startsWith(c.effect)) << effects.first().toStdString();
        }
    }
}

// Without a browser every kind of link that leaves the app is copied, and the user told.
TEST_F(LinkPolicyTest, WithoutABrowserALinkIsCopiedAndSaysSo) {
    // The opener now reports failure but still records each address it was asked to open.
    links->opens = false;
    const struct {
        QString address;
        bool externalOnly;
        QString copied;
    } cases[] = {
        {"https://www.corvantis.test/share", false, "https://www.corvantis.test/share"},
        {"mailto:support@corvantis.test", false, "mailto:support@corvantis.test"},
        {"/client_help_web", false, webBase() + "faq?lang="},
        {"https://t.me/corvantis", true, "https://t.me/corvantis"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        // Without this, the text copied by the row before could satisfy the check.
        QGuiApplication::clipboard()->clear();
        if (c.externalOnly) {
            // The result is false although the link was tried and copied: it tells whether
            // something opened.
            EXPECT_FALSE(LinkPolicy::openExternal(c.address));
        } else {
            LinkPolicy::open(c.address);
        }
        expectCopiedAndSaid(c.copied);
    }
    // The record is not cleared between the rows, so four rows mean one attempt each.
    EXPECT_EQ(links->opened.size(), 4);
}

TEST_F(LinkPolicyTest, WithoutABrowserTheAboutPagesLegalLinksAreCopiedAndSaySo) {
    show(new OVUpgradePage);
    links->opens = false;
    // Clearing once is enough for both taps, since the two expected addresses differ.
    QGuiApplication::clipboard()->clear();
    tap(find("upgradePrivacy"));
    expectCopiedAndSaid(webBase() + "privacyPolicy?lang=");
    tap(find("upgradeTerms"));
    expectCopiedAndSaid(webBase() + "terms-of-service?lang=");
    EXPECT_EQ(links->opened.size(), 2);
}

// Of the fields, subject, body, cc and to stay, while attach, Attachment and bcc go. Names are
// compared without regard to case and after percent decoding, so "%61ttach" is read as "attach"
// and dropped. Kept fields retain their spelling and order, and the "?" disappears when none is
// left.
TEST_F(LinkPolicyTest, AMailLinkKeepsOnlyTheFieldsOfAMessage) {
    const struct {
        const char *address;
        const char *opened;
    } cases[] = {
        {"mailto:a@corvantis.test?subject=Hi%20there&attach=/home/u/.ssh/id_rsa&body=b&Attachment=x&cc=c@corvantis.test&bcc=z@evil.test",
         "mailto:a@corvantis.test?subject=Hi%20there&body=b&cc=c@corvantis.test"},
        {"mailto:a@corvantis.test?%61ttach=/etc/shadow", "mailto:a@corvantis.test"},
        {"mailto:a@corvantis.test?TO=b@corvantis.test&Subject=S", "mailto:a@corvantis.test?TO=b@corvantis.test&Subject=S"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        links->opened.clear();
        EXPECT_EQ(LinkPolicy::open(QString::fromLatin1(c.address)), Action::External);
        EXPECT_EQ(links->opened, QStringList{QString::fromLatin1(c.opened)});
    }
}

// openExternal() is narrower than open(): it also turns down the listed pages and the support
// address.
TEST_F(LinkPolicyTest, ExternalOnlyNeverOpensPages) {
    EXPECT_FALSE(LinkPolicy::openExternal("/noticesList"));
    EXPECT_FALSE(LinkPolicy::openExternal("/client_help_web"));
    EXPECT_FALSE(LinkPolicy::openExternal("javascript:alert(1)"));
    EXPECT_TRUE(router.calls.isEmpty());
    EXPECT_TRUE(links->opened.isEmpty());
    // A link that does open comes last; it shows that the empty records above were not due to an
    // idle opener.
    EXPECT_TRUE(LinkPolicy::openExternal("https://t.me/corvantis"));
    EXPECT_EQ(links->opened, QStringList{"https://t.me/corvantis"});
}

TEST_F(LinkPolicyTest, WithoutRouteTableAPageOpensNothing) {
    AppRouter::setLocator({});
    // The answer is Nothing instead of Route, so a caller learns that the page did not open.
    EXPECT_EQ(LinkPolicy::open("/noticesList"), Action::Nothing);
    EXPECT_TRUE(links->opened.isEmpty());
}

}  // namespace
