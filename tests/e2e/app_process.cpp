// The application process of the end-to-end test: the host's own start (ApplicationStart, so
// ov_app_main with its sign-in gate, router, page registry and language), with only the outside
// world replaced: the helper runs without pkexec on a test port and folder, the network links
// are a fixed list with the core's tunnel, and the watch and connect timers are shortened. It
// performs one step a line from stdin as a user would (clicks on the pages, found by object
// name) and answers what the screen shows once it has settled.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <csignal>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include "host/application_start.h"
#include "host/core_launcher.h"
#include "host/core_watch.h"
#include "host/helper_service_client.h"
#include "host/helper_service_installer.h"
#include "host/ov_apple_plugin.h"
#include "host/system_dns.h"
#include "orvane/desktop/win_main_right_page.h"
#include "orvane/desktop/win_main_tabbar_view_logic.h"
#include "orvane/desktop/win_tab_item.h"
#include "orvane/vpn_serve/vpn_manager.h"
#include "orvane/desktop/win_main_tabbar_view_page.h"
#include "orvane/desktop/desktop_tray.h"
#include "orvane/ovsingbox/host_call.h"
#include "orvane/ovsingbox/ov_sing_box.h"
#include "orvane/ovsingbox/ov_sing_box_mac_os.h"
#include "orvane/pages/home/home_connect_button.h"
#include "orvane/pages/home/home_page.h"
#include "orvane/pages/home/home_page_logic.h"
#include "orvane/pages/node_list/node_list_logic.h"
#include "orvane/pages/node_list/node_list_page.h"
#include "orvane/pages/node_list/node_rows_model.h"
#include "orvane/pages/node_list/slider_switch.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/pages/passport/overlay_passport_sheet.h"
#include "orvane/pages/passport/widgets/ov_text_form_field.h"
#include "orvane/route/navigator.h"
#include "orvane/route/routes.h"
#include "orvane/route/shell_tabs.h"
#include "orvane/utils/ov_language_utils.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/sp_util.h"
#include "orvane/vpn_serve/vpn_service.h"
#include "orvane/widgets/elided_label.h"
#include "tests/e2e/app_process.h"
#include "tests/host/direct_helper_runner.h"
#include "tests/support/test_util.h"

using namespace std::chrono_literals;
using namespace ov;
using namespace ov::test::e2e;
using ov::test::spin;
using ov::test::waitUntil;

namespace {

const QString kChildUser = QStringLiteral("80000001");
const QString kPassword = QStringLiteral("corvantis-demo");

// Toasts and alerts as they come up, and each alert closed as its user would.
class Notes : public QObject {
public:
    QStringList toasts;
    QStringList alerts;
    bool holdAlerts = false;  // the user has not read them yet

    static void closeAlert(QWidget *alert) {
        if (auto *close = alert->findChild<QWidget *>(QStringLiteral("alertRight")); close && alert->isVisible())
            QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
    }

    static QString textsOf(QWidget *box) {
        QStringList texts;
        for (QLabel *label : box->findChildren<QLabel *>())
            if (!label->text().isEmpty()) texts << label->text();
        return texts.join(QLatin1Char('\n'));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->objectName() == QLatin1String("toastBox")) toasts << textsOf(widget);
        if (widget->objectName() == QLatin1String("commonAlert")) {
            auto *message = widget->findChild<QLabel *>(QStringLiteral("alertMessage"));
            alerts << (message ? message->text() : textsOf(widget));
            // The user reads it and closes it.
            if (!holdAlerts) QTimer::singleShot(50, widget, [widget] { closeAlert(widget); });
        }
        return false;
    }
};

WinMainTabbarViewPage *mainWindow() {
    Navigator *root = Navigator::withId(Routes::kRootNavigatorId);
    return root ? qobject_cast<WinMainTabbarViewPage *>(root->currentPage()) : nullptr;
}

template <typename T>
T *shown() {
    for (QWidget *widget : QApplication::allWidgets()) {
        if (auto *found = qobject_cast<T *>(widget); found && found->isVisible()) return found;
    }
    return nullptr;
}

