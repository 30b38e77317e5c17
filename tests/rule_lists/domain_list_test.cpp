// The domain lists' pages driven by their widgets, with the real configuration build.
#include <QLabel>

#include "orvane/generated/s.h"
#include "orvane/ovsingbox/singbox_build_settings.h"
#include "orvane/pages/account_setting/subpage/domain_list/domain_list_pages.h"
#include "orvane/route/page_registry.h"
#include "orvane/route/routes.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/widgets/flat_text_button.h"
#include "tests/rule_lists/rule_lists_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

// Drives the two domain list pages through their widgets and checks each change in up to three
// places: the page's logic, the stored string list and the configuration built from it. Tests that
// need existing entries write them to the store before opening a page, since the page takes its
// list from there. An accepted change updates the list at once, while storing and building follow
// in the event loop, so tests wait with settle before reading them. The number given to settle is
// the running total of builds in the test, not the builds since the last wait.
class DomainListTest : public RuleListsFixture {};

TEST(DomainRule, TheDomainTestRefusesAndAcceptsAsTheListsRequire) {
    // Near misses, one reason each: no dot, a digit in the last label, an underscore, a trailing
    // dot, a wildcard, a one-letter last label, an empty label. The final newline matters because
    // a pattern ending in $ can match just before it.
    for (const char *text : {"localhost", "1.2.3.4", "-a.com", "a.b1", "a_b.com", "a.com.", "*.a.com", "", "例子.com",
                             "a.c", "a..com", "a.com\n"})
        EXPECT_FALSE(DomainListLogic::isValidDomain(text)) << text;
    // The rule is looser about hyphens than it may seem: only one at the very start of the name is
    // refused above, while "a-." and ".-b" pass. Non-ASCII names are accepted in their xn-- form
    // only.
    for (const char *text : {"a-.com", "a.-b.com", "xn--bcher-kva.example", "Example.COM", "a.b.c.museum", "1a.io"})
        EXPECT_TRUE(DomainListLogic::isValidDomain(text)) << text;
    // A label has at most 63 characters, a name at most 253.
    const QString label63(63, 'a');
    EXPECT_TRUE(DomainListLogic::isValidDomain(label63 + ".com"));
    EXPECT_FALSE(DomainListLogic::isValidDomain(QString(64, 'a') + ".com"));
    EXPECT_FALSE(DomainListLogic::isValidDomain(QString(300, 'a') + ".com"));
    // Three labels of 63 with their dots make 192, 57 more make 249, and ".com" brings it to 253.
    // No label is over its own limit, so the total length alone is tested.
    const QString name253 = label63 + "." + label63 + "." + label63 + "." + QString(57, 'b') + ".com";  // 253
    ASSERT_EQ(name253.size(), 253);
    EXPECT_TRUE(DomainListLogic::isValidDomain(name253));
    // The prefix makes 255 characters out of valid labels, so only the limit on the whole name can
    // refuse it.
    EXPECT_FALSE(DomainListLogic::isValidDomain("c." + name253));
}

TEST_F(DomainListTest, BothPagesOpenThroughTheirRoutes) {
    std::unique_ptr<QWidget> direct(PageRegistry::shared().build(Routes::addDomainName));
    std::unique_ptr<QWidget> proxy(PageRegistry::shared().build(Routes::forcedProxy));
    // qobject_cast gives null for a missing page as well as for one of another type, so this
    // covers both.
    EXPECT_NE(qobject_cast<AddDomainNamePage *>(direct.get()), nullptr);
    EXPECT_NE(qobject_cast<ForcedProxyDomainPage *>(proxy.get()), nullptr);
    settle(1);  // the forced-proxy page seeds its default
}

