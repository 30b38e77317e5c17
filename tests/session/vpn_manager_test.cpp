/*
 * Checks how VPNManager stores the chosen node and connect mode and how it reads them back. The
 * tests write through a manager or straight into SpUtil under the same preference keys, then read
 * through a manager, so the stored preferences are the state that separate manager objects share.
 * A manager writes enciphered text, and text that cannot be read back gives a node without an ip
 * or smart mode. The fixture resets the preferences before a test and waits for pending writes
 * after it; the OutboundDelayItem test needs neither.
 */
#include <QJsonDocument>
#include <QSignalSpy>

#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/preference_store.h"
#include "orvane/utils/prefs.h"
#include "orvane/vpn_serve/outbound_delay_item.h"
#include "orvane/vpn_serve/vpn_manager.h"
#include "session_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

// Gives the fields telling values, so that one lost on the way to storage and back changes the
// JSON the tests compare.
NodeModel tokyoNode() {
    NodeModel node;
    node.area = "Asia";
    node.country = "JP";
    node.fromType = "4";
    node.port = 8443;
    node.city = "Tokyo 2";
    node.ip = "1.2.3.4_anytls_443_hk";
    node.countryName = "Japan";
    node.functionType = "1,2";
    node.streamingNUM = 3;
    node.type = "1";
    node.nodeType = "2";
    node.functionTypeImgs = {"https://web.example/icon/1.png", "https://web.example/icon/2.png"};
    node.countryImg = "assets/country_flag/JP.png";
    node.delayImg = "new_node_list/net_signal_good_dark.svg";
    node.delay = 87;
    return node;
}

class VpnManagerTest : public ::testing::Test {
protected:
    // Stored choices outlive a manager object; without the reset a test would start from the node
    // or mode an earlier one left behind.
    void SetUp() override { resetToDefaults(); }
    // The detached writes end once every change is on disk.
    void TearDown() override { EXPECT_TRUE(QCoro::waitFor(PreferenceStore::shared().file().waitSaved())); }
};

}  // namespace

TEST_F(VpnManagerTest, FreshInstallHasTheSmartNodeAndSmartMode) {
    VPNManager manager;
    const NodeModel node = manager.curNode();
    EXPECT_TRUE(node.country().isEmpty());
    EXPECT_TRUE(node.ip().isEmpty());
    EXPECT_EQ(node.countryName(), "Auto-select Server");
    EXPECT_EQ(manager.curMode(), ConnectMode::smart);
    EXPECT_FALSE(manager.isConnected());
}

TEST_F(VpnManagerTest, NodeRoundTripKeepsEveryStoredFieldAndIsNotPlainJson) {
    VPNManager writer;
    writer.setCurNode(tokyoNode());
    // Reads past the manager to see the stored text itself.
    const QString raw = SpUtil::getString(prefs::currentNode.key());
    EXPECT_FALSE(QJsonDocument::fromJson(raw.toUtf8()).isObject()) << "stored enciphered, not as JSON";
    EXPECT_FALSE(raw.contains("Tokyo"));
    EXPECT_EQ(OVCommonUtils::ovDecryptStr(raw).toUtf8(), tokyoNode().toJson().toJson());

    VPNManager reader;  // another reader sees the stored choice at once
    EXPECT_EQ(reader.curNode().toJson().toJson(), tokyoNode().toJson().toJson());
}

TEST_F(VpnManagerTest, ModeIsStoredEncipheredByMemberName) {
    VPNManager manager;
    manager.setCurMode(ConnectMode::global);
    // Comparing two cipher texts relies on the cipher giving the same result for the same input.
    EXPECT_EQ(SpUtil::getString(prefs::currentMode.key()), OVCommonUtils::oveEncryptStr("global"));
    EXPECT_EQ(VPNManager().curMode(), ConnectMode::global);
    // Changes the mode behind the manager's back. A manager that trusted its own last value would
    // still answer global below.
    QCoro::waitFor(SpUtil::putString(prefs::currentMode.key(), OVCommonUtils::oveEncryptStr("wireguard")));
    EXPECT_EQ(manager.curMode(), ConnectMode::wireguard);
}

