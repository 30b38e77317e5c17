// The My Device page: rows, count, removal and the note, against the stand-in.
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>

#include "orvane/pages/device_manage/device_manage_page.h"
#include "orvane/pages/device_manage/device_manage_page_logic.h"
#include "orvane/pages/device_manage/online_device_count.h"
#include "orvane/pages/home/home_page_logic.h"
#include "orvane/widgets/asset_image.h"
#include "orvane/widgets/common_alert_widget.h"
#include "orvane/widgets/elided_label.h"
#include "tests/account_pages/account_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

UserDeviceDetailList device(std::optional<QString> id, QString model = "m", QString type = "2") {
    UserDeviceDetailList d;
    d.deviceId = std::move(id);
    d.deviceInfo = model;
    d.deviceType = type;
    return d;
}

QStringList models(const QList<UserDeviceDetailList> &rows) {
    QStringList out;
    // A record without a model becomes "?", so it still takes its place in the compared list
    // instead of vanishing from it.
    for (const auto &row : rows) out << row.deviceInfo.value_or("?");
    return out;
}

TEST(DeviceRows, ThisDeviceFirstEachIdOnceAndDevicesWithoutIdKept) {
    OVUserInfo info;
    // This device stands second and is listed twice. It moves to the front, and the first of its
    // two records wins: "me" stays and "me again" is dropped.
    info.userDeviceDetailList = QList<UserDeviceDetailList>{device("other", "other"), device("me", "me"), device("me", "me again")};
    EXPECT_EQ(models(DeviceManagePageLogic::rows(info, {}, "me")), (QStringList{"me", "other"}));

    // Connected and not listed yet: this device's record joins, first.
    const UserDeviceDetailList local = device("me", "local");
    // Two devices without an id are not duplicates of each other, so both stay. With the local
    // record in front, three listed devices become four rows.
    info.userDeviceDetailList = QList<UserDeviceDetailList>{device("a", "a"), device(std::nullopt, "tv"), device(std::nullopt, "tv2")};
    EXPECT_EQ(models(DeviceManagePageLogic::rows(info, local, "me")), (QStringList{"local", "a", "tv", "tv2"}));
    EXPECT_EQ(OnlineDeviceCount::of(info, local), 4);
    // An empty local record adds nothing, so the three listed entries stand. Without an account
    // record the count starts at 0, and a connected device alone makes it 1.
    EXPECT_EQ(OnlineDeviceCount::of(info, {}), 3);
    EXPECT_EQ(OnlineDeviceCount::of(std::nullopt, {}), 0);
    EXPECT_EQ(OnlineDeviceCount::of(std::nullopt, local), 1);
    EXPECT_EQ(models(DeviceManagePageLogic::rows(std::nullopt, local, "me")), QStringList{"local"});
    info.userDeviceDetailList = QList<UserDeviceDetailList>{device("me", "listed")};
    EXPECT_EQ(OnlineDeviceCount::of(info, local), 1) << "a listed local device counts once";
}

TEST(DeviceRows, TypeTable) {
    // Several types share a name or a picture: "2" and "12" are both macOS, and "4" and "8" are
    // both Android with different pictures. The last two rows are types the page does not know.
    const struct {
        QString type;
        QString image;
        QString os;
    } cases[] = {
        {"1", "apple.svg", "iOS"},          {"4", "android.svg", "Android"}, {"2", "desktop.svg", "macOS"},
        {"3", "desktop.svg", "Windows"},    {"7", "appletv.svg", "tvOS"},    {"8", "androidtv.svg", "Android"},
        {"10", "chrome.svg", "Chrome"},     {"11", "desktop.svg", "Linux"},  {"12", "desktop.svg", "macOS"},
        {"13", "desktop.svg", "Windows"},   {"5", "", ""},                   {"", "", ""},
    };
    for (const auto &c : cases) {
        const QMap<QString, QString> map = DeviceManagePage::getDeviceTypeImageName(device("x", "x", c.type));
        EXPECT_EQ(map.value("imageName"), c.image.isEmpty() ? QString() : "assets/svg/device_manage/" + c.image) << c.type.toStdString();
        EXPECT_EQ(map.value("osName"), c.os);
        // value() returns an empty string for a missing key too, so contains() is needed to show
        // that an unknown type has no "osName" entry at all rather than an empty one.
        EXPECT_EQ(map.contains("osName"), !c.os.isEmpty());
    }
}

// Shows the page directly, without the Mine tab or a route, and adds the two ways in which this
// device can reach the list: as the home controller's local record, or as entries in the account.
class DevicePageTest : public AccountFixture {
protected:
    void TearDown() override {
        // The registry outlives the test; a home controller left in it would add its device to the
        // rows and the count of the next one.
        ControllerRegistry::shared().remove<HomePageLogic>();
        AccountFixture::TearDown();
    }

