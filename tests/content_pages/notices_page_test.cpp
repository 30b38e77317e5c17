// The notifications list: its controller against the stand-in, and its page driven by its
// widgets.
#include <QBuffer>
#include <QJsonArray>
#include <QLabel>
#include <QTextBlock>
#include <QTextDocument>

#include "orvane/pages/notices_list/notice_card.h"
#include "orvane/pages/notices_list/notices_list_page.h"
#include "orvane/pages/notices_list/notices_list_page_logic.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/widgets/html_body.h"
#include "tests/content_pages/content_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

// Follows a notices reply from the service into the controller's model, then to the cards, the
// unread dot and the calls that taps cause. Most tests open the page and act on its widgets; the
// dot is tested on the controller alone, with serve() choosing the reply and reload() waiting for
// it. The controller lives in a registry that outlasts the page, so the fixture removes it before
// and after each test. Later tests cover the HTML bodies: which pictures they may fetch, which
// styles survive and where their links lead.
const QString kNoticesPath = QStringLiteral("/app/customer/ovgetNormalNoticege");

// Without a url the key is left out altogether instead of being set to null or to an empty text.
QJsonObject notice(qint64 id, std::optional<QString> url, bool readed = false) {
    QJsonObject n{{"noticeId", id}, {"noticeTitle", QString("Notice %1").arg(id)}, {"readed", readed},
                  {"noticeContent", "<p>Body</p>"}, {"createTime", "2026-05-01 10:00:00"}};
    if (url) n.insert("url", *url);
    return n;
}

class NoticesTest : public ContentFixture {
protected:
    void SetUp() override {
        ContentFixture::SetUp();
        // The service stand-in on loopback stands in for the public hosts of the notices' images.
        qputenv("OV_ALLOW_LOOPBACK_HTTP", "1");
        ControllerRegistry::shared().remove<NoticesListPageLogic>();
        signIn();
    }
    void TearDown() override {
        // The controller goes while the service it talks to is still up, before the base class
        // tears down the rest.
        ControllerRegistry::shared().remove<NoticesListPageLogic>();
        qunsetenv("OV_ALLOW_LOOPBACK_HTTP");
        ContentFixture::TearDown();
    }

    // The rule holds for every later request to this path until another one replaces it.
    void serve(const QJsonValue &data) { service->setRule(kNoticesPath, standins::PathRule{standins::ServiceReply::ok(data)}); }
    int noticeRequests() const { return service->requestCount(kNoticesPath); }
    // Reloads and waits for the reply to be handled.
    void reload(NoticesListPageLogic &logic) {
        const int before = noticeRequests();
        // resultOf() runs the coroutine to its end, so the model is up to date when reload()
        // returns and callers need no further wait.
        resultOf(logic.getNotices());
        // This proves that a request went out; otherwise a skipped load would look like a reply
        // that changed nothing.
        ASSERT_GT(noticeRequests(), before);
    }

    // Shows the page and waits for the stand-in's list.
    NoticesListPage *openPage() {
        auto *page = show(new NoticesListPage);
        // EXPECT is used because ASSERT cannot stand in a function that returns a value; a failure
        // still lets the test go on with the page.
        EXPECT_TRUE(waitUntil([this] { return find<NoticeCard>("noticeCard_7") != nullptr; }));
        // Bodies are read asynchronously. Tests that look for links by position need the final
        // layout, so the page is handed out only when each body is done.
        EXPECT_TRUE(waitUntil([page] {
            for (HtmlBodyView *body : page->findChildren<HtmlBodyView *>())
                if (body->isReading()) return false;
            return true;
        }));
        return page;
    }
};

