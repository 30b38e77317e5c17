/*
 * Drives the shared OVLanguageUtils through its two sources of a language, the tag stored in
 * prefs::language and the tag the device reports, and checks what a change sets off. The utils,
 * the preference and the loaded catalogue live for the whole process, so the fixture clears the
 * stored tag and installs a fake device before each test. A change is followed from ovChangeLocale
 * through the label's text, the stored tag and the header rebuild to the event on the EventBus.
 * The LanguageTag tests need no fixture, because they call static functions that parse and write
 * tags.
 */
#include <QCoro/QCoroTask>
#include <QEvent>
#include <QLabel>

#include <gtest/gtest.h>

#include "orvane/generated/s.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/utils/event_bus.h"
#include "orvane/utils/event_keys.h"
#include "orvane/utils/ov_language_utils.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/sp_util.h"
#include "tests/net_req/request_fixture.h"
#include "tests/support/test_util.h"

using namespace ov;

namespace {

// Hands on its tag unparsed, so forms such as "C", "fr_CA" or an empty text reach the language
// choice just as written.
struct FakeDevice : DeviceLocale {
    QString tag;
    explicit FakeDevice(QString t) : tag(std::move(t)) {}
    QString preferredTag() const override { return tag; }
};

// A page label that takes its text from the catalogue and retranslates on LanguageChange.
class CancelLabel : public QLabel {
public:
    // The label holds the text it was given here, not a link to the catalogue, so without
    // changeEvent it would stay in the language it was built in.
    CancelLabel() { setText(S::current().common_cancel()); }

protected:
    // The base class still gets the event in every case, because QLabel does work of its own here,
    // for instance on a font change.
    void changeEvent(QEvent *event) override {
        if (event->type() == QEvent::LanguageChange) setText(S::current().common_cancel());
        QLabel::changeEvent(event);
    }
};

// The error the change ended with; empty when it succeeded. (QCoro::waitFor would never return
// for a task that throws.)
QCoro::Task<QString> changeCatching(Locale locale) {
    // The await has to stand inside the try, since the task's stored exception is rethrown at that
    // point.
    try {
        co_await OVLanguageUtils::shared().ovChangeLocale(std::move(locale));
    } catch (const std::exception &error) {
        co_return QString::fromUtf8(error.what());
    }
    co_return QString();
}

class LanguageTest : public ::testing::Test {
protected:
    // Each test begins with nothing stored and an en-US device, so "en" is in force until the test
    // changes one of the two.
    void SetUp() override {
        QCoro::waitFor(language.init());
        QCoro::waitFor(prefs::language.reset());
        device("en-US");
    }
    // Tests install rebuild lambdas that capture their locals by reference, and the shared object
    // outlives those locals, so the callback is replaced here. The stored tag is left as it is;
    // the next SetUp resets it.
    void TearDown() override {
        language.setHeaderRebuild([] { return OVReqUtils::shared().ovInitDio(); });
        language.setDeviceLocale(std::make_unique<SystemDeviceLocale>());
        S::load(Locale{"en", std::nullopt, std::nullopt});
    }
    void device(const QString &tag) { language.setDeviceLocale(std::make_unique<FakeDevice>(tag)); }

    OVLanguageUtils &language = OVLanguageUtils::shared();
};

}  // namespace

TEST_F(LanguageTest, DeviceLanguageDecidesUntilAChoiceIsStored) {
    // The script, not the region, selects traditional Chinese: zh-Hant-TW gives zh-Hant-HK, while
    // zh-HK without a script gives zh-CN. An underscore separates like a hyphen, and a language
    // outside the supported ones, or an empty tag, ends at "en".
    const std::pair<QString, QString> cases[] = {
        {"zh-Hant-TW", "zh-Hant-HK"}, {"zh-CN", "zh-CN"}, {"zh-HK", "zh-CN"}, {"zh", "zh-CN"},
        {"pt-BR", "en"},  {"ja-JP", "ja"}, {"de-AT", "de"}, {"en-GB", "en"},
        {"fr_CA", "fr"},  {"C", "en"},     {"", "en"},
    };
    for (const auto &[deviceTag, expected] : cases) {
        device(deviceTag);
        EXPECT_EQ(language.currentLanguage(), expected) << deviceTag.toStdString();
    }
    // The locale is that of the supported language, so its region is HK although the device said
    // TW.
    device("zh-Hant-TW");
    EXPECT_EQ(language.currentLocale(), (Locale{"zh", "Hant", "HK"}));
}

TEST_F(LanguageTest, ADeviceLanguageWithARegionSelectsItsCatalogue) {
    struct Case {
        const char *device;
        const char *name;
        const char *localeText;
    };
    // The loaded name and the catalogue's own locale text are separate values: for German they are
    // "de" and "de-DE", for the others here they are equal.
    const Case cases[] = {
        {"de_CH", "de", "de-DE"}, {"es-MX", "es", "es"}, {"fr_CA", "fr", "fr"},
        {"ja_JP", "ja", "ja"},    {"ko-KR", "ko", "ko"}, {"ru_RU", "ru", "ru"},
    };
    for (const Case &c : cases) {
        device(c.device);
        // Loading returns the catalogue and also makes it the current one, which is why the static
        // name can be checked next to the instance.
        const S &s = S::load(language.currentLocale());
        EXPECT_EQ(S::currentLocaleName(), c.name) << c.device;
        EXPECT_EQ(s.locale(), c.localeText) << c.device;
    }
}