    // This device as the home controller records it while connected.
    void connectLocally(const QString &model = "ThinkPad X1") {
        HomePageLogic *home = ControllerRegistry::shared().put(std::make_unique<HomePageLogic>(HomeServices{}));
        // A reference, so that the assignment changes the controller's own state. Type "11" and
        // version "12.0.0" together become the line "Linux 12.0.0".
        UserDeviceDetailList &local = home->state().localDevice;
        local = device(deviceId, model, "11");
        local.spare2 = "12.0.0";
    }

    void listThisDeviceTwice(const QString &user) {
        QJsonObject account = accountOf(user);
        QJsonArray devices = account.value("userDeviceDetailList").toArray();
        const QJsonObject me{{"deviceInfo", "This PC"}, {"deviceId", deviceId}, {"deviceType", "12"},
                             {"online", "1"}, {"spare2", "14.1.0"}, {"deviceDiyName", ""}};
        // The same object goes in twice, which gives one id on two entries. Call this before
        // signInAs, so that the record fetched for the user already has both.
        devices.append(me);
        devices.append(me);
        account.insert("userDeviceDetailList", devices);
        service->updateAccount(account);
    }

    DeviceManagePage *openPage() {
        auto *page = show(new DeviceManagePage);
        // Which row is this device depends on the current id, which is not there as soon as the
        // page is shown. Rows read before it arrives could be in another order or carry a delete
        // icon too many.
        EXPECT_TRUE(waitUntil([page] { return !page->logic().state().currentDeviceId.isEmpty(); }));
        EXPECT_TRUE(waitSettled());
        return page;
    }

    QWidget *row(int i) const { return find<QWidget>(QString("deviceRow_%1").arg(i)); }
    QString text(QWidget *w, const char *name) const {
        auto *label = w ? w->findChild<ElidedLabel *>(name) : nullptr;
        return label ? label->text() : QString("<none>");
    }
    QString header() const { return find<QLabel>("deviceHeader")->text(); }
};

TEST_F(DevicePageTest, ThisDeviceListedTwiceShowsOnceFirstWithoutDeleteIcon) {
    listThisDeviceTwice("80000001");
    signInAs("80000001");
    openPage();
    EXPECT_EQ(text(row(0), "deviceModel"), "This PC");
    EXPECT_EQ(text(row(0), "deviceSystem"), "macOS 14.1.0") << "type 12 is a Mac";
    EXPECT_EQ(row(0)->findChild<AssetImage *>("deviceTypePicture")->assetPath(), "assets/svg/device_manage/desktop.svg");
    EXPECT_EQ(row(0)->findChild<QWidget *>("deviceDelete"), nullptr);
    EXPECT_EQ(text(row(0), "deviceNoteText"), "Add Note");
    EXPECT_EQ(text(row(1), "deviceModel"), "MacBookPro18,3");
    EXPECT_EQ(text(row(1), "deviceSystem"), "") << "no version: an empty line";
    EXPECT_EQ(text(row(1), "deviceNoteText"), "Office laptop");
    EXPECT_NE(row(1)->findChild<QWidget *>("deviceDelete"), nullptr);
    EXPECT_EQ(text(row(2), "deviceModel"), "iPhone15,2");
    EXPECT_EQ(row(2)->findChild<QWidget *>("deviceNoteChip"), nullptr) << "another device without a note";
    EXPECT_EQ(row(3), nullptr);
    // Two devices of the account plus this one listed twice make 4 entries, while the page shows
    // three rows.
    EXPECT_TRUE(header().contains(">4<")) << "the header counts the record's entries: " << header().toStdString();
}

TEST_F(DevicePageTest, AConnectedDeviceMissingFromTheRecordJoinsFirstAndADeviceWithoutIdCannotBeRemoved) {
    signInAs("80000003");
    connectLocally();
    openPage();
    EXPECT_EQ(text(row(0), "deviceModel"), "ThinkPad X1");
    EXPECT_EQ(text(row(0), "deviceSystem"), "Linux 12.0.0");
    EXPECT_EQ(text(row(1), "deviceModel"), "Pixel 8");
    EXPECT_EQ(text(row(2), "deviceModel"), "Living room TV");
    EXPECT_EQ(text(row(2), "deviceSystem"), "Android 12");
    EXPECT_EQ(row(2)->findChild<AssetImage *>("deviceTypePicture")->assetPath(), "assets/svg/device_manage/androidtv.svg");
    EXPECT_EQ(row(2)->findChild<QWidget *>("deviceDelete"), nullptr) << "nothing to name it by";
    EXPECT_NE(row(1)->findChild<QWidget *>("deviceDelete"), nullptr);
    EXPECT_EQ(row(3), nullptr);
    // Three rows under a count of 4: the record's entries and the connected device all count,
    // while the rows keep each id once.
    EXPECT_TRUE(header().contains(">4<")) << header().toStdString();
}