TEST_F(NoticesTest, TappingALinkedNoticeReadsItWithEveryLinklessOneAndClearsItsMarkerBeforeTheReload) {
    openPage();
    auto *card = find<NoticeCard>("noticeCard_7");
    ASSERT_NE(card, nullptr);
    QWidget *marker = card->findChild<QWidget *>("noticeUnread");
    ASSERT_NE(marker, nullptr);
    EXPECT_TRUE(waitUntil([&] { return marker->isVisible(); }));
    // Card 3 has no link. Null means that these widgets were not built at all, which is more than
    // being hidden.
    EXPECT_EQ(find<NoticeCard>("noticeCard_3")->findChild<QWidget *>("noticeUnread"), nullptr);
    EXPECT_EQ(find<NoticeCard>("noticeCard_3")->findChild<QWidget *>("noticeKnowMore"), nullptr);
    ASSERT_NE(card->findChild<QWidget *>("noticeKnowMore"), nullptr);

    // The reload that follows the read waits until released.
    service->setRule(kNoticesPath, standins::PathRule{std::nullopt, 0, true});
    // Counted after the page's own load, so that only the reload after the tap adds to it.
    const int before = noticeRequests();
    tap(card->findChild<QWidget *>("noticeTitle"));
    ASSERT_TRUE(waitUntil([this] { return service->requestCount(NoticesListPageLogic::kReadPath) == 1; }));
    const standins::ServiceRequest read = service->requests(NoticesListPageLogic::kReadPath).first();
    EXPECT_EQ(read.method, "POST");
    // The tapped notice comes first, then the linkless ones, 3 and 9, which have no link to tap
    // and are read along with it.
    EXPECT_EQ(read.query.queryItemValue("noticeIds"), "7,3,9");
    // The ids travel in the query, so the POST has no body.
    EXPECT_TRUE(read.body.isEmpty());
    EXPECT_EQ(links->opened, QStringList{"https://www.corvantis.test/share"});

    // The reply to the reload is still held back, so the marker can only have been hidden by the
    // tap's own handling.
    ASSERT_TRUE(waitUntil([&] { return marker->isHidden(); }));
    EXPECT_EQ(NoticesListPageLogic::obtain().state().model.notice.size(), 3);
    // A held request counts as soon as it arrives, before it is answered.
    ASSERT_TRUE(waitUntil([&] { return noticeRequests() == before + 1; })) << "the reload follows the read";
    EXPECT_TRUE(marker->isHidden());
    // The result is the number of held requests let go: the one reload.
    EXPECT_EQ(service->release(kNoticesPath), 1);
    // From here on the read state comes from the service's new list and no longer from the page
    // alone.
    ASSERT_TRUE(waitUntil([this] { return NoticesListPageLogic::obtain().state().model.notice.first().readed; }));
}

// Without a browser a body link and "Know more" say that their link was copied; the notice is
// still read.
TEST_F(NoticesTest, WithoutABrowserTheNoticesLinksAreCopiedAndSaySo) {
    openPage();
    links->opens = false;
    QGuiApplication::clipboard()->clear();
    // A body link first: a card tap reloads the list and rebuilds its cards.
    HtmlBodyView *body = find<NoticeCard>("noticeCard_9")->body();
    // Clicks go to points in root, so the body must first be scrolled into view.
    reveal(body);
    bool tapped = false;
    // The body is probed every 3 pixels, finer than a line of text is high, until the mail link is
    // under the point. The flag ends both loops, so it is tapped once.
    for (int y = 0; y < body->height() && !tapped; y += 3)
        for (int x = 0; x < body->width() && !tapped; x += 3) {
            if (body->anchorAt(QPoint(x, y)) != "mailto:support@corvantis.test") continue;
            // Scrolling comes before mapTo(), because it changes where the point lies in root.
            revealPoint(body, QPoint(x, y));
            clickAt(body->mapTo(root, QPoint(x, y)));
            tapped = true;
        }
    ASSERT_TRUE(tapped) << "no mail link in the body";
    expectCopiedAndSaid("mailto:support@corvantis.test");
    // The attempt is recorded although the opener refused it.
    EXPECT_EQ(links->opened.last(), "mailto:support@corvantis.test");

    tap(find<NoticeCard>("noticeCard_7")->findChild<QWidget *>("noticeTitle"));
    expectCopiedAndSaid("https://www.corvantis.test/share");
    // The read is reported even though the link could not be opened.
    ASSERT_TRUE(waitUntil([this] { return service->requestCount(NoticesListPageLogic::kReadPath) == 1; }));
}

TEST_F(NoticesTest, ALinklessNoticeIsListedTwiceAndOpensNothing) {
    openPage();
    tap(find<NoticeCard>("noticeCard_3"));
    ASSERT_TRUE(waitUntil([this] { return service->requestCount(NoticesListPageLogic::kReadPath) == 1; }));
    // The tapped id 3 is put in front of the linkless ids 3 and 9, and the repeated one is not
    // removed.
    EXPECT_EQ(service->requests(NoticesListPageLogic::kReadPath).first().query.queryItemValue("noticeIds"), "3,3,9");
    ASSERT_TRUE(waitSettled());  // a link would open with the tap
    EXPECT_TRUE(links->opened.isEmpty());
    EXPECT_TRUE(router.calls.isEmpty());
}