QWidget *shownNamed(const QString &name) {
    for (QWidget *widget : QApplication::allWidgets()) {
        if (widget->objectName() == name && widget->isVisible()) return widget;
    }
    return nullptr;
}

void click(QWidget *widget, std::optional<QPoint> at = std::nullopt) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.value_or(widget->rect().center()));
}

// What a step could not do as asked, for the parent to report.
QStringList problems;

// The core's tunnel link is among the machine's links (a core that dies with its helper takes
// it away).
bool tunnelListed = true;

// The system DNS requests the host took since the last "forgetDns" step, as it logs them
// ("dns:[...]").
QStringList dnsRequests;
QtMessageHandler previousHandler = nullptr;

void noteDnsRequests(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (context.category && qstrcmp(context.category, "ov.host.dns") == 0 && message.startsWith(QLatin1String("dns:[")))
        dnsRequests << message.mid(4);
    if (previousHandler) previousHandler(type, context, message);
}

// The cores the helper runs from its folder; SIGKILL as a crash, and back once the helper has
// taken their end in (their process entries are gone).
void crashCores() {
    const QByteArray marker = QFile::encodeName(QDir(qEnvironmentVariable(kServiceDirVariable)).filePath(QStringLiteral("corvantiscore")));
    QList<qint64> killed;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!number || !cmdline.open(QIODevice::ReadOnly) || !cmdline.readAll().contains(marker)) continue;
        if (::kill(pid_t(pid), SIGKILL) == 0) killed << pid;
    }
    QElapsedTimer clock;
    clock.start();
    for (const qint64 pid : killed) {
        while (QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)) && clock.elapsed() < 10000) ::usleep(1000);
    }
}

// The message of the alert on screen; empty when none is.
QString alertOnScreen() {
    for (QWidget *widget : QApplication::allWidgets()) {
        if (widget->objectName() != QLatin1String("commonAlert") || !widget->isVisible()) continue;
        auto *message = widget->findChild<QLabel *>(QStringLiteral("alertMessage"));
        return message ? message->text() : QString();
    }
    return {};
}

// The rail's tab `index`, and its page once shown.
template <typename Page>
Page *openTab(int index) {
    WinMainTabbarViewPage *window = mainWindow();
    if (!window) {
        problems << QStringLiteral("no main window");
        return nullptr;
    }
    if (window->logic()->selectedIndex() != index) click(window->item(index));
    Page *page = nullptr;
    if (!waitUntil([&] { return (page = shown<Page>()) != nullptr; }, 10000))
        problems << QStringLiteral("tab %1 did not show its page (tab %2 selected, route %3)")
                        .arg(index)
                        .arg(window->logic()->selectedIndex())
                        .arg(window->rightPane()->navigator() ? window->rightPane()->navigator()->currentRoute() : QString());
    return page;
}

HomeConnectButton *knob() {
    auto *home = openTab<HomePage>(0);
    return home ? home->findChild<HomeConnectButton *>(QStringLiteral("homeConnectButton")) : nullptr;
}

// The home page between two states: connecting or disconnecting.
bool homeBusy() {
    const ConnectPhase phase = HomePageLogic::obtain()->state().phase();
    return HomePageLogic::obtain()->isBusy() || phase == ConnectPhase::connecting || phase == ConnectPhase::disconnecting;
}

// Waits for the home page's state and its knob's slide to come to rest.
void settle(int ms = 30000) {
    waitUntil([] { return !homeBusy(); }, ms);
    waitUntil([] {
        auto *home = shown<HomePage>();
        auto *button = home ? home->findChild<HomeConnectButton *>(QStringLiteral("homeConnectButton")) : nullptr;
        return !button || button->thumbPosition() == (button->isOn() ? 1.0 : 0.0);
    }, 2000);
}

