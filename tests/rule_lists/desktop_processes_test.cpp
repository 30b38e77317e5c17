// The application pages driven by their widgets: the host's list, ticks, the Add dialog and the
// process rules of the real configuration build.
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLabel>

#include "orvane/generated/s.h"
#include "orvane/ovsingbox/ov_sing_box.h"
#include "orvane/pages/account_setting/subpage/desktop_processes/desktop_processes_logic.h"
#include "orvane/pages/account_setting/subpage/desktop_processes/desktop_processes_page.h"
#include "orvane/route/page_registry.h"
#include "orvane/widgets/common_alert_widget.h"
#include "orvane/route/routes.h"
#include "tests/rule_lists/rule_lists_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

// Adds helpers for the process pages to RuleListsFixture. The engine's two process lists are
// shared between tests, so each test starts by emptying both.
class DesktopProcessesTest : public RuleListsFixture {
protected:
    void SetUp() override {
        RuleListsFixture::SetUp();
        OVSingBox::shared().setDisallowedDesktopProcesses({});
        OVSingBox::shared().setForcedProxyDesktopProcesses({});
    }
    void TearDown() override {
        // The alert goes first, while the base fixture's widgets still exist.
        CommonAlertWidget::dissmiss();
        RuleListsFixture::TearDown();
    }

    // The host lists `names`.
    void hostLists(const QStringList &names) {
        // The names are captured by value because the host is asked later, when a page starts and
        // this call has long returned.
        useRecordingHost([names](const engine::MethodResult &result) {
            result.success(QVariantMap{{"appList", QVariant(names)}});
        });
    }

    // Looked up anew on each call, since tests delete one page and open another. It may be null
    // while a page is being built, hence the `list() &&` in the waits.
    ProcessListBox *list() const { return find<ProcessListBox>("processList"); }
    QStringList rows() const {
        QStringList names;
        for (int i = 0; i < list()->model()->rowCount(); ++i) names << list()->model()->index(i, 0).data().toString();
        return names;
    }
    bool ticked(int row) const { return list()->model()->index(row, 0).data(ProcessListModel::TickedRole).toBool(); }
    void tapName(int row) {
        const QRect rect = list()->visualRect(list()->model()->index(row, 0));
        // visualRect is relative to the viewport, so the centre of the row is mapped to `root`
        // before the click.
        clickAt(list()->viewport()->mapTo(root, rect.center()));
        ASSERT_TRUE(settled());
    }

    QWidget *addDialog() const { return find<QWidget>("commonAlert"); }
    // Opens the Add dialog, types `text` and confirms.
    void addByHand(const QString &text) {
        // A dialog left open by a refused name is used again instead of tapping Add a second time.
        if (!addDialog()) tap(find<QWidget>("processAddAction"));
        ASSERT_TRUE(waitUntil([this] { return addDialog() != nullptr; }));
        auto *field = find<QLineEdit>("textEditField");
        ASSERT_NE(field, nullptr);
        // The field comes up with the last text in it, and typing would otherwise add to that.
        field->selectAll();
        field->del();
        if (!text.isEmpty()) QTest::keyClicks(field, text);
        tap(find<QWidget>("alertRight"));
    }
    bool dialogClosed() {
        return waitUntil([this] { return addDialog() == nullptr; }, 3000);
    }

    // The route rules with a process list, in order, as "outbound:names".
    QStringList processRules() const {
        // A rule for curl with the outbound direct reads "direct:curl". The names of the btt rule
        // are cut to "bt", so the tests do not depend on that list.
        QStringList found;
        for (const QJsonValue &rule : rulesOf(config(), "route"))
            if (rule.toObject().contains("process_name"))
                found << rule.toObject().value("outbound").toString() + ":" +
                             (rule.toObject().value("outbound") == "btt" ? QString("bt")
                                                                         : textsOf(rule.toObject().value("process_name")).join(','));
        return found;
    }
};

