// The installed-package list and its search page on one controller, with a fake device list.
#include <QJsonDocument>
#include <QLabel>
#include <QThreadPool>

#include "orvane/generated/s.h"
#include "orvane/pages/account_setting/subpage/android_installed_package/android_installed_package_logic.h"
#include "orvane/pages/account_setting/subpage/android_installed_package/android_installed_package_pages.h"
#include "orvane/pages/account_setting/subpage/android_installed_package/installed_package_source.h"
#include "orvane/pages/account_setting/subpage/rule_list/tick_mark.h"
#include "orvane/route/overlay_host.h"
#include "orvane/route/page_registry.h"
#include "orvane/route/routes.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/preference_store.h"
#include "tests/rule_lists/rule_lists_fixture.h"
#include "tests/support/held_workers.h"

using namespace ov;
using namespace ov::test;

namespace {

// The device's list, as a test sets it.
struct FakePackages : InstalledPackageSource {
    // Copied at each request, so a test can change what the device reports between two openings.
    QList<InstalledAppRecord> records;
    // Counts the requests. Tests use it to tell that an opening got past the cache, or that it
    // never did.
    int asked = 0;
    QCoro::Task<QList<InstalledAppRecord>> getInstalledApps() override {
        ++asked;
        // A copy: QCoro moves from an lvalue given to co_return.
        co_return QList<InstalledAppRecord>(records);
    }
};

// The version fields and the timestamp differ from the defaults used when reading (1.0.0, 1 and
// 0), so a field lost on the way shows up as a difference. Without an icon argument the record has
// none, which is not the same as an empty one.
InstalledAppRecord record(const QString &name, const QString &id, std::optional<QByteArray> icon = std::nullopt) {
    InstalledAppRecord r;
    r.name = name;
    r.packageName = id;
    r.icon = std::move(icon);
    r.versionName = "2.1";
    r.versionCode = 21;
    r.installedTimestamp = 1700000000000;
    r.isLaunchableApp = true;
    return r;
}

// Swaps the shared package source for the fake during each test. An opening reads the cached list,
// then asks the device, lists its packages and stores them as the new cache. Ticks are kept apart
// from that cache, under their own key, and a changed tick leads to a build just as a changed
// domain does.
class InstalledPackageTest : public RuleListsFixture {
protected:
    void SetUp() override {
        RuleListsFixture::SetUp();
        auto owned = std::make_unique<FakePackages>();
        // Taken before ownership moves to the shared source. The pointer is good only until
        // TearDown puts the previous source back.
        device = owned.get();
        previous = InstalledPackageSource::replaceShared(std::move(owned));
    }
    void TearDown() override {
        // Pages go first, while the fake is still installed and the base fixture still stands. A
        // page the test has already closed is found as null, and deleting null does nothing.
        delete find<QWidget>("androidInstalledPackagePageSearch");
        delete find<QWidget>("androidInstalledPackagePage");
        InstalledPackageSource::replaceShared(std::move(previous));
        RuleListsFixture::TearDown();
    }

    AndroidInstalledPackagePage *openList() {
        auto *page = open(new AndroidInstalledPackagePage);
        // Both conditions are needed: before the opening has started there is no loading box
        // either, so its absence alone would end the wait too early. EXPECT is used because ASSERT
        // cannot return from a function that has a result.
        EXPECT_TRUE(waitUntil([this] { return device->asked > 0 && host->loading() == nullptr; }));
        EXPECT_TRUE(settled());
        return page;
    }
    // False means either an unticked row or no such row. A test that must tell them apart has to
    // look for the row itself.
    bool tickOf(const QString &row) const {
        auto *widget = find<QWidget>(row);
        return widget && widget->findChild<TickMark *>("packageTick")->isTicked();
    }