// What the screen shows: the home page (its state text, the knob, the server card) and the node
// list (the node it marks, the mode), the language, the toasts and alerts since the last look.
QJsonObject look(Notes &notes) {
    QJsonObject answer;
    if (auto *page = openTab<NodeListPage>(1)) {
        answer.insert("listCurrent", page->context().current.ip());
        answer.insert("listMode", page->slider()->index());
    }
    if (auto *home = openTab<HomePage>(0)) {
        auto *text = home->findChild<QLabel *>(QStringLiteral("homeConnectText"));
        auto *button = home->findChild<HomeConnectButton *>(QStringLiteral("homeConnectButton"));
        auto *card = home->findChild<ElidedLabel *>(QStringLiteral("serverTitle"));
        answer.insert("homeText", text ? text->text() : QString());
        answer.insert("knobOn", button && button->isOn() && button->thumbPosition() >= 1.0);
        answer.insert("knobOff", button && !button->isOn() && button->thumbPosition() <= 0.0);
        answer.insert("lit", button && button->showsGradient());
        answer.insert("card", card ? card->text() : QString());
    }
    answer.insert("language", OVLanguageUtils::shared().currentLanguage());
    answer.insert("signedIn", OVUser::shared().isLoggedIn());
    answer.insert("sheet", shown<PassportSheetView>() != nullptr);
    answer.insert("problems", QJsonArray::fromStringList(problems));
    problems.clear();
    answer.insert("toasts", QJsonArray::fromStringList(notes.toasts));
    answer.insert("alerts", QJsonArray::fromStringList(notes.alerts));
    answer.insert("alertOnScreen", alertOnScreen());
    answer.insert("tunnelListed", tunnelListed);
    answer.insert("dnsRequests", QJsonArray::fromStringList(dnsRequests));
    notes.toasts.clear();
    notes.alerts.clear();
    return answer;
}

void tapKnob() {
    if (HomeConnectButton *button = knob()) click(button, button->thumbRect().center());
}

void signIn() {
    tapKnob();  // signed out, the knob opens the sign-in sheet
    PassportSheetView *sheet = nullptr;
    if (!waitUntil([&] { return (sheet = shown<PassportSheetView>()) != nullptr; }, 5000)) {
        problems << QStringLiteral("the knob opened no sign-in sheet");
        return;
    }
    QWidget *page = sheet->currentPage();
    for (const auto &[name, text] : {std::pair{QStringLiteral("loginAccountField"), kChildUser},
                                     std::pair{QStringLiteral("loginPasswordField"), kPassword}}) {
        auto *field = page->findChild<OVTextFormField *>(name);
        if (!field) {
            problems << QStringLiteral("no %1 on the sheet").arg(name);
            return;
        }
        field->lineEdit()->setFocus();
        field->lineEdit()->clear();
        QTest::keyClicks(field->lineEdit(), text);
    }
    if (auto *button = page->findChild<QWidget *>(QStringLiteral("loginSignInButton"))) click(button);
    waitUntil([] { return OVUser::shared().isLoggedIn() && !shown<PassportSheetView>(); }, 15000);
    // The sign-in builds the configuration from the service's nodes.
    waitUntil([] { return !QCoro::waitFor(OVUser::shared().config()).value_or(QString()).isEmpty(); }, 30000);
}

// The rows a page shows, for a problem's report.
QString describe(NodeListPage *page) {
    QStringList kinds;
    for (const NodeRow &row : page->rowsModel().rows()) kinds << QString::number(int(row.kind));
    return QStringLiteral("rows %1 of %2 listed nodes, signed in %3").arg(kinds.join(QLatin1Char(','))).arg(NodeListLogic::shared().allNodes().size()).arg(OVUser::shared().isLoggedIn());
}