TEST_F(DomainListTest, ATrimmedDomainGoesOnTopAndIntoTheDirectRulesOfTheBuild) {
    auto *page = open(new AddDomainNamePage);
    EXPECT_EQ(page->logic().domainList(), QStringList{});
    EXPECT_FALSE(find<QWidget>("ruleListHeader")->isVisible());
    EXPECT_FALSE(find<QWidget>("ruleList")->isVisible());
    EXPECT_FALSE(find<QWidget>("ruleBatchAction")->isVisible());

    add("first.example");
    ASSERT_TRUE(settle(1));
    // The spaces are trimmed but the capitals are kept. The field empties and the list changes
    // inside this call, before the event loop has run.
    add("  Example.COM ");
    EXPECT_EQ(find<QLineEdit>("ruleAddField")->text(), "");
    EXPECT_EQ(page->logic().domainList().value(0), "Example.COM") << "listed before the first wait";
    ASSERT_TRUE(settle(2));
    EXPECT_EQ(SpUtil::getStringList("keyDomainList"), (QStringList{"Example.COM", "first.example"}));
    EXPECT_TRUE(find<QWidget>("ruleListHeader")->isVisible());
    EXPECT_EQ(box()->model()->rowCount(), 2);
    EXPECT_EQ(box()->model()->index(0, 0).data().toString(), "Example.COM");

    const QJsonObject built = config();
    // The name has to reach the route rule and the DNS rule alike; with only one of them, its
    // traffic and its lookups would be handled differently.
    EXPECT_TRUE(textsOf(ruleWith(built, "route", "outbound", "direct").value("domain_suffix")).contains("Example.COM"));
    EXPECT_TRUE(textsOf(ruleWith(built, "dns", "server", "local").value("domain_suffix")).contains("Example.COM"));

    // A second entry that differs in case; then re-adding an entry moves it up, built again.
    add("example.com");
    ASSERT_TRUE(settle(3));
    // The list was example.com, Example.COM, first.example. Adding the last one again moves it to
    // the front instead of repeating it, and the new order alone is enough for another build.
    add("first.example");
    ASSERT_TRUE(settle(4));
    EXPECT_EQ(SpUtil::getStringList("keyDomainList"), (QStringList{"first.example", "example.com", "Example.COM"}));
    EXPECT_TRUE(toastText().isEmpty());
}

TEST_F(DomainListTest, ARefusedDomainShowsWhyAndLeavesTheStoreUntouched) {
    QCoro::waitFor(SpUtil::putStringList("keyDomainList", {"kept.example"}));
    auto *page = open(new AddDomainNamePage);
    // Taken after the page has opened, so whatever opening writes is not mistaken for an effect of
    // the refused input.
    const QByteArray before = storeBytes();
    // The three spaces trim to an empty name, which is refused like the others, yet the field must
    // still hold the spaces as typed.
    for (const QString &text : {QString("localhost"), QString("a_b.com"), QString("*.a.com"), QString("   ")}) {
        add(text);
        EXPECT_TRUE(waitForToast(S::current().domain_error())) << text.toStdString();
        EXPECT_EQ(find<QLineEdit>("ruleAddField")->text(), text) << "kept for the user to mend";
    }
    // No build is expected, so there is no total to wait for; this lets pending work finish before
    // the unchanged state is checked.
    ASSERT_TRUE(settled());
    EXPECT_EQ(page->logic().domainList(), QStringList{"kept.example"});
    EXPECT_EQ(storeBytes(), before);
    EXPECT_EQ(builds(), 0);
}

TEST_F(DomainListTest, TheForcedProxyListIsSeededOnceAndFeedsTheProxyRules) {
    const QString check = SingboxBuildSettings::connectivityCheckDomain();
    auto *page = open(new ForcedProxyDomainPage);
    // Seeding the default is itself a change and accounts for the first build.
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(SpUtil::getStringList("keyProxyDomainList"), QStringList{check});
    // Already true after the seeding, before the user has changed anything.
    EXPECT_TRUE(SpUtil::getBool("keyIsEditProxyDomainList"));

    add("p.example");
    ASSERT_TRUE(settle(2));
    QJsonObject built = config();
    // Compared whole and in order, newest first, so these rules carry the user's list and nothing
    // else.
    EXPECT_EQ(textsOf(ruleWith(built, "route", "outbound", "proxy").value("domain_suffix")), (QStringList{"p.example", check}));
    EXPECT_EQ(textsOf(ruleWith(built, "dns", "server", "google").value("domain_suffix")), (QStringList{"p.example", check}));

    // The default deleted stays deleted on the next opening.
    tapRow(1);
    // Outside batch mode a tap on a row asks to delete that row. The default is at position 1
    // because p.example was added above it.
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(dialogText().contains(S::current().domain_del_dec(1)));
    confirm();
    ASSERT_TRUE(settle(3));
    delete page;
    page = open(new ForcedProxyDomainPage);
    ASSERT_TRUE(settled());
    EXPECT_EQ(page->logic().domainList(), QStringList{"p.example"});
    // One build each for the seeding, the addition and the deletion; opening the page again adds
    // none.
    EXPECT_EQ(builds(), 3);
    EXPECT_FALSE(textsOf(ruleWith(config(), "route", "outbound", "proxy").value("domain_suffix")).contains(check));
}