TEST_F(DesktopProcessesTest, BothPagesOpenThroughTheirRoutes) {
    hostLists({});
    std::unique_ptr<QWidget> direct(PageRegistry::shared().build(Routes::disallowedProcessPage));
    std::unique_ptr<QWidget> proxy(PageRegistry::shared().build(Routes::forcedProxyProcessPage));
    EXPECT_NE(qobject_cast<DesktopDisallowedProcessesPage *>(direct.get()), nullptr);
    EXPECT_NE(qobject_cast<DesktopForcedProxyProcessesPage *>(proxy.get()), nullptr);
    ASSERT_TRUE(settled());  // their start ends while they exist
}

TEST_F(DesktopProcessesTest, InstalledAndAddedNamesAreSortedByCharacterCodes) {
    // Upper case sorts before lower case by character code, so "Zulu" (Z is 90) comes ahead of
    // "alpha" (a is 97).
    hostLists({"zeta", "Alpha", "Zulu", "alpha"});
    QCoro::waitFor(SpUtil::putStringList("addedDesktopProcessesKey", {"beta"}));
    // "gone" is neither reported by the host nor added by hand, so it gets no row: four host names
    // and "beta" make the five awaited below.
    QCoro::waitFor(SpUtil::putStringList("disallowedDesktopProcessesKey", {"beta", "gone"}));
    auto *page = open(new DesktopDisallowedProcessesPage);
    ASSERT_TRUE(waitUntil([this] { return list() && list()->model()->rowCount() == 5; }));
    EXPECT_EQ(rows(), (QStringList{"Alpha", "Zulu", "alpha", "beta", "zeta"}));
    EXPECT_TRUE(ticked(3));
    EXPECT_FALSE(ticked(0));
    EXPECT_EQ(hostCalls, QStringList{"getInstalledApplications"});
    // A ticked name no longer listed stays stored.
    EXPECT_EQ(page->processLogic().tickedProcesses(), (QStringList{"beta", "gone"}));
    EXPECT_EQ(find<QLabel>("processBanner")->text(),
              S::current().per_app_proxy_tips() + "," + S::current().mine_vpn_setting_system_extension_help());
}

TEST_F(DesktopProcessesTest, AFailingHostCallListsOnlyTheNamesAddedByHand) {
    useRecordingHost([](const engine::MethodResult &result) { result.error("failed", "no folder"); });
    QCoro::waitFor(SpUtil::putStringList("addedForcedProxyDesktopProcessesKey", {"zed", "Abc"}));
    open(new DesktopForcedProxyProcessesPage);
    ASSERT_TRUE(waitUntil([this] { return list() && list()->model()->rowCount() == 2; }));
    EXPECT_EQ(rows(), (QStringList{"Abc", "zed"}));
    EXPECT_TRUE(toastText().isEmpty());

    // A reply without a list under "appList" counts the same.
    delete find<QWidget>("desktopForcedProxyProcessesPage");
    useRecordingHost([](const engine::MethodResult &result) { result.success(QVariantMap{{"appList", "x"}}); });
    open(new DesktopForcedProxyProcessesPage);
    ASSERT_TRUE(waitUntil([this] { return list() && list()->model()->rowCount() == 2; }));
}

