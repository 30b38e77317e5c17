/*
 * Drives the DNS pages as a user would, by taps and dialogs, and checks the result in the shown
 * rows, the engine setting, the stored JSON and the count of change events. The validator test
 * stands alone; the others run on a fixture that gives each a fresh engine setting. A test seeds
 * its lists and selections first and opens a route afterwards, since the page reads them when it
 * opens. Pages update from the event loop, so a test that expects new rows awaits an update before
 * it reads them.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

#include "orvane/generated/s.h"
#include "orvane/pages/account_setting/subpage/dns_setting/dns_address_validator.h"
#include "orvane/pages/account_setting/subpage/dns_setting/set_dns_page_logic.h"
#include "orvane/utils/design_units.h"
#include "orvane/utils/event_keys.h"
#include "orvane/utils/ov_language_utils.h"
#include "orvane/widgets/common_alert_widget.h"
#include "tests/settings_pages/settings_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

class DnsPagesTest : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        // Subscribed after the base SetUp, so nothing fired while the fixture resets itself is
        // counted. Each test runs on its own fixture object and so starts from zero events.
        subscription = EventBus::shared().listen([this](const QString &event) {
            if (event == EventKeys::selectdnschanged) ++dnsEvents;
        });
    }
    // A reference into the shared engine setting: a write here is what the pages read. The base
    // TearDown puts the saved setting back.
    DNSSettingModel &model() { return OVSingBox::shared().settings().dnsSetting; }
    // The addresses as the rows show them, in order, and the checked one.
    QStringList rows() const {
        // Rows are numbered from 0 without gaps, so the first missing number ends the list. With
        // dnsRow_0 to dnsRow_2 present, the look-up of dnsRow_3 returns null and three addresses
        // come back.
        QStringList shown;
        for (int i = 0;; ++i) {
            QWidget *row = find(QStringLiteral("dnsRow_%1").arg(i));
            if (!row) return shown;
            shown << row->findChild<MaxLinesLabel *>("settingTitle")->text();
        }
    }
    // The mark counts by being there at all, not by being visible. The first marked row wins, and
    // no marked row gives an empty string.
    QString checked() const {
        for (int i = 0;; ++i) {
            QWidget *row = find(QStringLiteral("dnsRow_%1").arg(i));
            if (!row) return {};
            if (row->findChild<QWidget *>("settingCheck")) return row->findChild<MaxLinesLabel *>("settingTitle")->text();
        }
    }
    // open() waits only until the page is visible; the rows are read after the controller's first
    // report, hence the second wait.
    void openChooser(const QString &route) {
        open(route);
        ASSERT_TRUE(waitForPageUpdates());
    }
    // The add dialog's field, once the dialog is up.
    QLineEdit *dialogField() {
        // The predicate looks the field up anew on each poll and leaves it here. A timeout can
        // leave null, which the callers assert against before they use the field.
        QLineEdit *field = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (field = find<QLineEdit>("textEditField")) && field->isVisible(); }));
        return field;
    }
    // Returns right after the click on the confirming button. Whether the address was taken or
    // refused comes later and is the caller's to await.
    void addThroughDialog(const QString &text) {
        tapNamed("addDnsButton");
        QLineEdit *field = dialogField();
        ASSERT_NE(field, nullptr);
        field->setText(text);
        tapAlert("alertRight");
    }
    // Reads the saved JSON rather than model(), so a match shows that the selection was really
    // stored. A missing key or unreadable JSON gives an empty string.
    QString storedSelection(const char *key) const {
        const QJsonObject stored = QJsonDocument::fromJson(SpUtil::getString("dnsSettingStoreKey4.2.8").toUtf8()).object();
        return stored.value(QLatin1String(key)).toString();
    }

    int dnsEvents = 0;
    EventSubscription subscription;
};

}  // namespace

// Addresses are checked as addresses, schemes against those the core knows.
TEST(DnsAddressValidator, AcceptsTheThreeFormsAndLocalExactlyAsTyped) {
    struct Row {
        const char *text;
        bool valid;
    };
    // A DNS label holds at most 63 characters, so 63 pass and 64 fail.
    EXPECT_TRUE(DnsAddressValidator::isValidIpAddress("tls://" + QString(63, 'a') + ".example"));
    EXPECT_FALSE(DnsAddressValidator::isValidIpAddress("tls://" + QString(64, 'a') + ".example"));
    const QList<Row> rows{
        {"999.1.1.1", false},         {"256.1.1.1", false},
        {"01.1.1.1", false},          {"https://999.1.1.1/dns-query", false},
        {"foo://1.2.3.4", false},     {"local://1.2.3.4", false},
        {"tcp://8.8.8.8:0", false},   {"tcp://8.8.8.8:70000", false},
        {"dhcp://auto:53", false},    {"https://a b/dns-query", false},
        {"dhcp://eth0", true},        {"udp://1.1.1.1", true},
        {"h3://dns.example/dns-query", true}, {"quic://dns.example:853", true},
        {"HTTPS://dns.example", true}, {"https://[2606:4700::1111]/dns-query", true},
        {"255.255.255.255", true},    {"::1", true},
        {"tcp://8.8.8.8:53", true},   {"https://1.2.3.4/dns-query", true},
        {"tls://dns.google", true},   {"local", true},
        {"dhcp://auto", true},        {"2001:db8::1", true},
        {"1.1.1.1:53", false},        {"", false},
        {" 1.1.1.1", false},          {"1.1.1.1 ", false},
        {"1.1.1.1\n", false},         {"Local", false},
        {"١.١.١.١", false},           {"8.8.8", false},
        {"://1.1.1.1", false},        {"tls://", false},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(DnsAddressValidator::isValidIpAddress(QString::fromUtf8(row.text)), row.valid) << row.text;
    }
}

TEST_F(DnsPagesTest, FirstOpeningsWriteTheBuiltInListsAndCheckTheDefaults) {
    openChooser(Routes::localdnssetting);
    EXPECT_EQ(rows(), (QStringList{"223.5.5.5", "tls://223.5.5.5", "1.1.1.1"}));
    EXPECT_EQ(checked(), "223.5.5.5");
    EXPECT_EQ(find("dnsEditAction"), nullptr);
    ASSERT_TRUE(model().localDns);
    EXPECT_EQ(model().localDns->size(), 4);  // "local" is kept, only not shown

    // A new navigator deletes the local page first. Both pages name their rows dnsRow_0 and up, so
    // rows left over would be mixed up with the new ones.
    openFresh(Routes::remotednssetting);
    ASSERT_TRUE(waitForPageUpdates());
    EXPECT_EQ(rows(), (QStringList{"1.1.1.1", "tls://1.1.1.1", "tls://8.8.8.8"}));
    EXPECT_EQ(checked(), "1.1.1.1");
}

TEST_F(DnsPagesTest, LocalCollapsesDuplicatesRemoteKeepsThem) {
    model().localDns = QList<DnsItem>{{"9.9.9.9", "custom"}, {"9.9.9.9", "system"}, {"local", "system"}, {"8.8.8.8", "custom"}};
    model().remoteDns = QList<DnsItem>{{"9.9.9.9", "custom"}, {"9.9.9.9", "custom"}};
    openChooser(Routes::localdnssetting);
    EXPECT_EQ(rows(), (QStringList{"9.9.9.9", "8.8.8.8"}));
    openFresh(Routes::remotednssetting);
    ASSERT_TRUE(waitForPageUpdates());
    EXPECT_EQ(rows(), (QStringList{"9.9.9.9", "9.9.9.9"}));
}

TEST_F(DnsPagesTest, AddingRefusesBadAndPresentAddressesAndKeepsTheDialog) {
    openChooser(Routes::localdnssetting);
    struct Row {
        QString text;
        QString toast;
    };
    const QList<Row> refused{
        {" 1.1.1.1", S::current().input_dns_invalid()},
        {"1.1.1.1", S::current().dns_existed()},
        {"local", S::current().dns_existed()},  // the hidden built-in one
    };
    // Each round ends with the dialog closed by its left button, so the next one can open it
    // afresh. toastsAfter() also waits until the toast has gone, which keeps one round's message
    // out of the next.
    for (const Row &row : refused) {
        SCOPED_TRACE(row.text.toStdString());
        const QStringList shown = toastsAfter([&] { addThroughDialog(row.text); });
        EXPECT_EQ(shown, QStringList{row.toast});
        ASSERT_NE(alert(), nullptr);
        EXPECT_EQ(find<QLineEdit>("textEditField")->text(), row.text);
        tapAlert("alertLeft");
    }
    EXPECT_EQ(model().localDns->size(), 4);

    // The count runs since the page came on top and already holds the first report. Waiting for
    // one more than now makes sure that the rows read below include the addition.
    const int updates = pageUpdates();
    addThroughDialog("9.9.9.9");
    ASSERT_TRUE(waitForPageUpdates(updates + 1));
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(rows(), (QStringList{"223.5.5.5", "tls://223.5.5.5", "1.1.1.1", "9.9.9.9"}));
    EXPECT_EQ(model().localDns->last().type, "custom");
    EXPECT_EQ(dnsEvents, 0);  // adding selects nothing
    EXPECT_NE(find("dnsEditAction"), nullptr);
}

TEST_F(DnsPagesTest, PasteReplacesTheFieldWithTheClipboard) {
    openChooser(Routes::remotednssetting);
    QGuiApplication::clipboard()->setText("tls://9.9.9.9");
    tapNamed("addDnsButton");
    QLineEdit *field = dialogField();
    ASSERT_NE(field, nullptr);
    // Emptied first, so the text checked below comes from the paste.
    field->setText("");
    tapNamed("textEditPaste");
    EXPECT_EQ(field->text(), "tls://9.9.9.9");
}

// A hint too long for the field is set smaller; a typed address is drawn at the full size, as one
// kept from an earlier dialog is.
TEST_F(DnsPagesTest, ATypedAddressIsDrawnAtTheFullSizeWhateverTheHint) {
    openChooser(Routes::remotednssetting);
    int shrunk = 0;
    for (const char *tag : {"ru", "de", "fr"}) {
        SCOPED_TRACE(tag);
        S::load(OVLanguageUtils::transTagToLocale(QString::fromLatin1(tag)));
        tapNamed("addDnsButton");
        QLineEdit *field = dialogField();
        ASSERT_NE(field, nullptr);
        field->setText("");
        // With no text the field has the hint's size, which differs by language. It is kept here
        // to compare with after typing and clearing.
        const int hint = field->font().pixelSize();
        QTest::keyClicks(field, "tls://1.0.0.1");
        EXPECT_EQ(field->font().pixelSize(), sp(15)) << "a typed address in the hint's size";
        if (hint < sp(15)) ++shrunk;
        field->setText("");
        EXPECT_EQ(field->font().pixelSize(), hint) << "the hint fits again";
        // The closed dialog goes by deferred deletion, which is flushed in the wait. Otherwise the
        // next language's look-up could find the old field.
        CommonAlertWidget::dissmiss();
        ASSERT_TRUE(waitUntil([this] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return alert() == nullptr;
        }));
    }
    S::load(Locale{"en", std::nullopt, std::nullopt});
    EXPECT_GT(shrunk, 0) << "no language's hint needed a smaller size";
}

TEST_F(DnsPagesTest, SelectingSavesFiresAndTappingTheCheckedRowDoesNothing) {
    openChooser(Routes::remotednssetting);
    tapNamed("dnsRow_0");  // already checked
    EXPECT_EQ(dnsEvents, 0);
    // The checked row is only the default, with no selection set. Tapping it must not turn that
    // default into a stored choice.
    EXPECT_FALSE(model().selectRemoteDns);

    // An event of the first tap would come before the second tap's: the count below shows none.
    tapNamed("dnsRow_1");
    ASSERT_TRUE(waitUntil([this] { return dnsEvents >= 1 && checked() == "tls://1.1.1.1"; }));
    EXPECT_EQ(storedSelection("selectRemoteDns"), "tls://1.1.1.1");
    EXPECT_EQ(dnsEvents, 1);
}

TEST_F(DnsPagesTest, DeletingTheSelectedCustomEntryFallsBackAndEndsEditMode) {
    // With a single custom entry there is one delete button to find, and removing it leaves only
    // the built-in address to fall back to.
    model().localDns = QList<DnsItem>{{"223.5.5.5", "system"}, {"9.9.9.9", "custom"}};
    model().selectLocalDns = "9.9.9.9";
    open(Routes::dnssetting);
    ASSERT_TRUE(waitForPageUpdates());
    EXPECT_EQ(subtitleOf("localDnsRow"), "9.9.9.9");
    tapNamed("localDnsRow");
    ASSERT_TRUE(waitForPageUpdates());
    EXPECT_EQ(find("dnsDelete"), nullptr);
    tapNamed("dnsEditAction");
    ASSERT_NE(find("dnsDelete"), nullptr);
    tapNamed("dnsDelete");
    EXPECT_EQ(alertText(), S::current().dns_delete_alert());
    const int updates = pageUpdates();
    tapAlert("alertRight");
    ASSERT_TRUE(waitForPageUpdates(updates + 1));
    EXPECT_EQ(rows(), QStringList{"223.5.5.5"});
    EXPECT_EQ(checked(), "223.5.5.5");
    // The fallback changes the selection and so fires once, unlike adding an address.
    EXPECT_EQ(dnsEvents, 1);
    EXPECT_EQ(find("dnsEditAction"), nullptr);
    EXPECT_EQ(storedSelection("selectLocalDns"), "223.5.5.5");

    // The DNS Settings page below followed the event.
    Navigator::withId(Routes::kRootNavigatorId)->pop();
    ASSERT_TRUE(waitUntil([this] { return currentRoute() == Routes::dnssetting; }));
    EXPECT_EQ(subtitleOf("localDnsRow"), "223.5.5.5");
}

TEST_F(DnsPagesTest, ResetMovesBothSelectionsAndKeepsTheLists) {
    model().localDns = QList<DnsItem>{{"local", "system"}, {"9.9.9.9", "custom"}};
    // "local" can be selected although the chooser hides it; the row then shows its translated
    // name.
    model().selectLocalDns = "local";
    model().selectRemoteDns = "tls://8.8.8.8";
    open(Routes::dnssetting);
    ASSERT_TRUE(waitForPageUpdates());
    EXPECT_EQ(subtitleOf("localDnsRow"), S::current().local_dns());
    tapNamed("dnsResetAction");
    tapAlert("alertRight");
    // Read without a wait: the page must show both defaults by the time the tap returns.
    EXPECT_EQ(subtitleOf("localDnsRow"), "223.5.5.5");
    EXPECT_EQ(subtitleOf("remoteDnsRow"), "1.1.1.1");
    EXPECT_EQ(model().localDns->size(), 2);
    EXPECT_EQ(storedSelection("selectRemoteDns"), "1.1.1.1");
}