TEST_F(VpnManagerTest, StoredValuesThatDoNotReadBackGiveTheDefaults) {
    // Mode names must match exactly: an empty text, a capital letter or a leading space is enough
    // to fall back to smart.
    const QList<QString> modes = {
        OVCommonUtils::oveEncryptStr(""), OVCommonUtils::oveEncryptStr("Global"), OVCommonUtils::oveEncryptStr(" smart"),
        "not-a-cipher-text",
    };
    for (const QString &stored : modes) {
        VPNManager manager;
        // Puts a good value other than the default in place first, so that smart can only come
        // from the bad text written next.
        manager.setCurMode(ConnectMode::global);
        QCoro::waitFor(SpUtil::putString(prefs::currentMode.key(), stored));
        EXPECT_EQ(manager.curMode(), ConnectMode::smart) << stored.toStdString();
    }
    // These fail at different stages: no text, no JSON, an array in place of an object, a number
    // field held as a string, and text that was not enciphered at all.
    const QList<QString> nodes = {
        OVCommonUtils::oveEncryptStr(""), OVCommonUtils::oveEncryptStr("not json"), OVCommonUtils::oveEncryptStr("[]"),
        OVCommonUtils::oveEncryptStr(R"({"port":"443"})"), OVCommonUtils::oveEncryptStr(R"({"port":443,"delay":"fast"})"),
        "garbage",
    };
    for (const QString &stored : nodes) {
        VPNManager manager;
        manager.setCurNode(tokyoNode());
        QCoro::waitFor(SpUtil::putString(prefs::currentNode.key(), stored));
        EXPECT_TRUE(manager.curNode().ip().isEmpty()) << stored.toStdString();
    }
}

// A node stored as bare JSON is accepted as well. The city it lacks reads back as the text "null",
// not as an empty string.
TEST_F(VpnManagerTest, PlainJsonNodePassesThrough) {
    QCoro::waitFor(SpUtil::putString(prefs::currentNode.key(), R"({"port":443,"ip":"9.9.9.9","country":"DE"})"));
    const NodeModel node = VPNManager().curNode();
    EXPECT_EQ(node.ip(), "9.9.9.9");
    EXPECT_EQ(node.city(), "null");
}

TEST_F(VpnManagerTest, ObservableValuesNotifyOnlyOnChange) {
    VPNManager watched;
    QSignalSpy nodeChanged(&watched, &VPNManager::curNodeChanged);
    QSignalSpy modeChanged(&watched, &VPNManager::curModeChanged);
    watched.curNode();
    watched.curMode();
    EXPECT_EQ(nodeChanged.count() + modeChanged.count(), 0);

    // The temporary manager changes just the shared storage. The watched one has signalled once by
    // the time its next read returns, and reading the same node again adds no signal.
    VPNManager(nullptr).setCurNode(tokyoNode());  // another writer
    EXPECT_EQ(watched.curNode().city(), "Tokyo 2");
    EXPECT_EQ(nodeChanged.count(), 1);
    watched.curNode();
    EXPECT_EQ(nodeChanged.count(), 1);

    watched.setCurMode(ConnectMode::global);
    watched.setCurMode(ConnectMode::global);
    EXPECT_EQ(modeChanged.count(), 1);

    QSignalSpy connected(&watched, &VPNManager::isConnectedChanged);
    watched.setIsConnected(true);
    watched.setIsConnected(true);
    EXPECT_EQ(connected.count(), 1);
}

TEST(OutboundDelayItem, TextForm) {
    // The extra parentheses keep the macro from taking the comma inside the braces as an argument
    // separator.
    EXPECT_EQ((OutboundDelayItem{"[jp] 1.2.3.4:443", 87}).toString(), "OutboundDelayItem(name: [jp] 1.2.3.4:443, delay: 87)");
}