TEST_F(DesktopProcessesTest, TickingStoresHandsToTheEngineAndBuildsRulesInOrder) {
    // Sorting puts these at curl 0, firefox 1 and telegram 2, which are the row numbers tapped
    // below.
    hostLists({"curl", "telegram", "firefox"});
    auto *direct = open(new DesktopDisallowedProcessesPage);
    ASSERT_TRUE(waitUntil([this] { return list() && list()->model()->rowCount() == 3; }));
    tapName(0);  // curl
    // The number runs on through the whole test: 1 here, 2 after telegram is ticked, and builds()
    // still gives 2 after the refused attempts.
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(SpUtil::getStringList("disallowedDesktopProcessesKey"), QStringList{"curl"});
    EXPECT_EQ(OVSingBox::shared().settings().disallowedProcesses, QStringList{"curl"});
    EXPECT_TRUE(ticked(0));
    // Leaves a single "processList" for list() to find once the twin page is open.
    delete direct;

    open(new DesktopForcedProxyProcessesPage);
    ASSERT_TRUE(waitUntil([this] { return list() && list()->model()->rowCount() == 3; }));
    tapName(2);  // telegram
    ASSERT_TRUE(settle(2));
    EXPECT_EQ(OVSingBox::shared().settings().forcedProxyProcesses, QStringList{"telegram"});
    // Forced names come before direct ones and both before btt, although curl was ticked first.
    EXPECT_EQ(processRules().join(" | ").toStdString(), "proxy:telegram | direct:curl | btt:bt");
    // One after another, behind the private-address anchor.
    const QJsonArray rules = rulesOf(config(), "route");
    int anchor = -1;
    int forced = -1;
    for (int i = 0; i < rules.size(); ++i) {
        if (anchor < 0 && rules.at(i).toObject().value("ip_is_private") == true) anchor = i;
        if (rules.at(i).toObject().value("process_name") == QJsonArray{"telegram"}) forced = i;
    }
    // `forced` stays -1 when no telegram rule exists, which fails here and ends the test before
    // the neighbouring rules are read.
    ASSERT_GT(forced, anchor);
    // The whole object is compared, so the rule may carry nothing besides the names and the
    // outbound.
    EXPECT_EQ(rules.at(forced + 1).toObject(), (QJsonObject{{"process_name", QJsonArray{"curl"}}, {"outbound", "direct"}}));
    EXPECT_EQ(rules.at(forced + 2).toObject().value("outbound"), "btt");

    // A name ticked on the twin page can be neither ticked nor added here.
    const QByteArray before = storeBytes();
    tapName(0);  // curl, ticked on App Forced Direct
    EXPECT_TRUE(waitForToast(S::current().app_already_direct_tip()));
    EXPECT_FALSE(ticked(0));
    addByHand("curl");
    EXPECT_TRUE(waitForToast(S::current().app_already_direct_tip()));
    ASSERT_TRUE(settled());
    EXPECT_NE(addDialog(), nullptr) << "the dialog stays open";
    EXPECT_EQ(storeBytes(), before);
    EXPECT_EQ(builds(), 2);

    // Unticking removes the rule.
    tap(find<QWidget>("alertLeft"));
    // The dialog has to be gone before the row on the page can be tapped.
    ASSERT_TRUE(dialogClosed());
    tapName(2);
    ASSERT_TRUE(settle(3));
    EXPECT_EQ(processRules().join(" | ").toStdString(), "direct:curl | btt:bt");
}