TEST_F(DomainListTest, CancellingADeletionChangesNothing) {
    QCoro::waitFor(SpUtil::putStringList("keyDomainList", {"a.example", "b.example"}));
    auto *page = open(new AddDomainNamePage);
    const QByteArray before = storeBytes();
    tapRow(0);
    ASSERT_NE(dialog(), nullptr);
    cancel();
    ASSERT_TRUE(settled());
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(page->logic().domainList(), (QStringList{"a.example", "b.example"}));
    EXPECT_EQ(storeBytes(), before);
    EXPECT_EQ(builds(), 0);
}

TEST_F(DomainListTest, BatchModeTicksByPositionAndDeletesWhateverIsTicked) {
    QCoro::waitFor(SpUtil::putStringList("keyDomainList", {"a.example", "b.example", "c.example"}));
    auto *page = open(new AddDomainNamePage);
    DomainListLogic &logic = page->logic();
    auto *action = find<FlatTextButton>("ruleBatchAction");
    ASSERT_TRUE(action->isVisible());
    EXPECT_EQ(action->text(), S::current().domain_batch());
    EXPECT_FALSE(find<QWidget>("ruleBatchBar")->isVisible());
    tap(action);
    EXPECT_TRUE(logic.isBatch());
    EXPECT_EQ(find<FlatTextButton>("ruleBatchAction")->text(), S::current().exit_mg());
    EXPECT_TRUE(find<QWidget>("ruleBatchBar")->isVisible());

    tapRow(2);
    tapRow(0);
    // Ticks are kept in the order they were tapped, not sorted, so the deletion has to cope with
    // positions in any order.
    EXPECT_EQ(logic.selIndexes(), (QList<int>{2, 0}));
    EXPECT_EQ(find<QAbstractButton>("ruleBatchDelete")->text(), S::current().domain_del(2));
    // Ticks are positions: after an add at the top they tick the rows now there.
    add("new.example");
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(logic.selIndexes(), (QList<int>{2, 0}));
    EXPECT_TRUE(box()->model()->index(0, 0).data(RuleListModel::TickedRole).toBool());
    EXPECT_TRUE(box()->model()->index(2, 0).data(RuleListModel::TickedRole).toBool());

    tap(find<QWidget>("ruleBatchDelete"));
    EXPECT_TRUE(dialogText().contains(S::current().domain_del_dec(2)));
    confirm();
    ASSERT_TRUE(settle(2));
    // After the addition the rows were new, a, b, c. Positions 2 and 0 therefore removed b.example
    // and new.example, not the c and a that were ticked at first.
    EXPECT_EQ(SpUtil::getStringList("keyDomainList"), (QStringList{"a.example", "c.example"}));
    EXPECT_FALSE(logic.isBatch());
    EXPECT_TRUE(logic.selIndexes().isEmpty());

    // Zero ticks still confirm with 0, store, leave batch mode and rebuild.
    tap(find<QWidget>("ruleBatchAction"));
    tap(find<QWidget>("ruleBatchDelete"));
    EXPECT_TRUE(dialogText().contains(S::current().domain_del_dec(0)));
    confirm();
    // The total rises although nothing was removed.
    ASSERT_TRUE(settle(3));
    EXPECT_EQ(SpUtil::getStringList("keyDomainList"), (QStringList{"a.example", "c.example"}));
    EXPECT_FALSE(logic.isBatch());
}