TEST_F(LanguageTest, AStoredTagWinsAsItStands) {
    device("en-US");
    // Only the last case falls back to the device: its four parts do not parse, and en-US then
    // gives plain "en" without the region.
    const std::pair<QString, Locale> cases[] = {
        {"zh-Hant-HK", Locale{"zh", "Hant", "HK"}},
        {"pt-BR", Locale{"pt", std::nullopt, "BR"}},  // not one of the nine: used as it is
        {"fr", Locale{"fr", std::nullopt, std::nullopt}},
        {"a-b-c-d", Locale{"en", std::nullopt, std::nullopt}},  // unparsable: the device decides
    };
    for (const auto &[stored, expected] : cases) {
        QCoro::waitFor(prefs::language.set(stored));
        EXPECT_EQ(language.currentLocale(), expected) << stored.toStdString();
    }
}

TEST(LanguageTag, PartsAreTakenAsTheyAre) {
    // The second of two parts is taken as the region whatever it says, so "Hant" lands there; the
    // script is filled only when there are three parts. An empty tag is no error and gives an
    // empty language.
    EXPECT_EQ(OVLanguageUtils::transTagToLocale("zh-Hant"), (Locale{"zh", std::nullopt, "Hant"}));
    EXPECT_EQ(OVLanguageUtils::transTagToLocale("zh-Hant-HK"), (Locale{"zh", "Hant", "HK"}));
    EXPECT_EQ(OVLanguageUtils::transTagToLocale(""), (Locale{"", std::nullopt, std::nullopt}));
    EXPECT_EQ(OVLanguageUtils::languageTag(Locale{"zh", "Hant", "HK"}), "zh-Hant-HK");
    EXPECT_EQ(OVLanguageUtils::languageTag(Locale{"zh", std::nullopt, "CN"}), "zh-CN");
    // The error is caught by hand because both its message and the rejected tag it carries are
    // checked. FAIL is reached only if the call returns.
    try {
        OVLanguageUtils::transTagToLocale("zh-Hant-HK-x");
        FAIL() << "four parts must not parse";
    } catch (const LanguageTagError &error) {
        EXPECT_STREQ(error.what(), "Invalid language tag");
        EXPECT_EQ(error.source(), "zh-Hant-HK-x");
    }
}

TEST(LanguageTag, LinuxDeviceLocaleGetsTheTraditionalScript) {
    // The script is added to Chinese tags for TW, HK and MO that have none; a script already
    // present, as in zh-Hans-TW, is kept. Without this step a zh-TW system would lack the script
    // that the choice of traditional Chinese depends on.
    const std::pair<QString, QString> cases[] = {
        {"zh-TW", "zh-Hant-TW"}, {"zh_HK", "zh-Hant-HK"}, {"zh-MO", "zh-Hant-MO"}, {"zh-CN", "zh-CN"},
        {"zh-Hans-TW", "zh-Hans-TW"}, {"en-US", "en-US"}, {"zh", "zh"},
    };
    for (const auto &[system, expected] : cases) {
        EXPECT_EQ(SystemDeviceLocale::withLikelyScript(system), expected) << system.toStdString();
    }
}

TEST_F(LanguageTest, LanguageNames) {
    // The tags are compared as a sequence, so a reordered map fails here even when it holds the
    // same languages.
    QStringList tags;
    for (const auto &entry : language.languageNameMap()) tags << entry.first;
    EXPECT_EQ(tags, (QStringList{"en", "ja", "ko", "ru", "zh-CN", "zh-Hant-HK", "es", "de", "fr"}));
    EXPECT_EQ(language.languageName("fr"), "Français");
    // An unknown tag has no name at all; it does not borrow the English one.
    EXPECT_EQ(language.languageName("pt-BR"), std::nullopt);
}

TEST_F(LanguageTest, ChangeRelabelsOpenPagesStoresRebuildsHeadersThenFires) {
    CancelLabel page;
    page.show();
    EXPECT_EQ(page.text(), "Cancel");

    // The rebuild and the listener append to one list, which makes their relative order visible.
    // The rebuild also notes the language it sees, proving that the new one is in force before the
    // headers are built.
    QStringList order;
    language.setHeaderRebuild([&]() -> QCoro::Task<void> {
        order << "headers:" + language.currentLanguage();
        co_return;
    });
    int fired = 0;
    auto subscription = EventBus::shared().listen([&](const QString &event) {
        if (event == EventKeys::klocalLanguageStoreKey) {
            ++fired;
            order << "event";
        }
    });

    QCoro::waitFor(language.ovChangeLocale(Locale{"zh", std::nullopt, "CN"}));
    // The label may be updated by an event delivered after the coroutine has finished, so the text
    // is waited for. The check that follows reports the actual text if the wait was in vain.
    ov::test::waitUntil([&] { return page.text() == "取消"; });
    EXPECT_EQ(page.text(), "取消");
    EXPECT_EQ(prefs::language.value(), "zh-CN");
    EXPECT_EQ(order, (QStringList{"headers:zh-CN", "event"}));
    EXPECT_EQ(fired, 1);

    QCoro::waitFor(language.ovChangeLocale(Locale{"fr", std::nullopt, std::nullopt}));
    // The counter is 1 from the first change, so reaching 2 shows that a second change is
    // announced as well.
    ov::test::waitUntil([&] { return fired >= 2; });
    EXPECT_EQ(prefs::language.value(), "fr");
    EXPECT_EQ(language.languageName(language.currentLanguage()), "Français");
    EXPECT_EQ(fired, 2);
}

