/*
 * Runs the user record through its life: restore at start-up, refresh from the service, password
 * check, save, sign-in and sign-out, with fakes for the service, the tunnel and the configuration
 * generator. A restore signs the user in from the stored text, announces it and then starts a
 * refresh, whose reply updates the record, announces it again and saves it on a worker. Much of
 * this work is detached, so tests call settle() before they check that something did not happen.
 * The preference store and the event bus are shared by the process, and resetToDefaults() gives
 * each test a known start.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>

#include "orvane/pages/passport/ov_user.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/event_keys.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/preference_store.h"
#include "orvane/utils/prefs.h"
#include "session_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

// With no devices the userDeviceDetailList key is left out entirely rather than sent as an empty
// list. The device name tests depend on this, as a reply without the key must leave the stored
// names alone.
QVariantMap accountData(const QString &userName, const QVariantList &devices = {}) {
    QVariantMap data{{"userName", userName}, {"email", userName + "@example.com"}, {"uid", "42"},
                     {"loginDeviceHave", 1}, {"loginDeviceAllow", 3}};
    if (!devices.isEmpty()) data.insert("userDeviceDetailList", devices);
    return data;
}

// Id and name are QVariant so that a test can pass a null one, as a reply with missing values
// would.
QVariantMap device(const QVariant &id, const QVariant &name) {
    return QVariantMap{{"deviceId", id}, {"deviceDiyName", name}, {"deviceType", "2"}};
}

// Text that is missing or is not a JSON object gives an empty object, whose members read as empty
// strings and false. Polling for a value is therefore fine before the first save.
QJsonObject storedRecord() {
    return QJsonDocument::fromJson(SpUtil::getString(prefs::userRecord.key()).toUtf8()).object();
}

// The three fakes write to one log, so the order of calls across them can be compared. The log is
// declared before the fakes because they keep its address, and the user comes last so that it is
// destroyed first, while its services still exist.
class UserRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetToDefaults();
        user.setUserService(service);
        user.setVpnControl(vpn);
        user.setConfigGenerator(generator);
    }
    // Detached work left running would reach into the next test through the shared store and bus.
    void TearDown() override { settle(); }

    // Runs the event loop until the detached work (refreshes, password checks, saves) has ended:
    // every request answered, every change on disk and every event fired meanwhile delivered.
    void settle() {
        // An answered request may start another, so the passes go on until one adds no requests.
        // Starting from -1 forces a first pass. For example, a pass that begins with 1 request and
        // ends with 2 leaves sent at 1, so a second pass runs and ends with both at 2.
        for (int sent = -1; sent != service->userInfoCalls + service->defaultPwdCalls;) {
            sent = service->userInfoCalls + service->defaultPwdCalls;
            // A failed ASSERT leaves only settle(), not the test that called it. The test goes on,
            // but is marked as failed.
            ASSERT_TRUE(waitUntil([this] { return service->answeredAll(); }));
            QCoro::waitFor(PreferenceStore::shared().file().waitSaved());
            EXPECT_TRUE(waitSettled());
        }
    }

    // Stores a signed-in record the way a previous run would have.
    void storeSignedInRecord(const QString &token = "session-token") {
        // A separate record with no services does the saving, so nothing but the store carries
        // over to the record under test. The save is waited for because this record is destroyed
        // on return.
        OVUser previous;
        previous.setToken(token);
        previous.setIsSetPwd(true);
        previous.setUserId("10001");
        previous.setUserInfo(OVUserInfo::fromJson(QJsonObject::fromVariantMap(accountData("10001"))));
        previous.setSingboxConfigString(QStringLiteral("{\"outbounds\":[]}"));
        QCoro::waitFor(previous.saveUserInfo());
    }

    QStringList log;
    std::shared_ptr<FakeUserService> service = std::make_shared<FakeUserService>(&log);
    std::shared_ptr<FakeVpn> vpn = std::make_shared<FakeVpn>(&log);
    std::shared_ptr<FakeGenerator> generator = std::make_shared<FakeGenerator>(&log);
    OVUser user;
};

}  // namespace

TEST_F(UserRecordTest, NoStoredRecordMeansNoEventAndNoRequest) {
    EventCounter changed(EventKeys::kOVUserInfoChangedNotification);
    QCoro::waitFor(user.loadLocalUserInfo());
    settle();
    EXPECT_FALSE(user.isLoggedIn());
    EXPECT_EQ(changed.count, 0);
    // All the fakes share this log, so an empty one shows that no service, tunnel or generator
    // call was made.
    EXPECT_TRUE(log.isEmpty()) << log.join(',').toStdString();
}

// The record carries the whole configuration, tens of megabytes at tens of thousands of nodes:
// it is read and deciphered on a worker while the UI thread goes on. A record stored meanwhile
// (a sign-in) is newer than the one being read, which is then dropped.
TEST_F(UserRecordTest, TheRecordIsReadOffTheUiThreadAndOneStoredMeanwhileWins) {
    for (const bool storedMeanwhile : {false, true}) {
        SCOPED_TRACE(storedMeanwhile ? "a record stored meanwhile" : "nothing meanwhile");
        resetToDefaults();
        {
            OVUser previous;
            previous.setToken(QStringLiteral("session-token"));
            previous.setUserId(QStringLiteral("10001"));
            previous.setUserInfo(OVUserInfo::fromJson(QJsonObject::fromVariantMap(accountData("10001"))));
            // About two million characters make reading and deciphering last long enough for the
            // event loop to turn at least once meanwhile.
            previous.setSingboxConfigString(QString(2 * 1024 * 1024, QLatin1Char('x')));
            QCoro::waitFor(previous.saveUserInfo());
        }
        OVUser loaded;
        loaded.setUserService(service);
        loaded.setConfigGenerator(generator);
        bool turnedWhileReading = false;
        // A timer with interval 0 fires on every turn of the loop. If it fires while the record is
        // not yet signed in, the UI thread was free during the read; a read that blocked it would
        // leave turnedWhileReading false.
        QTimer tick;
        tick.setInterval(0);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            if (loaded.isLoggedIn() || turnedWhileReading) return;
            // Set before the wait below, which runs the event loop itself and lets the timer fire
            // again. Without this order the handler would store the record over and over.
            turnedWhileReading = true;
            if (storedMeanwhile) QCoro::waitFor(prefs::userRecord.set(QStringLiteral("{}")));
        });
        tick.start();
        QCoro::waitFor(loaded.loadLocalUserInfo());
        const std::optional<QString> config = QCoro::waitFor(loaded.config());
        tick.stop();
        EXPECT_TRUE(turnedWhileReading);
        // In the second pass the store holds "{}" by the time the read ends, so the older text is
        // dropped: no sign-in and a configuration of size 0 instead of 2097152.
        EXPECT_EQ(loaded.isLoggedIn(), !storedMeanwhile);
        EXPECT_EQ(config.value_or(QString()).size(), storedMeanwhile ? 0 : 2 * 1024 * 1024);
        settle();
    }
}

TEST_F(UserRecordTest, StoredRecordIsSignedInBeforeTheRefreshThenAnnouncedTwice) {
    storeSignedInRecord();
    // The delay of 20 keeps the reply away until the checks after the load are done. Those checks
    // therefore see the restored record and not the refreshed one, which userInfoDone being 0
    // confirms.
    service->userInfoAnswers = {withData(accountData("10001"), 20)};
    service->defaultPwdAnswers = {withData(false)};
    EventCounter changed(EventKeys::kOVUserInfoChangedNotification);

    QCoro::waitFor(user.loadLocalUserInfo());
    EXPECT_TRUE(user.isLoggedIn());
    EXPECT_EQ(user.token(), QString("session-token"));
    EXPECT_EQ(user.userId(), QString("10001"));
    EXPECT_EQ(QCoro::waitFor(user.config()), QString("{\"outbounds\":[]}"));
    ASSERT_TRUE(user.userInfo());
    EXPECT_EQ(user.userInfo()->uid, QString("42"));
    EXPECT_EQ(service->userInfoDone, 0);

    // The first event announces the restored record, the second the refreshed one. The count is
    // checked again after settle() to catch a third.
    ASSERT_TRUE(waitUntil([&] { return changed.count == 2; }));
    EXPECT_EQ(service->userInfoCalls, 1);
    EXPECT_EQ(generator->builds, 1) << "the refresh at start-up rebuilds the configuration";
    settle();
    EXPECT_EQ(changed.count, 2);
}

TEST_F(UserRecordTest, StoredRecordKeepsKeyOrderAndEnciphersTokenAndConfiguration) {
    user.setToken("plain-token");
    user.setIsSetPwd(false);
    user.setUserId("10001");
    user.setUserInfo(OVUserInfo::fromJson(QJsonObject::fromVariantMap(accountData("10001"))));
    user.setSingboxConfigString("config-text");
    QCoro::waitFor(user.saveUserInfo());

    const QString text = SpUtil::getString(prefs::userRecord.key());
    EXPECT_TRUE(text.startsWith(R"({"token":")")) << text.toStdString();
    const QJsonObject record = storedRecord();
    // Also guards the order check below: indexOf() gives -1 for a missing key, which could still
    // look sorted at the front.
    EXPECT_EQ(record.keys().size(), 5);
    // The order is taken from the text because QJsonObject sorts its keys and would hide how they
    // were written.
    const qsizetype order[] = {text.indexOf("\"token\""), text.indexOf("\"isSetPwd\""), text.indexOf("\"userId\""),
                               text.indexOf("\"userInfo\""), text.indexOf("\"encryptSingboxConfigString\"")};
    EXPECT_TRUE(std::is_sorted(std::begin(order), std::end(order)));
    EXPECT_NE(record["token"].toString(), "plain-token");
    EXPECT_EQ(OVCommonUtils::ovDecryptStr(record["token"].toString()), "plain-token");
    EXPECT_EQ(OVCommonUtils::ovDecryptStr(record["encryptSingboxConfigString"].toString()), "config-text");
    // The account data carried a uid, but it is not written with the record. It comes back only
    // with a refresh.
    EXPECT_FALSE(record["userInfo"].toObject().contains("uid"));
    EXPECT_FALSE(text.contains("plain-token") || text.contains("config-text"));
    // The writer puts the configuration's cipher text in place itself: the text is toJson()'s,
    // for a large configuration too (kept in a file of its own).
    EXPECT_EQ(text.toUtf8(), user.toJson().toJson());
    // This character takes two bytes in UTF-8, so a length counted in characters would not match
    // one counted in bytes.
    user.setSingboxConfigString(QString(300'000, QChar(0x00e9)));
    QCoro::waitFor(user.saveUserInfo());
    EXPECT_EQ(SpUtil::getString(prefs::userRecord.key()).toUtf8(), user.toJson().toJson());
}

TEST_F(UserRecordTest, SavesWriteOnlyWhatChangedAndCoalesceWhileOneRuns) {
    user.setToken("t");
    user.setUserInfo(OVUserInfo::fromJson(QJsonObject::fromVariantMap(accountData("10001"))));
    user.setSingboxConfigString("config-1");
    QCoro::waitFor(user.saveUserInfo());
    const QString first = SpUtil::getString(prefs::userRecord.key());
    ASSERT_FALSE(first.isEmpty());

    QCoro::waitFor(user.saveUserInfo());
    // Compares the addresses of the buffers, not the texts. QString shares its data, so the same
    // address means the store still holds the very value it had; a rewrite would bring a new
    // buffer even for equal text. Holding first keeps the old buffer alive, so its address cannot
    // be used again.
    EXPECT_EQ(SpUtil::getString(prefs::userRecord.key()).constData(), first.constData()) << "nothing changed: not written again";

    // A new configuration of the same text is still a new configuration.
    user.setSingboxConfigString("config-1");
    QCoro::waitFor(user.saveUserInfo());
    EXPECT_NE(SpUtil::getString(prefs::userRecord.key()).constData(), first.constData());

    // A store changed behind the record's back is written again.
    QCoro::waitFor(SpUtil::putString(prefs::userRecord.key(), "{}"));
    QCoro::waitFor(user.saveUserInfo());
    // The comparison works because enciphering the same text twice gives the same cipher text.
    EXPECT_EQ(storedRecord()["token"].toString(), OVCommonUtils::oveEncryptStr("t"));

    // Saves asked for while one runs are served together, by the newest state.
    QSignalSpy writes(&PreferenceStore::shared().file(), &engine::PreferenceFile::saveFinished);
    user.setIsSetPwd(true);
    startDetached(user.saveUserInfo(), "first save");
    user.setSingboxConfigString("config-2");
    startDetached(user.saveUserInfo(), "second save");
    user.setUserId("10001");
    QCoro::waitFor(user.saveUserInfo());
    const QJsonObject record = storedRecord();
    EXPECT_TRUE(record["isSetPwd"].toBool());
    EXPECT_EQ(record["userId"].toString(), "10001");
    EXPECT_EQ(OVCommonUtils::ovDecryptStr(record["encryptSingboxConfigString"].toString()), "config-2");
    EXPECT_LE(writes.count(), 2);
    // Loads the file afresh, as the store in memory could already hold a value that has not
    // reached the disk.
    const auto onDisk = engine::PreferenceFile::load(PreferenceStore::shared().file().path());
    EXPECT_EQ(onDisk.values.value(prefs::userRecord.key()).toString(), SpUtil::getString(prefs::userRecord.key()))
        << "a finished save is on disk";
}

TEST_F(UserRecordTest, RestoredRecordIsNotRewrittenByARefreshThatChangesNothing) {
    storeSignedInRecord();
    const QString restored = SpUtil::getString(prefs::userRecord.key());
    // The replies repeat what is stored: the same account, and false for the default password,
    // which means isSetPwd stays true. Nothing differs, so the store must keep the same buffer and
    // not just an equal text.
    service->userInfoAnswers = {withData(accountData("10001"))};
    service->defaultPwdAnswers = {withData(false)};
    EventCounter changed(EventKeys::kOVUserInfoChangedNotification);
    QCoro::waitFor(user.loadLocalUserInfo());
    ASSERT_TRUE(waitUntil([&] { return changed.count == 2 && service->defaultPwdCalls == 1; }));
    settle();
    EXPECT_EQ(SpUtil::getString(prefs::userRecord.key()).constData(), restored.constData());
}

TEST_F(UserRecordTest, ALargeRecordIsOnlyOnDiskOnceSavedOrRestoredAndReadsBackTheSame) {
    engine::PreferenceFile &file = PreferenceStore::shared().file();
    const QString folder = QFileInfo(file.path()).absolutePath();
    // At 200,000 characters the record is large enough for the store to keep it in a value file of
    // its own, which the helper below looks for.
    const QString config = QStringLiteral("{\"outbounds\":[\"") + QString(200'000, QLatin1Char('n')) + QStringLiteral("\"]}");
    // Whether the store answers from memory: with the value's file gone, a copy let go of is lost.
    const auto answersFromMemory = [&] {
        const QString saved = SpUtil::getString(prefs::userRecord.key());
        const QStringList files = QDir(folder).entryList({QFileInfo(file.path()).fileName() + ".value-*"}, QDir::Files);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda has to
        // return a bool.
        EXPECT_EQ(files.size(), 1);
        QFile valueFile(folder + "/" + files.value(0));
        EXPECT_TRUE(valueFile.rename(valueFile.fileName() + ".away"));
        const bool fromMemory = SpUtil::getString(prefs::userRecord.key()) == saved;
        EXPECT_TRUE(valueFile.rename(folder + "/" + files.value(0)));
        return fromMemory;
    };
    {
        OVUser previous;
        previous.setToken("session-token");
        previous.setIsSetPwd(true);
        previous.setSingboxConfigString(config);
        QCoro::waitFor(previous.saveUserInfo());
        // Once the save is finished the store no longer holds the text in memory, yet the next
        // line still reads it back whole from its file.
        EXPECT_FALSE(answersFromMemory());
        EXPECT_EQ(OVCommonUtils::ovDecryptStr(storedRecord()["encryptSingboxConfigString"].toString()), config);
    }
    // The next start restores it as saved, then lets go of the store's copy too.
    ASSERT_TRUE(QCoro::waitFor(file.waitSaved()));
    // Loading the file and adopting its values stands for a new start of the program. It puts the
    // text back in memory, which the next line makes sure of; otherwise the later check that the
    // restore lets go of it would prove nothing.
    ASSERT_TRUE(file.adopt(engine::PreferenceFile::load(file.path())));
    ASSERT_TRUE(answersFromMemory());
    // The refresh the restore starts is held until the restore is checked: its save puts the
    // record in memory again until it is written.
    service->userInfoHeld = std::make_shared<WakeSignal>();
    service->userInfoAnswers = {withData(accountData("10001"))};
    service->defaultPwdAnswers = {withData(false)};
    EventCounter changed(EventKeys::kOVUserInfoChangedNotification);
    // The revision moves with each change of the stored record. It is compared at the end to show
    // that the refresh did save, so the test does not pass merely because nothing was ever
    // written.
    const quint64 revision = prefs::userRecord.revision();
    QCoro::waitFor(user.loadLocalUserInfo());
    // Before the configuration is deciphered: the refresh's save waits for it, and would put its
    // own copy in memory until it is written.
    EXPECT_FALSE(answersFromMemory());
    service->userInfoHeld->fire();
    EXPECT_EQ(QCoro::waitFor(user.config()), config);
    EXPECT_EQ(user.token(), "session-token");
    // The refresh saves the user's details; then a save with nothing changed writes nothing, without
    // reading the record back to know.
    ASSERT_TRUE(waitUntil([&] { return changed.count == 2 && service->defaultPwdCalls == 1; }));
    QCoro::waitFor(user.saveUserInfo());  // joins the refresh's saves until they are written
    settle();
    EXPECT_FALSE(answersFromMemory());
    // Created only now so that it counts just the save below and none of the refresh's own.
    QSignalSpy writes(&file, &engine::PreferenceFile::saveFinished);
    const QStringList files = QDir(folder).entryList({QFileInfo(file.path()).fileName() + ".value-*"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    ASSERT_TRUE(QFile::rename(folder + "/" + files[0], folder + "/away"));  // a read would find nothing
    QCoro::waitFor(user.saveUserInfo());
    settle();
    ASSERT_TRUE(QFile::rename(folder + "/away", folder + "/" + files[0]));
    // With its value file moved away the record could not be compared with the stored text. No
    // write therefore means that the record knows by itself that it has not changed.
    EXPECT_EQ(writes.count(), 0);
    EXPECT_NE(prefs::userRecord.revision(), revision) << "the refresh saved the user's details";
    EXPECT_EQ(OVCommonUtils::ovDecryptStr(storedRecord()["encryptSingboxConfigString"].toString()), config);
}

// A value that was never set leaves its key out, while an empty string is a value and keeps it.
// isSetPwd is a plain bool and is written in every case. The expected lists are alphabetical
// because QJsonObject returns its keys sorted.
TEST_F(UserRecordTest, OptionalKeysAreLeftOutAsTheRecordSays) {
    struct Case {
        std::optional<QString> token;
        std::optional<QString> config;
        QStringList keys;
    };
    const QList<Case> cases = {
        {std::nullopt, std::nullopt, {"isSetPwd"}},
        {QString(""), QString(""), {"isSetPwd", "token"}},
        {QString("t"), QString("c"), {"encryptSingboxConfigString", "isSetPwd", "token"}},
    };
    for (const Case &c : cases) {
        OVUser record;
        record.setToken(c.token);
        record.setSingboxConfigString(c.config);
        EXPECT_EQ(record.toJson().toJsonValue().toObject().keys(), c.keys);
    }
}

// One member of the wrong kind rejects the whole record, even when its token is good: a number for
// a string, a string for a number or a bool, an array for an object. Nothing is half restored, and
// the text is left in the store rather than cleared.
TEST_F(UserRecordTest, UnreadableStoredRecordCountsAsNoneAndStaysStored) {
    const QString cipheredConfig = OVCommonUtils::oveEncryptStr("cfg");
    const QStringList records = {
        "not json",
        "[]",
        R"({"isSetPwd":"yes","token":"t"})",
        R"({"isSetPwd":true,"token":5})",
        R"({"isSetPwd":true,"token":"t","userId":7})",
        R"({"isSetPwd":true,"token":"t","userInfo":{"loginDeviceHave":"3"}})",
        R"({"isSetPwd":true,"token":"t","userInfo":[]})",
        R"({"isSetPwd":true,"token":"t","encryptSingboxConfigString":")" + cipheredConfig + R"(","userInfo":{"userDeviceDetailList":[1]}})",
    };
    for (const QString &stored : records) {
        // A new record for each text, so that a value restored from one cannot hide a failure in
        // the next.
        OVUser fresh;
        fresh.setUserService(service);
        QCoro::waitFor(SpUtil::putString(prefs::userRecord.key(), stored));
        EventCounter changed(EventKeys::kOVUserInfoChangedNotification);
        QCoro::waitFor(fresh.loadLocalUserInfo());
        settle();
        EXPECT_FALSE(fresh.isLoggedIn()) << stored.toStdString();
        EXPECT_FALSE(fresh.userInfo().has_value()) << stored.toStdString();
        EXPECT_EQ(changed.count, 0) << stored.toStdString();
        EXPECT_EQ(SpUtil::getString(prefs::userRecord.key()), stored);
    }
    EXPECT_EQ(service->userInfoCalls, 0);
}

// A token that is not cipher text is taken as it stands. Treating it as unreadable would sign the
// user out.
TEST_F(UserRecordTest, PlainTokenOfAnOlderRecordPassesThrough) {
    QCoro::waitFor(SpUtil::putString(prefs::userRecord.key(), R"({"token":"plain","isSetPwd":true})"));
    QCoro::waitFor(user.loadLocalUserInfo());
    EXPECT_EQ(user.token(), QString("plain"));
}

// The service answers whether the default password is still in use, so isSetPwd becomes the
// opposite: true gives false, and the user counts as a guest. A missing reply or missing data
// counts as an own password, data that is not a bool ends as false, and a request that raises
// leaves the earlier value.
TEST_F(UserRecordTest, PasswordCheckDecidesTheGuestState) {
    struct Case {
        const char *name;
        Answer answer;
        bool before;
        bool expected;
    };
    const QList<Case> cases = {
        {"default password still set", withData(true), true, false},
        {"own password", withData(false), false, true},
        {"no reply at all", Answer{}, false, true},
        {"reply without data", Answer{QVariantMap{{"code", "0"}}}, false, true},
        {"data of another kind", withData("yes"), false, false},
        {"request raised", Answer{std::nullopt, 0, true}, true, true},
    };
    for (const Case &c : cases) {
        user.setToken("t");
        user.setIsSetPwd(c.before);
        service->defaultPwdAnswers = {c.answer};
        QCoro::waitFor(user.fetchSetPassword());
        EXPECT_EQ(user.isSetPwd(), c.expected) << c.name;
        EXPECT_EQ(user.isTourists(), !c.expected) << c.name;
    }
    // The save goes on after fetchSetPassword() returns, so the stored value is polled. The line
    // below does the actual check, as the result of this wait is not used.
    waitUntil([&] { return storedRecord()["isSetPwd"].toBool(); });
    EXPECT_TRUE(storedRecord()["isSetPwd"].toBool()) << "the last change was saved";
}

// The reply covers each merge rule. dev1 comes twice and the later name wins, dev2 has an empty
// name and keeps "Before", the entry without an id and dev3 without a name are skipped, and
// old-mac stays although the reply does not list it.
TEST_F(UserRecordTest, DeviceNamesMergeKeepOldEntriesAndSkipEmptyNames) {
    QCoro::waitFor(SpUtil::putString(prefs::deviceNames.key(), R"({"old-mac":"Old Mac","dev2":"Before"})"));
    user.setToken("t");
    service->userInfoAnswers = {withData(accountData("10001", {device("dev1", "Desk"), device("dev2", ""),
                                                               device(QVariant(), "No id"), device("dev3", QVariant()),
                                                               device("dev1", "Desk 2")}))};
    QCoro::waitFor(user.fetchUserInfo());
    settle();
    const QJsonObject names = QJsonDocument::fromJson(SpUtil::getString(prefs::deviceNames.key()).toUtf8()).object();
    EXPECT_EQ(names, (QJsonObject{{"old-mac", "Old Mac"}, {"dev2", "Before"}, {"dev1", "Desk 2"}}));
    EXPECT_EQ(user.getLocalDeviceDiyName("dev1"), QString("Desk 2"));
    EXPECT_EQ(user.getLocalDeviceDiyName("dev2"), QString("Before"));
    EXPECT_FALSE(user.getLocalDeviceDiyName("dev3").has_value());
}

TEST_F(UserRecordTest, DeviceNameMapWithoutDeviceListOrUnreadableStoredMap) {
    user.setToken("t");
    QCoro::waitFor(SpUtil::putString(prefs::deviceNames.key(), R"({"a":"A"})"));
    service->userInfoAnswers = {withData(accountData("10001"))};
    QCoro::waitFor(user.fetchUserInfo());
    settle();
    EXPECT_EQ(SpUtil::getString(prefs::deviceNames.key()), R"({"a":"A"})") << "no device list: untouched";

    // Text that is not JSON, a map holding a number and an array are all treated as no names at
    // all. The next device list then replaces the text, so the result holds only b and nothing of
    // a.
    for (const char *stored : {"not json", R"({"a":1})", "[\"a\"]"}) {
        QCoro::waitFor(SpUtil::putString(prefs::deviceNames.key(), stored));
        EXPECT_FALSE(user.getLocalDeviceDiyName("a").has_value()) << stored;
        service->userInfoAnswers = {withData(accountData("10001", {device("b", "B")}))};
        QCoro::waitFor(user.fetchUserInfo());
        settle();
        EXPECT_EQ(SpUtil::getString(prefs::deviceNames.key()), R"({"b":"B"})") << stored;
    }
}

TEST_F(UserRecordTest, SignInWhileConnectedClosesTheTunnelAfterTheNewRecord) {
    QCoro::waitFor(prefs::connected.set(true));
    QString storedTokenAtRequest;
    // Runs at the moment the account is requested, so it catches what the store holds then.
    // Reading the token after loginSuccess() could not show whether it was stored before or after
    // the request.
    service->onUserInfoRequest = [&] {
        storedTokenAtRequest = OVCommonUtils::ovSafeDecode(storedRecord()["token"].toString());
    };
    service->userInfoAnswers = {withData(accountData("20002"), 5)};
    service->defaultPwdAnswers = {withData(false, 50)};
    QCoro::waitFor(user.loginSuccess("new-token"));

    EXPECT_EQ(storedTokenAtRequest, "new-token") << "the token is stored before the account is fetched";
    EXPECT_EQ(user.userId(), QString("20002"));
    // Checked without settle(): the tunnel is closed by the time loginSuccess() ends.
    EXPECT_EQ(vpn->closes, 1);
    const QStringList order = log.filter(QRegularExpression("getUserInfo|generate|closeVPN"));
    // The configuration for the new account is built before the tunnel closes, so a later connect
    // does not start from the previous account's configuration.
    EXPECT_EQ(order, (QStringList{"getUserInfo", "generate", "closeVPN"}));
}

TEST_F(UserRecordTest, SignInWhileDisconnectedKeepsTheTunnelAlone) {
    service->userInfoAnswers = {withData(accountData("20002"))};
    // The connected preference is not set here, so there is no tunnel to close, but the
    // configuration is still built for the new account.
    QCoro::waitFor(user.loginSuccess("new-token"));
    EXPECT_EQ(vpn->closes, 0);
    EXPECT_EQ(generator->builds, 1);
}

TEST_F(UserRecordTest, FailedRefreshKeepsThePreviousRecordAndFiresNothing) {
    user.setToken("t");
    user.setUserId("keep");
    user.setUserInfo(OVUserInfo::fromJson(QJsonObject::fromVariantMap(accountData("keep"))));
    // The cases go from no reply at all to a reply whose account data is a map with a number as
    // userName. In the last one too the data is refused as a whole, and the previous account
    // stays.
    const struct {
        const char *name;
        Answer answer;
    } cases[] = {
        {"request raised", Answer{std::nullopt, 0, true}},
        {"no reply", Answer{}},
        {"no data", Answer{QVariantMap{{"code", 200}}}},
        {"data not a map", withData("text")},
        {"record of wrong kinds", withData(QVariantMap{{"userName", 5}})},
    };
    for (const auto &c : cases) {
        EventCounter changed(EventKeys::kOVUserInfoChangedNotification);
        service->userInfoAnswers = {c.answer};
        QCoro::waitFor(user.fetchUserInfo(true));
        settle();
        EXPECT_EQ(user.userId(), QString("keep")) << c.name;
        EXPECT_EQ(user.userInfo()->userName, QString("keep")) << c.name;
        EXPECT_EQ(changed.count, 0) << c.name;
    }
    // No build was asked for in any of the cases: a failed refresh stops before it reaches the
    // generator.
    EXPECT_EQ(generator->builds, 0);
}

TEST_F(UserRecordTest, OverlappingRefreshesTheLaterReplyWins) {
    user.setToken("t");
    // Answers are handed out in the order of the calls, so the first request gets the slow one.
    // The reply after 5 is applied first and the one after 40 overwrites it: what counts is when a
    // reply arrives, not when its request was sent.
    service->userInfoAnswers = {withData(accountData("slow"), 40), withData(accountData("fast"), 5)};
    EventCounter changed(EventKeys::kOVUserInfoChangedNotification);
    auto first = user.fetchUserInfo();
    auto second = user.fetchUserInfo();
    QCoro::waitFor(std::move(second));
    EXPECT_EQ(user.userId(), QString("fast"));
    QCoro::waitFor(std::move(first));
    EXPECT_EQ(user.userId(), QString("slow"));
    EXPECT_EQ(user.userInfo()->userName, QString("slow"));
    // The record is enciphered and saved on a worker.
    waitUntil([&] { return storedRecord()["userId"].toString() == "slow"; });
    // The bus delivers on the next turn of the loop.
    waitUntil([&] { return changed.count >= 2; });
    EXPECT_EQ(changed.count, 2);
    EXPECT_EQ(storedRecord()["userId"].toString(), "slow");
}

TEST_F(UserRecordTest, ReplyArrivingAfterSignOutIsDropped) {
    user.setToken("t");
    service->userInfoAnswers = {withData(accountData("late"), 20)};
    EventCounter changed(EventKeys::kOVUserInfoChangedNotification);
    auto refresh = user.fetchUserInfo();
    // The request is already under way when the token goes. The refresh has to look at the token
    // again after its reply, or it would give a signed-out user an account and announce it.
    user.setToken(std::nullopt);
    QCoro::waitFor(std::move(refresh));
    settle();
    EXPECT_FALSE(user.userInfo().has_value());
    EXPECT_EQ(changed.count, 0);
}

// Without a token neither the account request nor the password check goes out, even when the
// refresh is asked for with true.
TEST_F(UserRecordTest, SignedOutRefreshSendsNothing) {
    QCoro::waitFor(user.fetchUserInfo(true));
    EXPECT_EQ(service->userInfoCalls + service->defaultPwdCalls, 0);
}

TEST_F(UserRecordTest, ARecordDestroyedWhileItsRequestsWaitIsLeftAlone) {
    // The stored token differs from the "t" of the record that goes away, so any save made by that
    // record would show as a changed text.
    storeSignedInRecord("kept-token");
    const QString stored = SpUtil::getString(prefs::userRecord.key());
    service->userInfoAnswers = {withData(accountData("late"), 30)};
    service->defaultPwdAnswers = {withData(true, 30)};
    EventCounter changed(EventKeys::kOVUserInfoChangedNotification);
    {
        // The record is destroyed at the end of this block while its detached refresh still waits
        // for replies. When they come, the refresh must notice that the record is gone before it
        // touches any member. The service lives on because the fixture owns it too.
        auto gone = std::make_unique<OVUser>();
        gone->setUserService(service);
        gone->setConfigGenerator(generator);
        gone->setToken("t");
        // The refresh also starts the password check; both wait for their replies.
        startDetached(gone->fetchUserInfo(true), "refresh of a record that goes away");
    }
    // Waits until the account reply has really come. Without this the checks below could pass only
    // because nothing had happened yet.
    ASSERT_TRUE(waitUntil([&] { return service->userInfoDone == 1; }, 5000));
    settle();
    // Nothing of the gone record was touched, saved or announced after its replies came.
    EXPECT_EQ(SpUtil::getString(prefs::userRecord.key()), stored);
    EXPECT_EQ(changed.count, 0);
    EXPECT_EQ(generator->builds, 0);
}

// Records are written with the configuration last and read by cutting it off; a record of any
// other shape a JSON writer may give is read whole, to the same result.
TEST_F(UserRecordTest, RecordsOfEveryShapeReadTheSameAndAnUndecipherableConfigurationAsNone) {
    // The text holds a character outside ASCII and is long enough to give a slash in its cipher
    // text. The case with escaped slashes would otherwise be the same as the plain one.
    const QString config = QStringLiteral("{\"outbounds\":[") + QStringLiteral("{\"tag\":\"node-é\"},").repeated(300) +
                           QStringLiteral("{}]}");
    const QString cipher = OVCommonUtils::oveEncryptStr(config);
    ASSERT_TRUE(cipher.contains('/'));  // for the writer that escapes it
    const QString token = OVCommonUtils::oveEncryptStr(QStringLiteral("session-token"));
    QString escaped = cipher;
    escaped.replace(QStringLiteral("/"), QStringLiteral("\\/"));
    // reads says whether the session is restored, configReads whether the configuration can also
    // be deciphered. They are apart because a bad configuration must not cost the user the
    // session.
    struct Case {
        const char *name;
        QString text;
        bool reads;
        bool configReads = true;
    };
    // What comes before the configuration decides the session: if it is complete the user stays
    // signed in, and if it is broken or cut off, as with "userId":, the record counts as none.
    // When the key appears twice the later value wins. Without its last 4 characters the cipher
    // text no longer deciphers, so the configuration reads as none while the token and the user id
    // remain.
    const std::vector<Case> cases = {
        {"configuration last", QStringLiteral(R"({"token":"%1","isSetPwd":true,"userId":"10001","encryptSingboxConfigString":"%2"})").arg(token, cipher), true},
        {"with white space", QStringLiteral("{\n \"token\" : \"%1\",\n \"userId\": \"10001\",\n \"encryptSingboxConfigString\":\"%2\"\n}\n").arg(token, cipher), true},
        {"white space before the value", QStringLiteral(R"({"token":"%1","userId":"10001","encryptSingboxConfigString": "%2"})").arg(token, cipher), true},
        {"configuration first", QStringLiteral(R"({"encryptSingboxConfigString":"%2","token":"%1","userId":"10001"})").arg(token, cipher), true},
        {"slashes escaped", QStringLiteral(R"({"token":"%1","userId":"10001","encryptSingboxConfigString":"%2"})").arg(token, escaped), true},
        {"the key twice", QStringLiteral(R"({"token":"%1","userId":"10001","encryptSingboxConfigString":"x","encryptSingboxConfigString":"%2"})").arg(token, cipher), true},
        {"not a cipher text", QStringLiteral(R"({"token":"%1","userId":"10001","encryptSingboxConfigString":"%2"})").arg(token, cipher.chopped(4)), true, false},
        {"not base64", QStringLiteral(R"({"token":"%1","userId":"10001","encryptSingboxConfigString":"not-a-cipher-text"})").arg(token), true, false},
        {"a broken rest", QStringLiteral(R"({"token":"%1","userId":,"encryptSingboxConfigString":"%2"})").arg(token, cipher), false},
        // Damaged after the members before the configuration: they keep the session.
        {"cut inside the configuration", QStringLiteral(R"({"token":"%1","userId":"10001","encryptSingboxConfigString":"%2)").arg(token, cipher.chopped(40)), true, false},
        {"cut after the configuration's name", QStringLiteral(R"({"token":"%1","userId":"10001","encryptSingboxConfigString":)").arg(token), true, false},
        {"bytes after it", QStringLiteral(R"({"token":"%1","userId":"10001","encryptSingboxConfigString":"%2"}%3)").arg(token, cipher, QString(3, QChar(0))), true},
        {"an older record's end after it", QStringLiteral(R"({"token":"%1","userId":"10001","encryptSingboxConfigString":"%2"}%3"})").arg(token, cipher, cipher.right(64)), true},
        {"cut before the configuration", QStringLiteral(R"({"token":"%1","userId":"100)").arg(token), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left in the store, so each text is read from the same
        // start.
        resetToDefaults();
        ASSERT_TRUE(QCoro::waitFor(prefs::userRecord.set(c.text)));
        OVUser loaded;
        QCoro::waitFor(loaded.loadLocalUserInfo());
        const std::optional<QString> restored = QCoro::waitFor(loaded.config());
        EXPECT_EQ(loaded.isLoggedIn(), c.reads);
        if (!c.reads) continue;
        EXPECT_EQ(loaded.token(), QStringLiteral("session-token"));
        EXPECT_EQ(loaded.userId(), QStringLiteral("10001"));
        // A configuration that cannot be deciphered has to read as none, not as an empty or
        // partial text that could be taken for a real one.
        EXPECT_EQ(restored, c.configReads ? std::optional<QString>(config) : std::nullopt);
    }
}

// The configuration, tens of megabytes at tens of thousands of nodes, is deciphered after the rest
// of the record is restored: the user is signed in and announced before it is there. What needs
// it waits for it; a configuration set meanwhile is newer; a save meanwhile keeps it.
TEST_F(UserRecordTest, TheConfigurationComesAfterTheRecordAndNeitherABuildNorASaveMeanwhileLosesIt) {
    const QString config = QStringLiteral("{\"outbounds\":[\"") + QString(2 * 1024 * 1024, QLatin1Char('n')) + QStringLiteral("\"]}");
    // What happens between the restore and the first config() call: nothing, a new configuration,
    // a sign-out that clears it, or a save of another member.
    enum class Meanwhile { Nothing, Build, SignOut, Save };
    for (const Meanwhile meanwhile : {Meanwhile::Nothing, Meanwhile::Build, Meanwhile::SignOut, Meanwhile::Save}) {
        SCOPED_TRACE(int(meanwhile));
        resetToDefaults();
        {
            OVUser previous;
            previous.setToken(QStringLiteral("session-token"));
            previous.setUserId(QStringLiteral("10001"));
            previous.setSingboxConfigString(config);
            QCoro::waitFor(previous.saveUserInfo());
        }
        OVUser loaded;
        // The configuration's version when the record is announced: 0 while the stored one is not
        // deciphered (a build or a sign-out meanwhile sets one of its own).
        std::optional<quint64> configAtAnnouncement;
        // Keeps only the version seen at the first announcement, so later events do not overwrite
        // it. The subscription is declared after the record and the variable it uses, so it is
        // destroyed before them.
        const EventSubscription announced = EventBus::shared().listen([&](const QString &event) {
            if (event == EventKeys::kOVUserInfoChangedNotification && !configAtAnnouncement)
                configAtAnnouncement = loaded.configVersion();
        });
        QCoro::waitFor(loaded.loadLocalUserInfo());
        EXPECT_TRUE(loaded.isLoggedIn());
        // Taken after the restore, to show later that a save with nothing changed leaves the
        // stored record alone.
        const quint64 revision = prefs::userRecord.revision();
        switch (meanwhile) {
        case Meanwhile::Nothing:
            // Deciphered when first asked for, not before.
            settle();  // a deciphering started by itself would have ended by now
            EXPECT_EQ(loaded.configVersion(), 0u);
            break;
        case Meanwhile::Build: loaded.setSingboxConfigString(QStringLiteral("{\"built\":true}")); break;
        case Meanwhile::SignOut: loaded.setSingboxConfigString(std::nullopt); break;
        case Meanwhile::Save:
            // The user id changes while the configuration is still enciphered. The save has to
            // write the new id and carry the configuration along, though nobody has asked for it
            // yet.
            loaded.setUserId(QStringLiteral("10002"));
            QCoro::waitFor(loaded.saveUserInfo());
            break;
        }
        const std::optional<QString> restored = QCoro::waitFor(loaded.config());
        ASSERT_TRUE(waitUntil([&] { return configAtAnnouncement.has_value(); }));
        // The other two cases set a configuration right after the load, possibly before the event
        // is delivered, so the version seen then is not fixed.
        if (meanwhile == Meanwhile::Nothing || meanwhile == Meanwhile::Save)
            EXPECT_EQ(*configAtAnnouncement, 0u) << "announced before the configuration is deciphered";
        const std::optional<QString> expected = meanwhile == Meanwhile::Build     ? std::optional<QString>("{\"built\":true}")
                                                : meanwhile == Meanwhile::SignOut ? std::nullopt
                                                                                  : std::optional<QString>(config);
        EXPECT_EQ(restored, expected);
        const QJsonObject stored = storedRecord();
        // Holds in all four cases. Build and SignOut change only the record in memory and save
        // nothing before this point, so the store still has the old configuration.
        EXPECT_EQ(OVCommonUtils::ovDecryptStr(stored["encryptSingboxConfigString"].toString()), config);
        EXPECT_EQ(stored["userId"].toString(), meanwhile == Meanwhile::Save ? "10002" : "10001");
        if (meanwhile == Meanwhile::Nothing) {
            // The store holds what was restored: a save writes nothing.
            QCoro::waitFor(loaded.saveUserInfo());
            EXPECT_EQ(prefs::userRecord.revision(), revision);
        }
        settle();
    }
}

// A record damaged after the members before its configuration keeps the session: the refresh
// builds the configuration again and the record is written whole.
TEST_F(UserRecordTest, ADamagedRecordKeepsTheSessionAndIsWrittenWholeAgain) {
    storeSignedInRecord();
    const QString whole = SpUtil::getString(prefs::userRecord.key());
    const struct {
        const char *name;
        // The configuration is the last member, so cutting 10 characters takes the closing quote
        // and brace and the last 8 characters of the cipher text. In the other case the record is
        // complete and the text after its closing brace is ignored.
        QString text;
        bool configKept;
    } cases[] = {{"cut inside the configuration", whole.chopped(10), false}, {"bytes after it", whole + "}tail", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QCoro::waitFor(prefs::userRecord.set(c.text)));
        OVUser loaded;
        loaded.setUserService(service);
        loaded.setConfigGenerator(generator);
        service->userInfoAnswers = {withData(accountData("10001"))};
        service->defaultPwdAnswers = {withData(false)};
        // The generator is shared by both cases and its count goes on, so each case compares with
        // the count at its own start.
        const int builds = generator->builds;
        EventCounter changed(EventKeys::kOVUserInfoChangedNotification);
        QCoro::waitFor(loaded.loadLocalUserInfo());
        EXPECT_EQ(loaded.token(), QString("session-token"));
        EXPECT_EQ(loaded.userId(), QString("10001"));
        ASSERT_TRUE(loaded.userInfo());
        EXPECT_EQ(QCoro::waitFor(loaded.config()), c.configKept ? std::optional<QString>("{\"outbounds\":[]}") : std::nullopt);
        // The damaged text still leads to both events, so listeners see the same course as with a
        // whole record.
        ASSERT_TRUE(waitUntil([&] { return changed.count == 2; })) << "restored, then refreshed";
        EXPECT_EQ(generator->builds, builds + 1);
        QCoro::waitFor(loaded.saveUserInfo());
        const QJsonObject stored = storedRecord();
        EXPECT_EQ(OVCommonUtils::ovSafeDecode(stored["token"].toString()), "session-token");
        EXPECT_EQ(stored["userId"].toString(), "10001");
        // If the configuration was cut, the record has none and the key is left out of the new
        // text. The rest of the damaged cipher text is not carried over into the store.
        EXPECT_EQ(stored.contains("encryptSingboxConfigString"), c.configKept);
        settle();
    }
}
