#pragma once

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QTest>

#include <memory>

#include "orvane/pages/account_setting/subpage/rule_list/rule_list_model.h"
#include "orvane/pages/account_setting/subpage/rule_list/rule_list_view.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/pages/passport/singbox_config_builder.h"
#include "orvane/route/overlay_entry.h"
#include "orvane/utils/or_vane_channel.h"
#include "orvane/utils/preference_store.h"
#include "orvane/utils/sp_util.h"
#include "tests/config_build/build_fixture.h"
#include "tests/widgets/ui_fixture.h"

namespace ov::test {

// The real build, with the requests the pages make counted.
struct CountingGenerator : SingboxConfigGenerator {
    std::shared_ptr<SingboxConfigBuilder> builder;
    int started = 0;
    int finished = 0;
    QCoro::Task<bool> generateSingboxConfig() override {
        ++started;
        const bool built = co_await builder->generateSingboxConfig();
        ++finished;
        co_return built;
    }
};

// A shown window with the overlay layer, the real host on "OrVane" and the real configuration
// build (conversion script, templates, merge) for the shared user, signed in as the stand-in's
// demo account.
class RuleListsFixture : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        resetToDefaults();
        OrVaneChannel::install(&native.messenger);
        QDir(workDir.path()).mkpath(QStringLiteral("ruleset"));
        const QDir bundled(QStringLiteral(OV_SOURCE_DIR "/host/resources/ruleset"));
        for (const QString &name : bundled.entryList(QDir::Files))
            QFile::copy(bundled.filePath(name), workDir.filePath(QStringLiteral("ruleset/") + name));
        QCoro::waitFor(prefs::nodeList.set(storedNodes(serviceFixture().value("nodes").toArray())));