TEST_F(LanguageTest, EachOfTheNineLanguagesRelabelsOpenPages) {
    CancelLabel page;
    page.show();
    // An empty rebuild keeps the request client out of the nine changes.
    language.setHeaderRebuild([]() -> QCoro::Task<void> { co_return; });
    const std::pair<Locale, const char *> cases[] = {
        {Locale{"de", std::nullopt, std::nullopt}, "Abbrechen"},
        {Locale{"es", std::nullopt, std::nullopt}, "Cancelar"},
        {Locale{"fr", std::nullopt, std::nullopt}, "Annuler"},
        {Locale{"ja", std::nullopt, std::nullopt}, "キャンセル"},
        {Locale{"ko", std::nullopt, std::nullopt}, "취소"},
        {Locale{"ru", std::nullopt, std::nullopt}, "Отмена"},
        {Locale{"zh", std::nullopt, "CN"}, "取消"},
        {Locale{"zh", "Hant", "HK"}, "取消"},
        {Locale{"en", std::nullopt, std::nullopt}, "Cancel"},
    };
    // One page passes through all the languages in turn, so each round starts from the text of the
    // one before. Both Chinese locales say 取消, so for zh-Hant-HK the text cannot show that
    // anything changed; the stored tag does.
    for (const auto &[locale, cancel] : cases) {
        QCoro::waitFor(language.ovChangeLocale(locale));
        ov::test::waitUntil([&] { return page.text() == QString::fromUtf8(cancel); });
        EXPECT_EQ(page.text(), QString::fromUtf8(cancel)) << OVLanguageUtils::languageTag(locale).toStdString();
        EXPECT_EQ(prefs::language.value(), OVLanguageUtils::languageTag(locale));
    }
}

TEST_F(LanguageTest, AFailedHeaderRebuildFiresNothingButKeepsTheChoice) {
    language.setHeaderRebuild([]() -> QCoro::Task<void> {
        // The co_return below is never reached, yet it makes the lambda a coroutine: the exception
        // is kept in the task and comes out when it is awaited, not from the call itself.
        throw std::runtime_error("no API list");
        co_return;
    });
    int fired = 0;
    // Every event counts here, whatever its key, so an announcement under another name would be
    // noticed too.
    auto subscription = EventBus::shared().listen([&](const QString &) { ++fired; });
    EXPECT_EQ(QCoro::waitFor(changeCatching(Locale{"ja", std::nullopt, std::nullopt})), "no API list");
    EXPECT_TRUE(ov::test::waitSettled());  // an announcement would have been delivered by now
    EXPECT_EQ(fired, 0);
    // Nothing is rolled back: the language in force and the loaded catalogue are both Japanese
    // although the change ended with an error.
    EXPECT_EQ(language.currentLanguage(), "ja");
    EXPECT_EQ(S::currentLocaleName(), "ja");
}

TEST_F(LanguageTest, TheNextRequestCarriesTheNewLanguage) {
    // The request client's header inputs read the language in force, as the application's do.
    struct LiveInputs : HeaderInputs {
        QString languageTag() const override { return OVLanguageUtils::shared().currentLanguage(); }
        bool isDarkMode() const override { return false; }
        QString adagent() const override { return {}; }
    };
    ov::test::DeviceScope deviceInfo;
    ov::test::RequestFixture requests;
    requests.client.setHeaderInputs(std::make_shared<LiveInputs>());
    QCoro::waitFor(prefs::launchTime.reset());
    QCoro::waitFor(requests.client.ovInitDio());
    requests.get("/app/a");
    // The assertion ends the test on a wrong count, so last() is not called on an empty list.
    ASSERT_EQ(requests.host.calls.size(), 1);
    EXPECT_EQ(requests.host.calls.last().headers().value("Accept-Language").toString(), "en");

    // The rebuild is pointed at this fixture's client, so the change renews the headers of the
    // client that sends the second request. "en" before and "fr" after show that the difference
    // comes from the change.
    language.setHeaderRebuild([&requests] { return requests.client.ovInitDio(); });
    QCoro::waitFor(language.ovChangeLocale(Locale{"fr", std::nullopt, std::nullopt}));
    requests.get("/app/b");
    ASSERT_EQ(requests.host.calls.size(), 2);
    EXPECT_EQ(requests.host.calls.last().headers().value("Accept-Language").toString(), "fr");
}
