#pragma once

#include <QPointer>

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include <chrono>
#include <memory>

#include "engine/messenger.h"
#include "host/ov_apple_plugin.h"
#include "orvane/generated/s.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/net_req/request_collaborators.h"
#include "orvane/route/app_router.h"
#include "orvane/route/ov_notification_route.h"
#include "orvane/utils/or_vane_channel.h"
#include "orvane/utils/ov_language_utils.h"
#include "orvane/utils/sp_util.h"
#include "orvane/utils/url_opener.h"
#include "standins/service/service_standin.h"
#include "tests/catalogue/catalogue_fixture.h"
#include "tests/widgets/ui_fixture.h"

namespace ov::test {

// The session the request client sends: a token of the stand-in or none.
struct StandinSession : RequestSession {
    QString tokenText;
    QString user;
    quint64 session = 0;
    QString token() const override { return tokenText; }
    quint64 number() const override { return session; }
    QString userId() const override { return user; }
    void clearToken() override {
        tokenText.clear();
        ++session;
    }
    QCoro::Task<void> saveUserInfo() override { co_return; }
};

// Links the pages hand to the desktop, recorded; `opens` false stands for a desktop without a
// browser.
struct RecordedLinks : UrlOpener {
    QStringList opened;
    bool opens = true;
    bool openUrl(const QUrl &url) override {
        opened << url.toString(QUrl::FullyEncoded);
        return opens;
    }
};

// The route table as the content pages drive it, recorded.
struct RecordedRouter : AppRouter {
    QStringList calls;
    void toRootNamed(const QString &route) override { calls << "root:" + route; }
    void toOverTheWallNavigationPage(const QVariantMap &parameters) override {
        calls << "portal:" + parameters.value("id").toString();
    }
};

// A shown window with the overlay layer, the request client on the "OrVane" channel through the
// host's request executor to the service stand-in (which is also the web base), recorded links
// and routes.
class ContentFixture : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        QCoro::waitFor(SpUtil::getInstance());
        QCoro::waitFor(OVLanguageUtils::shared().init());
        plugin.registerOn(&messenger);
        plugin.apiRequestExecutor()->settings().retryPause = std::chrono::milliseconds(20);
        OrVaneChannel::install(&messenger);
        ASSERT_NE(service->start(), 0);
        OVReqUtils::setApiList({service->baseUrl()});
        OVReqUtils::setWebList({service->baseUrl()});
        OVReqUtils::shared().setBaseUrl(service->baseUrl());
        OVReqUtils::shared().setSession(session);
        OVReqUtils::shared().setFeedback(toasts);
        links = new RecordedLinks;
        previousOpener = UrlOpener::replaceShared(std::unique_ptr<UrlOpener>(links));
        AppRouter::setLocator([this] { return &router; });
    }

    void TearDown() override {
        // The detached work of the test ends while its collaborators exist.
        EXPECT_TRUE(waitSettled());
        EXPECT_TRUE(waitDelivered(messenger));
        AppRouter::setLocator({});
        UrlOpener::replaceShared(std::move(previousOpener));
        OVReqUtils::shared().setFeedback(nullptr);
        OVReqUtils::shared().setSession(nullptr);
        OrVaneChannel::install(nullptr);
        UiFixture::TearDown();
    }

    void signIn(const QString &user = QStringLiteral("80000001")) {
        session->tokenText = service->issueToken(user);
        session->user = user;
        ++session->session;
    }

    // Shows `page` over the whole window.
    template <typename Page>
    Page *show(Page *page) {
        page->setParent(root);
        page->setGeometry(root->rect());
        page->show();
        return page;
    }

    template <typename W = QWidget>
    W *find(const QString &name) const {
        return root->findChild<W *>(name);
    }

    // Scrolls the list holding `w` until it shows, and waits for it to be laid out and shown.
    void reveal(QWidget *w) {
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(waitUntil([w] { return w->isVisible(); }));
        for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
            if (auto *scroll = qobject_cast<QScrollArea *>(p)) {
                scroll->ensureWidgetVisible(w, 0, 0);
                break;
            }
        }
        ASSERT_TRUE(waitSettled());
    }

    // Lets what the pages started run, then sends a request through the channel, the host and
    // the stand-in and waits for its answer: a request sent before it has reached the stand-in,
    // and an answer released before it has been delivered, by then.
    void roundTrip() {
        ASSERT_TRUE(waitSettled());
        ASSERT_TRUE(QCoro::waitFor(OVReqUtils::shared().get(QStringLiteral("/app/tourist/ovapiCheckak"))).has_value());
        ASSERT_TRUE(waitSettled());
    }

    // Scrolls the list holding `w` until the point `at` of `w` is on screen, not covered (a tall
    // widget shows only in part; the list may still grow as its pictures arrive).
    void revealPoint(QWidget *w, QPoint at) {
        QScrollArea *scroll = nullptr;
        for (QWidget *p = w->parentWidget(); p && !scroll; p = p->parentWidget()) scroll = qobject_cast<QScrollArea *>(p);
        ASSERT_TRUE(waitUntil([&] {
            if (scroll) {
                const QPoint inList = w->mapTo(scroll->widget(), at);
                scroll->ensureVisible(inList.x(), inList.y(), 2, 2);
            }
            return root->childAt(w->mapTo(root, at)) == w;
        })) << "the point never came into view";
    }

    // A click in the middle of the widget as the window system delivers it.
    // A page that rebuilds meanwhile replaces the widget: the new one of the same name is tapped.
    void tap(QWidget *w) {
        ASSERT_NE(w, nullptr);
        const QString name = w->objectName();
        QPointer<QWidget> target = w;
        for (int attempt = 0; attempt < 5; ++attempt) {
            reveal(target);
            if (target) {
                clickAt(target->mapTo(root, target->rect().center()));
                return;
            }
            if (name.isEmpty() || !waitUntil([&] { return (target = find(name)) != nullptr; })) break;
        }
        FAIL() << "the widget to tap went away: " << name.toStdString();
    }

    QString webBase() const { return service->baseUrl(); }

    // Waits for the alert that a link could not open and was copied; checks that the clipboard
    // holds `link` (or a text starting with it) and closes the alert.
    void expectCopiedAndSaid(const QString &link) {
        ASSERT_TRUE(waitUntil([this] { return find("commonAlert") != nullptr; })) << "nothing said";
        EXPECT_EQ(find<QLabel>("alertMessage")->text(), S::current().link_open_failed_copied());
        EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(link)) << QGuiApplication::clipboard()->text().toStdString();
        tap(find("alertRight"));
        ASSERT_TRUE(waitUntil([this] { return find("commonAlert") == nullptr; }));
        QGuiApplication::clipboard()->clear();
    }

    engine::Messenger messenger;
    host::OvApplePlugin plugin;
    std::unique_ptr<standins::ServiceStandin> service = std::make_unique<standins::ServiceStandin>();
    std::shared_ptr<StandinSession> session = std::make_shared<StandinSession>();
    std::shared_ptr<ToastRecorder> toasts = std::make_shared<ToastRecorder>();
    RecordedLinks *links = nullptr;
    RecordedRouter router;
    std::unique_ptr<UrlOpener> previousOpener;
};

}  // namespace ov::test