    FakePackages *device = nullptr;
    std::unique_ptr<InstalledPackageSource> previous;
};

TEST(InstalledAppRecordJson, RecordsKeepTheirKeyOrderAndReadStrictly) {
    InstalledAppRecord r = record("Maps", "com.example.maps", QByteArray("\x89PNG", 4));
    // Compared as text because key order matters here. The object parsed below sorts its keys, so
    // the round trip could not notice a changed order. The four icon bytes 89 50 4E 47 become
    // iVBORw== in Base64.
    EXPECT_EQ(r.toJson().toJson(),
              R"({"name":"Maps","icon":"iVBORw==","package_name":"com.example.maps","version_name":"2.1","version_code":21,)"
              R"("installed_timestamp":1700000000000,"isLaunchableApp":true,"isSystemApp":false,"platform_type":"linux"})");
    const QJsonObject json = QJsonDocument::fromJson(r.toJson().toJson()).object();
    EXPECT_EQ(InstalledAppRecord::fromJson(json), r);

    // Absent or null optional fields take their defaults.
    const auto minimal = InstalledAppRecord::fromJson(QJsonObject{
        {"name", "A"}, {"package_name", "a"}, {"icon", QJsonValue()}, {"version_code", QJsonValue()},
        {"isLaunchableApp", true}, {"isSystemApp", false}});
    ASSERT_TRUE(minimal);
    EXPECT_EQ(minimal->versionName, "1.0.0");
    EXPECT_EQ(minimal->versionCode, 1);
    EXPECT_EQ(minimal->installedTimestamp, 0);
    EXPECT_FALSE(minimal->icon);

    // In turn: no name, a string for a flag, a missing flag, a number for the package name and a
    // string for the version code. An optional field may be absent or null, but a value of the
    // wrong type still refuses the whole record.
    for (const char *broken : {R"({"package_name":"a","isLaunchableApp":true,"isSystemApp":false})",
                               R"({"name":"A","package_name":"a","isLaunchableApp":"yes","isSystemApp":false})",
                               R"({"name":"A","package_name":"a","isLaunchableApp":true})",
                               R"({"name":"A","package_name":7,"isLaunchableApp":true,"isSystemApp":false})",
                               R"({"name":"A","package_name":"a","version_code":"1","isLaunchableApp":true,"isSystemApp":false})"})
        EXPECT_FALSE(InstalledAppRecord::fromJson(QJsonDocument::fromJson(broken).object())) << broken;
}

TEST_F(InstalledPackageTest, BothPagesOpenThroughTheirRoutesOnOneController) {
    std::unique_ptr<QWidget> list(PageRegistry::shared().build(Routes::androidInstalledPackage));
    std::unique_ptr<QWidget> search(PageRegistry::shared().build(Routes::androidInstalledPackageSearch));
    auto *listPage = qobject_cast<AndroidInstalledPackagePage *>(list.get());
    auto *searchPage = qobject_cast<AndroidInstalledPackagePageSearch *>(search.get());
    ASSERT_NE(listPage, nullptr);
    ASSERT_NE(searchPage, nullptr);
    // Opening the search page must join the controller already there; a second one would split the
    // ticks and the list between the pages.
    EXPECT_EQ(listPage->logic(), searchPage->logic());
    EXPECT_EQ(ControllerRegistry::shared().find<AndroidInstalledPackageLogic>(), listPage->logic());
    ASSERT_TRUE(settled());
    list.reset();
    // The search page is still alive here. The controller's life follows the list page, so the
    // search page must also close properly once the controller is gone.
    EXPECT_EQ(ControllerRegistry::shared().find<AndroidInstalledPackageLogic>(), nullptr);
}

TEST_F(InstalledPackageTest, TheFirstOpeningStoresAnEmptyCacheAndTicksBothDefaults) {
    openList();
    // An empty answer from the device is stored too, as an empty array rather than a missing key.
    EXPECT_EQ(SpUtil::getString("app_info_list"), "[]");
    // The default ticks are shown without being stored. The key stays absent until the user
    // changes a tick.
    EXPECT_FALSE(SpUtil::getDynamic("disableAndroidAppKey").isValid());
    EXPECT_TRUE(tickOf("defaultPackageRow_0"));
    EXPECT_TRUE(tickOf("defaultPackageRow_1"));
    EXPECT_EQ(find<QWidget>("installedPackageRow_0"), nullptr);
    EXPECT_EQ(find<QLabel>("packageBanner")->text(),
              S::current().per_app_proxy_tips() + "," + S::current().mine_vpn_setting_system_extension_help());
    const QList<InstalledAppRecord> &defaults = AndroidInstalledPackageLogic::defaultApps();
    ASSERT_EQ(defaults.size(), 2);
    EXPECT_EQ(defaults[0].name, QString("微信"));
    EXPECT_EQ(defaults[1].packageName, "com.eg.android.AlipayGphone");
    for (const InstalledAppRecord &app : defaults) {
        ASSERT_TRUE(app.icon);
        EXPECT_EQ(QImage::fromData(*app.icon, "PNG").size(), QSize(198, 198));
    }
}

TEST_F(InstalledPackageTest, ReportedPackagesAreCachedInKeyOrderAndTicksAreStoredWithoutRepeats) {
    // The second package is also one of the defaults, so it appears in both sections.
    device->records = {record("Maps", "com.example.maps", QByteArray(30 * 1024, 'x')), record("微信", "com.tencent.mm")};
    auto *page = openList();
    AndroidInstalledPackageLogic &logic = *page->logic();
    const QString cache = SpUtil::getString("app_info_list");
    // The cache must match the encoder's text exactly, which fixes the order of the packages as
    // well as that of the keys.
    EXPECT_EQ(cache.toUtf8(), InstalledAppRecord::toJsonList(device->records).toJson());
    EXPECT_TRUE(cache.startsWith(R"([{"name":"Maps","icon":")"));
    EXPECT_EQ(QCoro::waitFor(AndroidInstalledPackageLogic::getAppInfoList()), device->records);
    // Listed in both sections, both rows with the same tick.
    EXPECT_TRUE(tickOf("installedPackageRow_1"));
    EXPECT_FALSE(tickOf("installedPackageRow_0"));

    tap(find<QWidget>("defaultPackageRow_1"));  // untick the second default
    ASSERT_TRUE(settle(1));
    // The stored list names the packages that are ticked, whatever its key suggests: unticking one
    // default leaves the other.
    EXPECT_EQ(SpUtil::getStringList("disableAndroidAppKey"), QStringList{"com.tencent.mm"});
    tap(find<QWidget>("installedPackageRow_0"));
    ASSERT_TRUE(settle(2));
    // Called directly because a tap would flip the tick. Setting a tick that is already set adds
    // no second entry, and a change without a value leaves the list as it was.
    QCoro::waitFor(logic.onChanged("com.example.maps", true));
    QCoro::waitFor(logic.onChanged("com.example.maps", std::nullopt));
    EXPECT_EQ(SpUtil::getStringList("disableAndroidAppKey"), (QStringList{"com.tencent.mm", "com.example.maps"}));
    EXPECT_TRUE(tickOf("installedPackageRow_0"));

    // The stored list is used from now on; the defaults are not ticked again.
    delete page;
    device->records = {};
    openList();
    EXPECT_FALSE(tickOf("defaultPackageRow_1"));
    EXPECT_TRUE(tickOf("defaultPackageRow_0"));
    // The device now reports nothing, and that replaces the earlier cache instead of being merged
    // into it.
    EXPECT_EQ(SpUtil::getString("app_info_list"), "[]");
}

TEST_F(InstalledPackageTest, AnUnreadableCacheListsAndTicksNothingAndClosesTheLoadingBox) {
    // In turn: an object instead of an array, an element that is no object, a record lacking
    // required fields, text that is not JSON, and a number for a flag. One bad record makes the
    // whole cache unreadable.
    for (const QString &cache : {QString("{}"), QString("[1]"), QString(R"([{"name":"A"}])"), QString("not json"),
                                 QString(R"([{"name":"A","package_name":"a","isLaunchableApp":1,"isSystemApp":false}])")}) {
        QCoro::waitFor(SpUtil::putString("app_info_list", cache));
        device->records = {record("Maps", "com.example.maps")};
        // The count runs on through the loop, so each round compares with its own starting value.
        const int asked = device->asked;
        auto *page = open(new AndroidInstalledPackagePage);
        ASSERT_TRUE(waitUntil([this] { return host->loading() == nullptr; })) << cache.toStdString();
        ASSERT_TRUE(settled());
        EXPECT_EQ(device->asked, asked) << "loading ended at the cache";
        EXPECT_EQ(find<QWidget>("installedPackageRow_0"), nullptr);
        // No ticks are stored, yet the defaults stay unticked: the opening ends at the cache,
        // before they would be applied.
        EXPECT_FALSE(tickOf("defaultPackageRow_0"));
        // The unreadable text is left in place, not replaced by an empty list.
        EXPECT_EQ(SpUtil::getString("app_info_list"), cache);
        delete page;
    }
}

TEST_F(InstalledPackageTest, SearchIgnoresCaseSkipsTheDefaultsAndSharesTheTicks) {
    device->records = {record("Maps", "com.example.maps"), record("Notes", "org.sample.notes"),
                       record("微信", "com.tencent.mm")};
    // The list page stays open below the search page, so its rows can be checked after a tap in
    // the search.
    openList();
    auto *search = open(new AndroidInstalledPackagePageSearch);
    AndroidInstalledPackageLogic &logic = *search->logic();
    EXPECT_EQ(find<QLineEdit>("packageSearchField")->placeholderText(), QString("应用程序名称"));
    EXPECT_FALSE(find<QWidget>("packageSearchClear")->isVisible());
    EXPECT_EQ(find<QWidget>("searchPackageRow_0"), nullptr) << "an empty query lists nothing";

    // Matches the package name com.example.maps, as the title Maps does not contain the query.
    // org.sample.notes is a near miss that must stay out.
    QTest::keyClicks(find<QLineEdit>("packageSearchField"), "EXAMPLE");
    ASSERT_TRUE(settled());
    EXPECT_EQ(logic.searchQuery(), "EXAMPLE");
    ASSERT_NE(find<QWidget>("searchPackageRow_0"), nullptr);
    EXPECT_EQ(find<QWidget>("searchPackageRow_0")->findChild<QLabel *>("packageName")->text(), "Maps");
    EXPECT_EQ(find<QWidget>("searchPackageRow_1"), nullptr);

    find<QLineEdit>("packageSearchField")->clear();
    QTest::keyClicks(find<QLineEdit>("packageSearchField"), "com.tencent");
    ASSERT_TRUE(settled());
    EXPECT_EQ(logic.filteredApps().size(), 1) << "the installed copy only, never the default";
    // Ticked although nothing was stored, because it is the same package as the first default.
    EXPECT_TRUE(tickOf("searchPackageRow_0"));
    tap(find<QWidget>("searchPackageRow_0"));
    ASSERT_TRUE(settle(1));
    EXPECT_FALSE(tickOf("searchPackageRow_0"));
    EXPECT_FALSE(tickOf("defaultPackageRow_0")) << "the list page shares the tick";

    // The button has to reset the controller's query along with the field, or the old results
    // would stay listed.
    tap(find<QWidget>("packageSearchClear"));
    EXPECT_EQ(find<QLineEdit>("packageSearchField")->text(), "");
    EXPECT_TRUE(logic.searchQuery().isEmpty());
    EXPECT_EQ(find<QWidget>("searchPackageRow_0"), nullptr);
}

// Two hundred packages with 30 KB icons: long enough to encode that a small list started after
// it is encoded first.
QList<InstalledAppRecord> manyPackages() {
    QList<InstalledAppRecord> records;
    // About 6 MB of icon bytes, and 8 MB once in Base64. Names and icons vary with the index, so a
    // list in the wrong order does not compare equal.
    for (int i = 0; i < 200; ++i)
        records << record(QString("App %1").arg(i), QString("com.example.app%1").arg(i), QByteArray(30 * 1024, char('a' + i % 26)));
    return records;
}

TEST_F(InstalledPackageTest, AnEarlierStoreFinishingLateNeverReplacesALaterOne) {
    const QList<InstalledAppRecord> later{record("Maps", "com.example.maps", QByteArray("\x89PNG", 4))};
    // A QCoro task starts running when it is called, so the order of these two calls decides which
    // store is the later one, not the order of the waits below.
    auto earlier = AndroidInstalledPackageLogic::saveAppInfoList(manyPackages());
    auto latest = AndroidInstalledPackageLogic::saveAppInfoList(later);
    QCoro::waitFor(std::move(latest));
    QCoro::waitFor(std::move(earlier));
    ASSERT_TRUE(settled());
    // Whichever encoding ends last, the list handed over last must be the one that remains.
    EXPECT_EQ(SpUtil::getString("app_info_list").toUtf8(), InstalledAppRecord::toJsonList(later).toJson());
    EXPECT_EQ(QCoro::waitFor(AndroidInstalledPackageLogic::getAppInfoList()), later);
}

TEST_F(InstalledPackageTest, ClosingThePageWhileTheCacheIsStoredStillStoresTheDevicesList) {
    device->records = manyPackages();
    auto *page = open(new AndroidInstalledPackagePage);
    // Once the device has been asked, the cache read is over and the large list is on its way to
    // the store.
    ASSERT_TRUE(waitUntil([this] { return device->asked > 0; }));
    delete page;  // the controller goes with it, mid-store
    const QByteArray expected = InstalledAppRecord::toJsonList(device->records).toJson();
    // The whole text is compared, so a partly stored list would not pass. The large list gets a
    // longer limit than the default wait.
    EXPECT_TRUE(waitUntil([&] { return SpUtil::getString("app_info_list").toUtf8() == expected; }, 20000));
    // The loading box must close even though the controller that opened it no longer exists.
    EXPECT_EQ(host->loading(), nullptr);
    EXPECT_EQ(ControllerRegistry::shared().find<AndroidInstalledPackageLogic>(), nullptr);
}

// Every list the controller shows, in order.
struct ShownLists {
    // The callback keeps references to this object and to the controller, so both must outlive any
    // update. Tests declare the controller first, which destroys it last.
    explicit ShownLists(AndroidInstalledPackageLogic &logic) {
        // Stores a copy at each update, so lists shown only briefly can still be checked
        // afterwards.
        logic.listen(&context, AndroidInstalledPackageLogic::kListUpdate, [this, &logic] { lists << logic.installedApps(); });
    }
    QObject context;
    QList<QList<InstalledAppRecord>> lists;
};

// The decoding of a large cache is handed to a worker, whose result only the event loop brings
// back: until then the opening waits, and whatever the UI thread does meanwhile comes first.
TEST_F(InstalledPackageTest, ALargeCacheIsDecodedOffTheUiThreadAndListedWholeAndInOrder) {
    const QList<InstalledAppRecord> cached = manyPackages();
    QCoro::waitFor(AndroidInstalledPackageLogic::saveAppInfoList(cached));
    device->records = {record("Maps", "com.example.maps")};
    // Used without a page, so the test makes the start-up calls itself and can look at the state
    // between them.
    AndroidInstalledPackageLogic logic;
    logic.onInit();
    ShownLists shown(logic);
    // Runs up to its first wait and then returns. The event loop has not turned yet, so a list
    // seen now could only have been decoded on this thread.
    auto ready = logic.onReady();
    EXPECT_TRUE(shown.lists.isEmpty()) << "decoded on the UI thread";
    EXPECT_NE(host->loading(), nullptr);
    QCoro::waitFor(std::move(ready));
    // First the 200 cached packages, then the single one from the device. The different sizes make
    // it plain which list came from where.
    ASSERT_EQ(shown.lists.size(), 2);
    EXPECT_EQ(shown.lists[0], cached);
    EXPECT_EQ(shown.lists[1], device->records);
    EXPECT_EQ(host->loading(), nullptr);
}

TEST_F(InstalledPackageTest, ClosingThePageWhileTheCacheIsReadAppliesNothing) {
    QCoro::waitFor(AndroidInstalledPackageLogic::saveAppInfoList(manyPackages()));
    const QString cache = SpUtil::getString("app_info_list");
    device->records = {record("Maps", "com.example.maps")};
    auto *page = new AndroidInstalledPackagePage;
    // Only the page's own start: the opening begins and hands the cache to a worker.
    QCoreApplication::sendPostedEvents(page->logic(), QEvent::MetaCall);
    ASSERT_NE(host->loading(), nullptr);
    delete page;  // the controller goes with it, mid-decode
    // Lets the decoding finish after the controller is gone; the settling that follows then
    // delivers its result, which must find nothing to act on.
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_TRUE(settled());
    // The opening stopped at the cache and never went on to the device, so the stored list below
    // is unchanged too.
    EXPECT_EQ(device->asked, 0);
    EXPECT_EQ(host->loading(), nullptr);
    EXPECT_EQ(SpUtil::getString("app_info_list"), cache);
    EXPECT_EQ(ControllerRegistry::shared().find<AndroidInstalledPackageLogic>(), nullptr);
}

TEST_F(InstalledPackageTest, ACacheReadEndingAfterALaterOpeningListedItsPackagesIsDropped) {
    QCoro::waitFor(AndroidInstalledPackageLogic::saveAppInfoList(manyPackages()));
    device->records = {record("Maps", "com.example.maps")};
    AndroidInstalledPackageLogic logic;
    logic.onInit();
    ShownLists shown(logic);
    // The workers are held until the later opening has listed: the earlier one's decode of the
    // large cache cannot end before it, however fast or loaded the machine.
    HeldWorkers held;
    auto earlier = logic.onReady();  // waits for a worker to decode the large cache
    // Removed after the first opening has taken the cached text, so only the second one finds
    // nothing there.
    ASSERT_TRUE(PreferenceStore::shared().file().remove(QStringLiteral("app_info_list")));
    auto later = logic.onReady();  // nothing cached: lists the device's packages at once
    // True before any wait: with no cache to decode, the second opening needs no worker to list
    // its packages.
    EXPECT_EQ(logic.installedApps(), device->records);
    // Must come before the waits below, since the first opening cannot end while the workers are
    // held.
    held.letGo();
    QCoro::waitFor(std::move(earlier));
    QCoro::waitFor(std::move(later));
    ASSERT_TRUE(settled());
    EXPECT_EQ(logic.installedApps(), device->records);
    // Checks every list shown, not just the last: the 200 cached packages must not appear even for
    // a moment. An empty list is allowed.
    for (const QList<InstalledAppRecord> &list : shown.lists) EXPECT_LE(list.size(), 1) << "the late cache was listed";
    // Dropping the late read must not disturb the cache either, which now holds the device's
    // package.
    EXPECT_EQ(QCoro::waitFor(AndroidInstalledPackageLogic::getAppInfoList()), device->records);
    EXPECT_EQ(host->loading(), nullptr);
}

}  // namespace