        OVUser &user = OVUser::shared();
        user.setUserInfo(OVUserInfo::fromJson(serviceFixture().value("accounts").toArray().at(0).toObject()));
        user.setSingboxConfigString(std::nullopt);
        OVSingboxConversion::Sources sources;
        sources.loadAsset = resourceAsset;
        sources.fetchNodes = []() -> QCoro::Task<std::optional<QVariantMap>> { co_return std::nullopt; };
        const QString dir = workDir.path();
        sources.workingDir = [dir]() -> QCoro::Task<std::optional<QString>> { return BuildFixture::workingDirTask(dir); };
        sources.refreshRuleSets = [] {};
        generator->builder = std::make_shared<SingboxConfigBuilder>(user, std::make_unique<OVSingboxConversion>(sources));
        user.setConfigGenerator(generator);
    }

    void TearDown() override {
        waitUntil([this] { return !building(); }, kSettleMs);
        EXPECT_TRUE(settled());  // the detached work ends while its collaborators exist
        OVUser::shared().setConfigGenerator(nullptr);
        OVUser::shared().setUserInfo(std::nullopt);
        OVUser::shared().setSingboxConfigString(std::nullopt);
        OrVaneChannel::install(nullptr);
        UiFixture::TearDown();
    }

    // Waits until what the pages started has run: the workers, the posted work and the calls to
    // the host with their answers. A store, a build or a toast they would start has begun by then.
    // The limit is what a sanitized build on a busy machine needs; the wait ends when all has run.
    static constexpr int kSettleMs = 30000;
    bool settled() {
        return waitSettled(kSettleMs) && waitDelivered(native.messenger, kSettleMs) && waitSettled(kSettleMs);
    }

    bool building() const { return generator->started > generator->finished; }
    int builds() const { return generator->started; }

    template <typename Page>
    Page *open(Page *page) {
        page->setParent(root);
        page->setGeometry(root->rect());
        page->show();
        EXPECT_TRUE(settled());
        return page;
    }

    template <typename W = QWidget>
    W *find(const QString &name) const {
        return root->findChild<W *>(name);
    }

    // A click in the middle of `w` (or at `at` inside it) as the window system delivers it.
    void tap(QWidget *w, std::optional<QPoint> at = std::nullopt) {
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(waitUntil([w] { return w->isVisible(); }));
        clickAt(w->mapTo(root, at.value_or(w->rect().center())));
        ASSERT_TRUE(settled());
    }

    // Types `text` into the add field and taps Add.
    void add(const QString &text) {
        auto *field = find<QLineEdit>("ruleAddField");
        ASSERT_NE(field, nullptr);
        field->setFocus();
        field->selectAll();
        if (text.isEmpty()) {
            field->clear();
        } else {
            QTest::keyClicks(field, text);
        }
        tap(find<QWidget>("ruleAddButton"));
    }

    RuleListBox *box() const { return find<RuleListBox>("ruleList"); }
    // Taps row `row` of the list: its tick in batch mode, its delete icon otherwise.
    void tapRow(int row) {
        RuleListBox *list = box();
        ASSERT_NE(list, nullptr);
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        const QRect target = list->ruleModel()->isBatch() ? RuleListDelegate::tickRect(rect) : RuleListDelegate::deleteRect(rect);
        clickAt(list->viewport()->mapTo(root, target.center()));
        ASSERT_TRUE(settled());
    }

    // The confirm dialog's text and its buttons.
    QWidget *dialog() const { return find<QWidget>("dialogSimple"); }
    QString dialogText() const {
        auto *content = find<QLabel>("dialogContent");
        return content ? content->text() : QString();
    }
    void confirm() { tap(find<QWidget>("dialogConfirm")); }
    void cancel() { tap(find<QWidget>("dialogCancel")); }

    QString toastText() const {
        return host && host->toast() ? texts(host->toast()->content()).join(' ') : QString();
    }
    // Waits for a toast with `text` shown after the one the previous wait found.
    bool waitForToast(const QString &text) {
        return waitUntil([&] { return shownToasts.take(text); }, 3000);
    }

    // Waits until `count` builds were asked for and every one has ended.
    bool settle(int count) {
        const bool done = waitUntil([this, count] { return builds() >= count && !building(); }, 20000);
        return done && settled() && builds() == count;
    }

    QJsonObject config() const {
        return QJsonDocument::fromJson(QCoro::waitFor(OVUser::shared().config()).value_or(QString()).toUtf8()).object();
    }
    static QJsonArray rulesOf(const QJsonObject &config, const QString &section) {
        return config.value(section).toObject().value("rules").toArray();
    }
    // The first rule of `section` whose `key` is `value`.
    static QJsonObject ruleWith(const QJsonObject &config, const QString &section, const QString &key, const QString &value) {
        for (const QJsonValue &rule : rulesOf(config, section))
            if (rule.toObject().value(key) == value && rule.toObject().contains("domain_suffix")) return rule.toObject();
        return {};
    }
    static QStringList textsOf(const QJsonValue &array) {
        QStringList out;
        for (const QJsonValue &v : array.toArray()) out << v.toString();
        return out;
    }

    // The preference file as it is on disk once every write has landed.
    static QByteArray storeBytes() {
        PreferenceStore::shared().flush();
        QFile file(PreferenceStore::defaultPath());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    // The host as the pages see it: "getInstalledApplications" answered by `apps` and recorded,
    // every other call passed on to the real host.
    void useRecordingHost(std::function<void(const engine::MethodResult &)> apps) {
        recordingHost_.setMethodCallHandler([this, apps](const engine::MethodCall &call, const engine::MethodResult &result) {
            hostCalls << call.method;
            if (call.method == "getInstalledApplications") return apps(result);
            native.app.invokeMethod(call.method, call.arguments,
                                    [result](const engine::MethodResponse &response) { result.respond(response); });
        });
        OrVaneChannel::install(&recordingMessenger_);
    }

    HostFixture native;
    QStringList hostCalls;
    QTemporaryDir workDir;
    std::shared_ptr<CountingGenerator> generator = std::make_shared<CountingGenerator>();

private:
    engine::Messenger recordingMessenger_;
    engine::MethodChannel recordingHost_{&recordingMessenger_, QStringLiteral("OrVane"), engine::Side::Host};
};

}  // namespace ov::test