TEST_F(DomainListTest, SelectAllOutlivesADeletionAndTurnsOffOnTheNextTap) {
    QCoro::waitFor(SpUtil::putStringList("keyDomainList", {"a.example", "b.example", "c.example", "d.example"}));
    auto *page = open(new AddDomainNamePage);
    DomainListLogic &logic = page->logic();
    tap(find<QWidget>("ruleBatchAction"));
    tap(find<QWidget>("ruleSelectAll"));
    EXPECT_EQ(logic.selIndexes(), (QList<int>{0, 1, 2, 3}));
    // Leaving batch mode keeps the ticks for the next time.
    tap(find<QWidget>("ruleBatchAction"));
    tap(find<QWidget>("ruleBatchAction"));
    EXPECT_EQ(logic.selIndexes(), (QList<int>{0, 1, 2, 3}));
    // Unticks b.example, so positions 0, 2 and 3 are deleted and only that entry remains.
    tapRow(1);
    tap(find<QWidget>("ruleBatchDelete"));
    confirm();
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(SpUtil::getStringList("keyDomainList"), QStringList{"b.example"});
    // Select-all is a state of its own: neither unticking a row nor the deletion resets it.
    EXPECT_TRUE(logic.isSelAll());

    QCoro::waitFor(SpUtil::putStringList("keyDomainList", {"x.example", "y.example"}));
    delete page;
    page = open(new AddDomainNamePage);
    tap(find<QWidget>("ruleBatchAction"));
    tap(find<QWidget>("ruleSelectAll"));
    // The state ends with the page. Had it carried over, this first tap would have cleared the
    // ticks instead of setting them.
    EXPECT_EQ(page->logic().selIndexes(), (QList<int>{0, 1}));
    tap(find<QWidget>("ruleSelectAll"));
    EXPECT_TRUE(page->logic().selIndexes().isEmpty());
}

TEST_F(DomainListTest, TheBoxGrowsWithItsRowsUpToTheWindowLess291Or371InBatchMode) {
    // A row takes 58, so five need 290. Six would need 348 and are cut to 600 - 291 = 309, or to
    // 600 - 371 = 229 in batch mode.
    EXPECT_EQ(RuleListView::boxHeight(1, 600, false), 58);
    EXPECT_EQ(RuleListView::boxHeight(5, 600, false), 290);
    EXPECT_EQ(RuleListView::boxHeight(6, 600, false), 309);
    EXPECT_EQ(RuleListView::boxHeight(6, 600, true), 229);

    QStringList many;
    for (int i = 0; i < 40; ++i) many << QString("d%1.example").arg(i);
    QCoro::waitFor(SpUtil::putStringList("keyDomainList", many));
    open(new AddDomainNamePage);
    EXPECT_EQ(box()->height(), 309);
    tap(find<QWidget>("ruleBatchAction"));
    EXPECT_EQ(box()->height(), 229);
    // Everything fits: the batch bar ends at the window's bottom edge.
    QWidget *bar = find<QWidget>("ruleBatchBar");
    EXPECT_EQ(bar->mapTo(root, QPoint(0, bar->height())).y(), 600);
    // Both edges are mapped to the root widget, as positions inside different parents cannot be
    // compared. Touching is allowed, overlapping is not.
    EXPECT_LE(box()->mapTo(root, QPoint(0, box()->height())).y(), bar->mapTo(root, QPoint(0, 0)).y());
}

TEST_F(DomainListTest, APageClosedWhileItsChangeIsStoredStillGetsItIntoTheBuild) {
    auto *page = open(new AddDomainNamePage);
    add("late.example");
    // The event loop has not run since the addition, so storing and building must finish without
    // the page.
    delete page;
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(SpUtil::getStringList("keyDomainList"), QStringList{"late.example"});
    EXPECT_TRUE(textsOf(ruleWith(config(), "route", "outbound", "direct").value("domain_suffix")).contains("late.example"));
    // The build succeeded although the controller is gone, so that work cannot rely on it either.
    EXPECT_EQ(ControllerRegistry::shared().find<AddDomainNameLogic>(), nullptr);
}

}  // namespace