TEST_F(DevicePageTest, RemovingADeviceEndsWithAFreshRecordAndHeader) {
    signInAs("80000001");
    openPage();
    ASSERT_TRUE(header().contains(">2<"));
    tap(row(1)->findChild<QWidget *>("deviceDelete"));
    ASSERT_TRUE(waitUntil([this] { return find<QWidget>("alertRight") != nullptr; }));
    EXPECT_TRUE(texts(find<QWidget>("commonAlert")).contains("Remove this device?"));
    tap(find<QWidget>("alertRight"));
    // The header going from 2 to 1 is the signal that the refreshed record has arrived, so the
    // service's list and the rows are compared after it.
    ASSERT_TRUE(waitUntil([this] { return header().contains(">1<"); }));
    EXPECT_EQ(accountOf("80000001").value("userDeviceDetailList").toArray().size(), 1);
    EXPECT_EQ(text(row(0), "deviceModel"), "MacBookPro18,3");
    EXPECT_EQ(row(1), nullptr);
    EXPECT_EQ(host->loading(), nullptr);

    // A refused removal keeps the list.
    service->setRule(DeviceManagePageLogic::kRemovePath, {standins::ServiceReply::failure(1301, "No such device"), 0, false, false, 1});
    tap(row(0)->findChild<QWidget *>("deviceDelete"));
    ASSERT_TRUE(waitUntil([this] { return find<QWidget>("alertRight") != nullptr; }));
    tap(find<QWidget>("alertRight"));
    ASSERT_TRUE(waitUntil([this] { return toasts->toasts.contains("No such device"); })) << "the request layer's toast";
    EXPECT_EQ(host->loading(), nullptr);
    EXPECT_EQ(text(row(0), "deviceModel"), "MacBookPro18,3");
}

TEST_F(DevicePageTest, TheNoteGoesToThisDeviceAndAnEmptyNoteIsRefused) {
    listThisDeviceTwice("80000001");
    signInAs("80000001");
    openPage();
    tap(row(0)->findChild<QWidget *>("deviceNoteChip"));
    ASSERT_TRUE(waitUntil([this] { return find<QWidget>("deviceNoteInput") != nullptr; }));
    // The named widget is a container, so the actual input is looked up inside it.
    auto *field = find<QWidget>("deviceNoteInput")->findChild<QLineEdit *>();
    EXPECT_EQ(field->maxLength(), 30);
    tap(find<QWidget>("alertRight"));
    ASSERT_TRUE(waitUntil([this] { return shownToasts.take("Please enter a note"); }));
    EXPECT_NE(find<QWidget>("commonAlert"), nullptr) << "the dialog stays";
    // The empty note is stopped in the dialog: it stays open for another try and nothing reaches
    // the service.
    EXPECT_EQ(service->requestCount(DeviceManagePageLogic::kNotePath), 0);

    field->setFocus();
    QTest::keyClicks(field, "Desk");
    tap(find<QWidget>("alertRight"));
    ASSERT_TRUE(waitUntil([this] { return text(row(0), "deviceNoteText") == "Desk"; }));
    ASSERT_TRUE(waitUntil([this] { return find<QWidget>("commonAlert") == nullptr; }));
    const QJsonArray devices = accountOf("80000001").value("userDeviceDetailList").toArray();
    // This device is on the list twice, so one or both entries may take the note. What matters is
    // that at least one did and that no entry with another id has it.
    int noted = 0;
    for (const QJsonValue &d : devices) {
        if (d.toObject().value("deviceDiyName").toString() == "Desk") {
            EXPECT_EQ(d.toObject().value("deviceId").toString(), deviceId);
            ++noted;
        }
    }
    EXPECT_GE(noted, 1);
    EXPECT_EQ(text(row(1), "deviceNoteText"), "Office laptop") << "the other device keeps its note";
}

TEST_F(DevicePageTest, WithoutARecordTheHeaderReadsZeroAndTheEmptyViewShows) {
    // Nobody is signed in and no home controller is registered, so there is neither a record nor a
    // local device, and both the count and the allowance read 0.
    openPage();
    EXPECT_NE(find<QWidget>("emptyView"), nullptr);
    EXPECT_TRUE(header().contains("(<span") && header().contains(">0<")) << header().toStdString();
    EXPECT_TRUE(header().startsWith("Current account supports 0"));
}

}  // namespace