// Taps the node `ip` in the list, its area and country opened first as the user opens them.
void pick(const QString &ip, Notes &notes) {
    auto *page = openTab<NodeListPage>(1);
    if (!page) return;
    NodePtr node;
    // The list comes from the service after the sign-in.
    waitUntil([&] {
        for (const NodePtr &n : NodeListLogic::shared().allNodes())
            if (n->ip() == ip) node = n;
        return node != nullptr;
    }, 15000);
    if (!node) {
        problems << QStringLiteral("%1 is not in the list of %2 nodes").arg(ip).arg(NodeListLogic::shared().allNodes().size());
        return;
    }
    NodeRowsModel &rows = page->rowsModel();
    // The row once the list shows it: the grouping may still be on its way.
    const auto rowOf = [&](NodeRow::Kind kind, const std::function<bool(const NodeRow &)> &match) {
        int found = -1;
        waitUntil([&] {
            for (int i = 0; i < rows.rowCount() && found < 0; ++i)
                if (rows.rowAt(i).kind == kind && match(rows.rowAt(i))) found = i;
            return found >= 0;
        }, 10000);
        return found;
    };
    // Taps `row` once the list shows it whole, and waits for `done`.
    const auto tap = [&](int row, const std::function<bool()> &done) {
        if (row < 0) {
            problems << QStringLiteral("no row to tap for %1: %2").arg(ip, describe(page));
            return;
        }
        NodeListView *view = page->listView();
        view->scrollTo(rows.index(row), QAbstractItemView::PositionAtCenter);
        waitUntil([&] { return view->viewport()->rect().contains(view->rowRect(row)); }, 5000);
        click(view->viewport(), view->rowRect(row).center());
        waitUntil(done, 5000);
    };
    NodeListState &state = NodeListLogic::shared().state();
    if (!state.areaExpanded.value(node->area()))
        tap(rowOf(NodeRow::Kind::Area, [&](const NodeRow &r) { return r.node && r.node->area() == node->area(); }),
            [&] { return state.areaExpanded.value(node->area()); });
    if (!state.countryExpanded.value(node->country()))
        tap(rowOf(NodeRow::Kind::Country, [&](const NodeRow &r) { return !r.custom && r.node && r.node->country() == node->country(); }),
            [&] { return state.countryExpanded.value(node->country()); });
    const qsizetype toastsBefore = notes.toasts.size();
    const bool connected = prefs::connected.value();
    // What the tap leads to is awaited below.
    tap(rowOf(NodeRow::Kind::City, [&](const NodeRow &r) { return r.node && r.node->ip() == ip; }), [] { return true; });
    // Connected, the switch ends with its toast; otherwise the tap connects with the node.
    if (connected) {
        waitUntil([&] { return notes.toasts.size() > toastsBefore; }, 15000);
    } else {
        waitUntil([&] { return HomePageLogic::obtain()->state().phase() != ConnectPhase::disconnected; }, 5000);
    }
    settle();
}

// The mode strip of the list: 0 Smart, 1 Global; the Global notice is confirmed.
void mode(int index, Notes &notes) {
    auto *page = openTab<NodeListPage>(1);
    if (!page) return;
    const qsizetype toastsBefore = notes.toasts.size();
    SliderSwitch *slider = page->slider();
    const double thumb = slider->thumbWidth();
    click(slider, QPointF(slider->pillLeft() + (index + 0.5) * thumb, slider->height() / 2.0).toPoint());
    if (index == 1 && waitUntil([] { return shownNamed(QStringLiteral("globalSwitchDialog")) != nullptr; }, 3000)) {
        if (QWidget *confirm = shownNamed(QStringLiteral("globalSwitchDialog"))->findChild<QWidget *>(QStringLiteral("dialogConfirm")))
            click(confirm);
    }
    waitUntil([&] { return notes.toasts.size() > toastsBefore; }, 15000);
}

// The latency button of `country`'s row; answers each of its nodes' signal and delay.
QJsonObject latency(const QString &country) {
    QJsonObject answer;
    auto *page = openTab<NodeListPage>(1);
    if (!page) return answer;
    NodeRowsModel &rows = page->rowsModel();
    NodeListView *view = page->listView();
    int row = -1;
    waitUntil([&] {
        for (int i = 0; i < rows.rowCount() && row < 0; ++i)
            if (rows.rowAt(i).kind == NodeRow::Kind::Country && !rows.rowAt(i).custom && rows.rowAt(i).node->country() == country) row = i;
        return row >= 0;
    }, 10000);
    if (row < 0) {
        problems << QStringLiteral("no row for the country %1: %2").arg(country, describe(page));
        return answer;
    }
    view->scrollTo(rows.index(row), QAbstractItemView::PositionAtCenter);
    waitUntil([&] { return view->viewport()->rect().contains(view->rowRect(row)); }, 5000);
    const auto button = page->delegate().latencyButton(rows.rowAt(row), view->rowRect(row));
    if (!button) {
        problems << QStringLiteral("no latency button on the row of %1").arg(country);
        return answer;
    }
    const NodePtr head = rows.rowAt(row).node;
    click(view->viewport(), button->box().center().toPoint());
    answer.insert("spinner", head->isTesting());
    waitUntil([&] { return !head->isTesting(); }, 20000);
    QJsonObject nodes;
    for (const NodePtr &n : head->subNodes())
        nodes.insert(n->ip(), QJsonObject{{"delay", n->delay.get()},
                                          {"bad", n->delayImg.get() == NodeListLogic::shared().delayImg(5000)}});
    answer.insert("nodes", nodes);
    return answer;
}