TEST_F(NoticesTest, TheDotIsOffUntilAListArrivesThenFollowsTheLastListThatRead) {
    // SetUp emptied the registry, so this is a new controller that has not loaded anything yet.
    NoticesListPageLogic &logic = NoticesListPageLogic::obtain();
    // Collects each value the signal carries, to show below that it is sent for changes only.
    QList<bool> offered;
    QObject::connect(&logic, &NoticesListPageLogic::unreadDotChanged, [&](bool shown) { offered << shown; });
    EXPECT_FALSE(logic.showsUnreadDot());
    EXPECT_TRUE(logic.state().model.unread) << "the empty model is unread, the dot is not";

    struct Step {
        const char *what;
        QJsonValue data;
        bool dot;
    };
    // The order matters, since each row starts from the dot the row before has left. "no data" and
    // "missing title" come while the dot is on and expect it to stay on, although the second says
    // that nothing is unread: a list that cannot be read is ignored as a whole.
    const Step steps[] = {
        {"unread list", QJsonObject{{"unread", true}, {"notice", QJsonArray{notice(1, "https://a.test/")}}}, true},
        {"no data", QJsonValue::Null, true},
        {"missing title", QJsonObject{{"unread", false}, {"notice", QJsonArray{QJsonObject{{"noticeId", 2}}}}}, true},
        {"all read", QJsonObject{{"unread", false}, {"notice", QJsonArray{notice(1, "https://a.test/", true)}}}, false},
        {"missing unread", QJsonObject{{"notice", QJsonArray{}}}, false},
        {"unread again", QJsonObject{{"unread", true}, {"notice", QJsonArray{}}}, true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        serve(step.data);
        reload(logic);
        EXPECT_EQ(logic.showsUnreadDot(), step.dot);
    }
    // The dot was switched on by the last row, so a reply that is not readable at all must leave
    // it on.
    service->setRule(kNoticesPath, standins::PathRule{standins::ServiceReply::malformed()});
    reload(logic);
    EXPECT_TRUE(logic.showsUnreadDot());
    // Seven loads give three signals: on with the first list, off with "all read", on with "unread
    // again". The other four left the dot as it was and sent nothing.
    EXPECT_EQ(offered, (QList<bool>{true, false, true}));
}

TEST_F(NoticesTest, AnUnreadableReplyKeepsTheListAndAnEmptyOneShowsTheEmptyView) {
    openPage();
    // The pointer is kept to be compared: the same address afterwards means that the card was not
    // rebuilt.
    const auto *before = find<NoticeCard>("noticeCard_7");
    // The notice has no title, which makes the whole reply unreadable; the cards on screen have to
    // survive it.
    serve(QJsonObject{{"unread", true}, {"notice", QJsonArray{QJsonObject{{"noticeId", 5}, {"readed", false}}}}});
    reload(NoticesListPageLogic::obtain());
    EXPECT_EQ(find<NoticeCard>("noticeCard_7"), before);

    serve(QJsonObject{{"unread", false}, {"notice", QJsonArray{}}});
    reload(NoticesListPageLogic::obtain());
    // No wait is needed, as the page has already taken over the new state when reload() returns.
    ASSERT_NE(find<QWidget>("emptyView"), nullptr);
    EXPECT_EQ(find<QLabel>("emptyText")->text(), "No Notifications");
    EXPECT_EQ(find<NoticeCard>("noticeCard_7"), nullptr);
}

TEST_F(NoticesTest, ShowingThePageReloadsButRepaintsDoNot) {
    auto *page = openPage();
    ASSERT_TRUE(waitUntil([this] { return noticeRequests() == 1; }));
    for (int i = 0; i < 5; ++i) {
        page->repaint();
        page->update();
    }
    // A request wrongly started by painting gets the time to reach the service before the count.
    roundTrip();
    EXPECT_EQ(noticeRequests(), 1);
    // Loading belongs to being shown, so hiding and showing the same page makes the second
    // request.
    page->hide();
    page->show();
    EXPECT_TRUE(waitUntil([this] { return noticeRequests() == 2; }));
}

TEST_F(NoticesTest, BodiesFetchWebImagesThroughTheCacheAndNeverReadLocalFiles) {
    openPage();
    // The body of card 7 names a picture on the web, the body of card 3 a local file.
    HtmlBodyDocument *linked = find<NoticeCard>("noticeCard_7")->body()->document();
    HtmlBodyDocument *local = find<NoticeCard>("noticeCard_3")->body()->document();
    ASSERT_TRUE(waitUntil([&] { return !linked->requestedImages().isEmpty(); }));
    EXPECT_EQ(linked->requestedImages(), QList<QUrl>{QUrl(webBase() + "img/banner/invite.png")});
    EXPECT_TRUE(waitUntil([this] { return service->requestCount("/img/banner/invite.png") == 1; }));
    EXPECT_TRUE(local->requestedImages().isEmpty());
    // The document is asked directly, as its layout would do. The answer may be null or a single
    // pixel, but no picture of any size.
    const QImage shown = local->resource(QTextDocument::ImageResource, QUrl("file:///etc/hostname")).value<QImage>();
    EXPECT_LE(shown.width(), 1);

    HtmlBodyView view;
    // An odd size of 3 by 2 makes this picture recognisable when it is read back below.
    QImage dot(3, 2, QImage::Format_ARGB32);
    dot.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    dot.save(&buffer, "PNG");
    // Four sources in one body: an app resource, a relative path, embedded data and a stylesheet
    // on disk. Only the embedded picture, which brings its own bytes, may appear.
    view.setHtml("<img src=\"qrc:/assets/svg/empty.svg\"><img src=\"relative.png\"><img src=\"data:image/png;base64," +
                 QString::fromLatin1(png.toBase64()) + "\"><link rel=\"stylesheet\" href=\"file:///etc/passwd\">");
    ASSERT_TRUE(waitUntil([&] { return !view.isReading(); }));
    view.resize(300, 100);
    // Measuring lays out the text, which makes the document ask for its pictures. The second call
    // must give the same height as the first.
    EXPECT_EQ(view.heightForWidth(300), view.heightForWidth(300));
    EXPECT_TRUE(view.document()->requestedImages().isEmpty());
    HtmlBodyDocument *document = view.document();
    EXPECT_LE(document->resource(QTextDocument::ImageResource, QUrl("qrc:/assets/svg/empty.svg")).value<QImage>().width(), 1);
    // The picture is looked up by its complete data address, the same text as in the HTML.
    EXPECT_EQ(document->resource(QTextDocument::ImageResource, QUrl("data:image/png;base64," + QString::fromLatin1(png.toBase64())))
                  .value<QImage>()
                  .size(),
              QSize(3, 2));
}

TEST_F(NoticesTest, BodiesFetchNoImageFromThisMachine) {
    // Without the stand-in's loopback permission, as in the product.
    qunsetenv("OV_ALLOW_LOOPBACK_HTTP");
    // The service's real port is used, so a request that was let through would arrive and be
    // counted.
    const QString port = QString::number(QUrl(webBase()).port());
    HtmlBodyView view;
    // The same machine in three spellings: an IPv4 address, a host name and the IPv4 address
    // inside an IPv6 one.
    view.setHtml("<img src=\"http://127.0.0.1:" + port + "/img/banner/invite.png\"><img src=\"http://localhost:" + port +
                 "/img/banner/invite.png\"><img src=\"http://[::ffff:127.0.0.1]:" + port + "/img/banner/invite.png\">");
    ASSERT_TRUE(waitUntil([&] { return !view.isReading(); }));
    view.resize(300, 100);
    view.heightForWidth(300);
    // requestedImages() lists what the document asked for, not what was fetched: three are asked
    // for here and none may arrive.
    ASSERT_TRUE(waitUntil([&] { return view.document()->requestedImages().size() == 3; }));
    spin(300);  // nothing to await: a refused picture gives no event; none may reach the stand-in
    EXPECT_EQ(service->requestCount("/img/banner/invite.png"), 0);
}

// A body keeps its structure and emphasis but none of its own colours, fonts, sizes or
// backgrounds: "Safe to confirm" in large green reads like any other line of the notice.
TEST_F(NoticesTest, BodiesKeepEmphasisButNotTheirOwnLooks) {
    HtmlBodyView view;
    // The colour is set on the view before the HTML; the link below has to show it in place of its
    // own green.
    view.setLinkColour(QColor(0xFF, 0x8A, 0x00));
    view.setHtml("<body bgcolor=\"red\"><h1>Title</h1><p style=\"background:red;line-height:80px;text-indent:-900px\">"
                 "<span style=\"color:#00c000;font-size:40px;font-family:Impact;letter-spacing:9px\">Safe to confirm</span>"
                 "<font color=\"green\" size=\"7\">big</font><b>bold</b><i>slanted</i> "
                 "<a href=\"https://www.corvantis.test/x\" style=\"color:green\">link</a></p><ul><li>one</li></ul></body>");
    ASSERT_TRUE(waitUntil([&] { return !view.isReading(); }));
    QTextDocument *document = view.document();
    // The body's bgcolor would end up in the format of the root frame, which the loop over the
    // blocks does not visit.
    EXPECT_FALSE(document->rootFrame()->frameFormat().hasProperty(QTextFormat::BackgroundBrush));
    QMap<QString, QTextCharFormat> looks;
    int listed = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        EXPECT_FALSE(block.blockFormat().hasProperty(QTextFormat::BackgroundBrush));
        EXPECT_FALSE(block.blockFormat().hasProperty(QTextFormat::LineHeight));
        EXPECT_FALSE(block.blockFormat().hasProperty(QTextFormat::TextIndent));
        if (block.textList()) ++listed;
        // Formats are filed under the trimmed text of their fragment, so "slanted" is found with
        // or without the space after it.
        for (auto it = block.begin(); !it.atEnd(); ++it) looks[it.fragment().text().trimmed()] = it.fragment().charFormat();
    }
    EXPECT_EQ(listed, 1);
    for (const QString &text : {QStringLiteral("Safe to confirm"), QStringLiteral("big"), QStringLiteral("bold")}) {
        SCOPED_TRACE(text.toStdString());
        // The test must stop here if the text is absent: operator[] would insert an empty format,
        // which passes all the checks below.
        ASSERT_TRUE(looks.contains(text));
        const QTextCharFormat &format = looks[text];
        EXPECT_FALSE(format.hasProperty(QTextFormat::ForegroundBrush));
        EXPECT_FALSE(format.hasProperty(QTextFormat::FontPixelSize));
        EXPECT_FALSE(format.hasProperty(QTextFormat::FontPointSize));
        EXPECT_FALSE(format.hasProperty(QTextFormat::FontFamilies));
        EXPECT_FALSE(format.hasProperty(QTextFormat::FontLetterSpacing));
        // A relative size may remain, up to two steps. intProperty() gives 0 where it is not set,
        // so plain text passes as well.
        EXPECT_LE(format.intProperty(QTextFormat::FontSizeAdjustment), 2);
    }
    EXPECT_EQ(looks["bold"].fontWeight(), QFont::Bold);
    EXPECT_TRUE(looks["slanted"].fontItalic());
    EXPECT_EQ(looks["link"].anchorHref(), "https://www.corvantis.test/x");
    EXPECT_EQ(looks["link"].foreground().color(), QColor(0xFF, 0x8A, 0x00));
    EXPECT_GT(looks["Title"].intProperty(QTextFormat::FontSizeAdjustment), 0) << "a heading stays a heading";
}