TEST_F(DesktopProcessesTest, NamesAddedByHandAreKeptAsTypedAndEachRecordNeedsItsUntick) {
    hostLists({"dup"});
    auto *page = open(new DesktopDisallowedProcessesPage);
    ASSERT_TRUE(waitUntil([this] { return list() && list()->model()->rowCount() == 1; }));

    // Empty text: the hint as a toast, the dialog open, nothing stored.
    const QByteArray before = storeBytes();
    addByHand("");
    EXPECT_TRUE(waitForToast(S::current().add_app_hint()));
    EXPECT_NE(addDialog(), nullptr);
    EXPECT_EQ(storeBytes(), before);

    // Blanks are not trimmed: three spaces count as a name and are stored as such.
    addByHand("   ");
    ASSERT_TRUE(dialogClosed());
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(SpUtil::getStringList("addedDesktopProcessesKey"), QStringList{"   "});
    EXPECT_EQ(rows(), (QStringList{"dup", "   "})) << "added at the end until the next opening";

    // The field keeps the last text; a name already listed is listed and recorded again.
    tap(find<QWidget>("processAddAction"));
    ASSERT_TRUE(waitUntil([this] { return addDialog() != nullptr; }));
    EXPECT_EQ(find<QLineEdit>("textEditField")->text(), "   ");
    addByHand("dup");
    ASSERT_TRUE(dialogClosed());
    // Each confirmed name closes the dialog, so this call opens it again. With the blanks that
    // makes three stored additions, the 3 awaited below.
    addByHand("dup");
    ASSERT_TRUE(dialogClosed());
    ASSERT_TRUE(settle(3));
    // Adding a name also ticks it, and every addition appends its own record without looking for
    // duplicates.
    EXPECT_EQ(page->processLogic().tickedProcesses(), (QStringList{"   ", "dup", "dup"}));
    EXPECT_EQ(rows(), (QStringList{"dup", "   ", "dup", "dup"}));
    // The tick goes by name, so the host's own "dup" row shows it although only the added ones
    // were confirmed.
    EXPECT_TRUE(ticked(0));

    // One tap takes away one of the two records: after the first "dup" is still ticked, after the
    // second all its rows are clear.
    tapName(0);
    ASSERT_TRUE(settle(4));
    EXPECT_TRUE(ticked(0)) << "one record left";
    tapName(0);
    ASSERT_TRUE(settle(5));
    EXPECT_FALSE(ticked(0));
    EXPECT_FALSE(ticked(2));
    EXPECT_EQ(SpUtil::getStringList("disallowedDesktopProcessesKey"), QStringList{"   "});
    // Unticking leaves the list of added names alone.
    EXPECT_EQ(SpUtil::getStringList("addedDesktopProcessesKey"), (QStringList{"   ", "dup", "dup"}));
}

TEST_F(DesktopProcessesTest, PasteFillsTheFieldFromTheClipboard) {
    hostLists({});
    open(new DesktopDisallowedProcessesPage);
    tap(find<QWidget>("processAddAction"));
    ASSERT_TRUE(waitUntil([this] { return addDialog() != nullptr; }));
    // Set only after the dialog is open, so the text has to be read when Paste is tapped.
    QGuiApplication::clipboard()->setText("from-clipboard");
    tap(find<QWidget>("textEditPaste"));
    EXPECT_EQ(find<QLineEdit>("textEditField")->text(), "from-clipboard");
}

TEST_F(DesktopProcessesTest, TheRealHostListsTheProgramsOfTheDesktopEntries) {
    QTemporaryDir data;
    QDir(data.path()).mkpath("applications");
    auto write = [&](const QString &file, const QString &exec) {
        QFile entry(data.filePath("applications/" + file));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(("[Desktop Entry]\nType=Application\nName=" + file + "\nExec=" + exec + "\n").toUtf8());
    };
    write("zeta.desktop", "zeta %U");
    // The folder and the arguments are dropped from Exec, leaving "Alpha". The entry's Name is
    // "alpha.desktop", so the row shows which of the two was used.
    write("alpha.desktop", "/opt/Alpha/Alpha --flag");
    const QByteArray home = qgetenv("XDG_DATA_HOME");
    const QByteArray dirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    // Points to a folder that does not exist, so that programs installed on the test machine stay
    // out of the list.
    qputenv("XDG_DATA_DIRS", data.filePath("none").toUtf8());
    QCoro::waitFor(SpUtil::putStringList("addedDesktopProcessesKey", {"beta"}));
    open(new DesktopDisallowedProcessesPage);
    // The outcome is only kept here and asserted after both variables are restored; an assertion
    // at this point would return with the changed environment still in place.
    const bool listed = waitUntil([this] { return list() && list()->model()->rowCount() == 3; });
    qputenv("XDG_DATA_HOME", home);
    qputenv("XDG_DATA_DIRS", dirs);
    ASSERT_TRUE(listed);
    EXPECT_EQ(rows(), (QStringList{"Alpha", "beta", "zeta"}));
}

}  // namespace