// Every node's latency through the core in one run, as the list's refresh makes it.
QJsonObject latencyOfAll() {
    QStringList tags;
    for (const NodePtr &n : NodeListLogic::shared().allNodes()) tags << NodeListLogic::outboundName(*n);
    const DelayTestRun run = QCoro::waitFor(OVSingBox::shared().ovTestAllProxies(tags));
    QJsonArray items;
    for (const OutboundDelayItem &item : run.items) items.append(QJsonObject{{"name", item.name}, {"delay", item.delay}});
    return {{"cancelled", run.cancelled}, {"tags", QJsonArray::fromStringList(tags)}, {"items", items}};
}

// One line from stdin, the application running meanwhile; empty at the end of input.
QString nextStep() {
    static QByteArray pending;
    for (;;) {
        if (const qsizetype end = pending.indexOf('\n'); end >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            return QString::fromUtf8(line);
        }
        pollfd in{STDIN_FILENO, POLLIN, 0};
        if (::poll(&in, 1, 10) > 0) {
            char chunk[512];
            const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (n <= 0) return {};
            pending.append(chunk, n);
            continue;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void answer(const QJsonObject &object) {
    const QByteArray line = kAnswerMark + QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    (void)!::write(STDOUT_FILENO, line.constData(), size_t(line.size()));
}

// The data folder's disk: RLIMIT_FSIZE 0 makes every write to a regular file of this process
// fail (EFBIG, SIGXFSZ ignored) as a full disk fails them with ENOSPC, without root or a mount;
// the pipes to the parent and the core are no regular files and keep working.
void setDiskFull(bool full) {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = full ? 0 : limit.rlim_max;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// Only the outside world differs from Corvantis_VPN's own start.
void replaceTheOutsideWorld() {
    host::OvApplePlugin *plugin = host::OvApplePlugin::shared();
    const quint16 helperPort = quint16(qEnvironmentVariableIntValue(kHelperPortVariable));
    plugin->helperServiceInstaller().setRunner(
        std::make_shared<ov::test::DirectRunner>(helperPort, qEnvironmentVariable(kServiceDirVariable)));
    plugin->helperServiceClient().setBaseUrl(QStringLiteral("http://127.0.0.1:%1/").arg(helperPort));
    plugin->systemDns().setInterfaceSource([] {
        using I = host::NetworkInterfaceState;
        QList<I> links{{QStringLiteral("eth0"), true, false, I::Kind::Other, {QHostAddress("10.0.0.2")}}};
        if (tunnelListed) links.append({kTunnel, true, false, I::Kind::Tunnel, {QHostAddress("172.19.0.1")}});
        return links;
    });
    plugin->coreWatch().setSettings({200ms, 2});
    OVSingBox::shared().setPostStartDelay(200ms);
    VPNService::shared().setTimings({100ms, 150ms, 10ms, 200ms});
}

}  // namespace

TEST(AppProcess, DISABLED_Run) {
    const QString home = qEnvironmentVariable(kHomeVariable);
    ASSERT_FALSE(home.isEmpty());
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (home + QStringLiteral("/run")).toUtf8());
    QDir().mkpath(home + QStringLiteral("/run"));
    QFile::setPermissions(home + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    std::signal(SIGXFSZ, SIG_IGN);

    Notes notes;
    qApp->installEventFilter(&notes);
    previousHandler = qInstallMessageHandler(noteDnsRequests);
    replaceTheOutsideWorld();
    host::ApplicationStart start;
    QString error;
    ASSERT_EQ(start.start(QCoreApplication::arguments(), &error), host::ApplicationStart::Outcome::Started) << error.toStdString();
    // The start is over once the main window shows and the home page has settled.
    ASSERT_TRUE(waitUntil([] { return mainWindow() != nullptr; }, 30000));
    settle();
    answer(look(notes));

    for (QString step = nextStep(); !step.isEmpty(); step = nextStep()) {
        const QString verb = step.section(QLatin1Char(' '), 0, 0);
        const QString argument = step.section(QLatin1Char(' '), 1);
        QJsonObject extra;
        if (verb == QLatin1String("signIn")) {
            signIn();
            settle();
        } else if (verb == QLatin1String("pick")) {
            pick(argument, notes);
        } else if (verb == QLatin1String("connect") || verb == QLatin1String("disconnect")) {
            const bool wanted = verb == QLatin1String("connect");
            if (wanted != HomePageLogic::obtain()->state().switchState()) {
                tapKnob();
                // The tap takes effect before settle() waits for the page to rest.
                waitUntil([wanted] { return homeBusy() || HomePageLogic::obtain()->state().switchState() == wanted; }, 5000);
            }
            settle();
        } else if (verb == QLatin1String("connectTimed")) {
            // Taps the knob and follows the home page until the connect has ended and the page
            // rests disconnected (or `argument` ms have passed): how long it showed the connection.
            tapKnob();
            waitUntil([] { return HomePageLogic::obtain()->state().phase() != ConnectPhase::disconnected; }, 5000);
            QElapsedTimer clock;
            clock.start();
            qint64 since = -1;
            qint64 shownMs = 0;
            bool shown = false;
            const bool rested = waitUntil([&] {
                const bool connected = HomePageLogic::obtain()->state().phase() == ConnectPhase::connected;
                if (connected && since < 0) since = clock.elapsed();
                if (!connected && since >= 0) {
                    shownMs += clock.elapsed() - std::exchange(since, -1);
                    shown = true;
                }
                return HomePageLogic::obtain()->state().phase() == ConnectPhase::disconnected && !homeBusy();
            }, argument.toInt());
            if (since >= 0) shownMs += clock.elapsed() - since;
            extra.insert("connectedShown", shown || since >= 0);
            extra.insert("connectedMs", double(shownMs));
            extra.insert("rested", rested);
            settle();
        } else if (verb == QLatin1String("coreEndsAfterCheck")) {
            // The next core dies just after the start's check found it running.
            host::CoreLauncher *launcher = &host::OvApplePlugin::shared()->coreLauncher();
            QObject::connect(launcher, &host::CoreLauncher::coreRunning, launcher, [] { crashCores(); }, Qt::SingleShotConnection);
        } else if (verb == QLatin1String("coreStartedBehind")) {
            // A core runs that the App did not start on its configuration of now, as one a start
            // that timed out leaves: the host starts it with another controller secret.
            QJsonObject config = QJsonDocument::fromJson(QCoro::waitFor(OVUser::shared().config()).value_or(QString()).toUtf8()).object();
            QJsonObject experimental = config.value("experimental").toObject();
            QJsonObject api = experimental.value("clash_api").toObject();
            api.insert("secret", argument);
            experimental.insert("clash_api", api);
            config.insert("experimental", experimental);
            const std::optional<QVariant> started = QCoro::waitFor(callHost(
                QStringLiteral("startCmdService"),
                QVariantMap{{QStringLiteral("singboxConfigString"), QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact))}}));
            extra.insert("startedBehind", started && started->toBool());
        } else if (verb == QLatin1String("watchInterval")) {
            host::OvApplePlugin::shared()->coreWatch().setSettings({std::chrono::milliseconds(argument.toInt()), 2});
        } else if (verb == QLatin1String("tunnel")) {
            tunnelListed = argument == QLatin1String("on");
            answer({});  // answered at once: what comes with the link's change is for the next look
            continue;
        } else if (verb == QLatin1String("waitInstalling")) {
            waitUntil([] { return OVSingBoxMacOS::shared().isInstalling(); }, 15000);
            extra.insert("installing", OVSingBoxMacOS::shared().isInstalling());
        } else if (verb == QLatin1String("forgetDns")) {
            dnsRequests.clear();
        } else if (verb == QLatin1String("waitDnsRequest")) {
            extra.insert("dnsRequested", waitUntil([&] { return dnsRequests.contains(argument); }, 15000));
        } else if (verb == QLatin1String("tapKnob")) {
            tapKnob();  // answered at once: the connect goes on
            answer({});
            continue;
        } else if (verb == QLatin1String("closeDuringConnect")) {
            tapKnob();
            waitUntil([] { return HomePageLogic::obtain()->state().phase() == ConnectPhase::connecting; }, 5000);
            extra.insert("closedWhileConnecting", HomePageLogic::obtain()->state().phase() == ConnectPhase::connecting);
            QCoro::waitFor(VPNService::shared().closeVPN());
            settle();
        } else if (verb == QLatin1String("waitDisconnected")) {
            waitUntil([] { return HomePageLogic::obtain()->state().phase() == ConnectPhase::disconnected; }, argument.toInt());
            settle();
        } else if (verb == QLatin1String("waitSignedOut")) {
            waitUntil([] { return !OVUser::shared().isLoggedIn(); }, argument.toInt());
            settle();
            // The sign-out's message, closed by the user, and the sign-in sheet after it.
            waitUntil([] { return shown<PassportSheetView>() != nullptr; }, 5000);
        } else if (verb == QLatin1String("look")) {
            settle();
        } else if (verb == QLatin1String("holdAlerts")) {
            notes.holdAlerts = true;
        } else if (verb == QLatin1String("waitAlerts")) {
            waitUntil([&] { return notes.alerts.size() >= argument.toInt(); }, 15000);
            settle();
        } else if (verb == QLatin1String("closeAlerts")) {
            notes.holdAlerts = false;
            while (QWidget *alert = shownNamed(QStringLiteral("commonAlert"))) {
                Notes::closeAlert(alert);
                waitUntil([alert = QPointer<QWidget>(alert)] { return !alert || !alert->isVisible(); }, 3000);
            }
        } else if (verb == QLatin1String("mode")) {
            mode(argument.toInt(), notes);
        } else if (verb == QLatin1String("latency")) {
            extra = latency(argument);
        } else if (verb == QLatin1String("latencyOfAll")) {
            extra = latencyOfAll();
        } else if (verb == QLatin1String("rebuild")) {
            // What any settings change does while connected.
            extra.insert("built", QCoro::waitFor(OVUser::shared().generateSingboxConfig()));
        } else if (verb == QLatin1String("diskFull") || verb == QLatin1String("diskFree")) {
            setDiskFull(verb == QLatin1String("diskFull"));
        } else if (verb == QLatin1String("language")) {
            // Mine, then its Language row's page.
            click(mainWindow()->item(2));
            ShellTabs::locate()->toNamed(Routes::setLanguage);
            QWidget *choice = nullptr;
            waitUntil([&] { return (choice = shownNamed(QStringLiteral("language_") + argument)) != nullptr; }, 10000);
            if (!choice) problems << QStringLiteral("no language_%1 on the language page").arg(argument);
            if (choice) click(choice);
            waitUntil([&] { return OVLanguageUtils::shared().currentLanguage() == argument; }, 10000);
            settle();
        } else if (verb == QLatin1String("waitToast")) {
            waitUntil([&] { return !notes.toasts.isEmpty(); }, argument.toInt());
        } else if (verb == QLatin1String("exit")) {
            // Exit in the tray's menu; the process ends on the host's way out.
            for (QWidget *widget : QApplication::allWidgets()) {
                if (widget->objectName() != QLatin1String("trayMenu")) continue;
                for (QAction *action : widget->actions())
                    if (action->objectName() == DesktopTray::kExitApp) action->trigger();
            }
            waitUntil([] { return false; }, 60000);
            FAIL() << "the application did not end";
        }
        QJsonObject shownNow = look(notes);
        for (auto it = extra.begin(); it != extra.end(); ++it) shownNow.insert(it.key(), it.value());
        answer(shownNow);
    }
}