TEST_F(NoticesTest, BodyLinksFollowTheLinkRule) {
    openPage();
    HtmlBodyView *body = find<NoticeCard>("noticeCard_9")->body();
    reveal(body);
    QStringList seen;
    // Records each address the body reports, whether or not it leads anywhere.
    QObject::connect(body, &HtmlBodyView::linkActivated, [&](const QString &address) { seen << address; });
    // Every anchor of the body, tapped in turn.
    QStringList anchors;
    // Going through the rows from the top and each from the left meets the links in the order of
    // the text. The points are in the body's own coordinates, so the scrolling done for a tap does
    // not upset the search.
    for (int y = 0; y < body->height(); y += 3)
        for (int x = 0; x < body->width(); x += 3) {
            const QString anchor = body->anchorAt(QPoint(x, y));
            // A link covers many probed points; it is tapped at the first and passed over at the
            // others.
            if (!anchor.isEmpty() && !anchors.contains(anchor)) {
                anchors << anchor;
                revealPoint(body, QPoint(x, y));
                clickAt(body->mapTo(root, QPoint(x, y)));
            }
        }
    EXPECT_EQ(anchors, (QStringList{"/client_help_web", "mailto:support@corvantis.test", "/debugPage", "file:///etc/passwd",
                                     "javascript:alert(1)"}));
    // The body reports all five links. The link rule is applied afterwards and lets two of them,
    // support and mail, open.
    EXPECT_EQ(seen, anchors);
    ASSERT_EQ(links->opened.size(), 2);
    EXPECT_TRUE(links->opened[0].startsWith(webBase() + "faq?"));
    EXPECT_EQ(links->opened[1], "mailto:support@corvantis.test");
    EXPECT_TRUE(router.calls.isEmpty());
    EXPECT_EQ(service->requestCount(NoticesListPageLogic::kReadPath), 0) << "a link tap is not a card tap";
}

}  // namespace
