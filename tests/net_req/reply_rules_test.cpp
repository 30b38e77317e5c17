/*
 * Checks how a host's answer to a request becomes what the caller sees: a reply, nothing or an
 * exception, with the toast and loading-box dismissal that go along. Most tests give the fixture's
 * host a canned answer, run a GET through the client, then read the captured outcome and the
 * recorded feedback. Two tests work on the shared channel itself, taking it away or holding an
 * answer back until the client is gone. The last ones exercise the parts beneath directly: the
 * memory that holds back repeated toasts, moved by a fake clock, and the reading of the reply
 * envelope.
 */
#include <gtest/gtest.h>

#include <optional>

#include "orvane/net_req/ov_base_response.h"
#include "orvane/net_req/reply_map.h"
#include "orvane/net_req/toast_memory.h"
#include "tests/net_req/request_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/scoped_shared.h"

using namespace ov;
using namespace ov::test;

namespace {

// What the caller ends up with. None is a normal finish with neither reply nor error. Connection
// and Channel are both a RequestError, told apart by kind; Unsuccessful is an
// OVUnSuccessException, and TypeError a ReplyTypeError, which must not pass for a RequestError.
enum class Expect { Reply, None, Connection, Channel, Unsuccessful, TypeError };

engine::MethodResponse reply(const QVariantMap &map) { return engine::MethodResponse::success(map); }

// The `data` key is present but null here; rows that need a key to be absent build their map by
// hand. `msg` is a QVariant so that a row can pass a wrong type, such as the number 12.
QVariantMap envelope(const QVariant &code, const QVariant &msg) { return {{"code", code}, {"msg", msg}, {"data", QVariant()}}; }

}  // namespace

TEST(ReplyRules, EachOutcomeReachesTheCallerAsTheRulesSay) {
    struct Case {
        const char *name;
        QString path;
        engine::MethodResponse answer;
        Expect expect;
        QStringList toasts;
        int loadingDismissals;
    };
    const QVariantMap data{{"code", "0"}, {"data", QVariantMap{{"a", 1}}}};
    // Success is code 0 or 200, as number or text. Connection, channel and unsuccessful outcomes
    // dismiss the loading box once; replies, null answers and type errors leave it alone. Only an
    // unsuccessful reply toasts, and only with a non-empty message and a code other than 913. A
    // null `msg` falls through to `message`, while a wrongly typed one is a type error. The two
    // sign-in paths hand a failing code back as a reply, even with a query after the path, yet an
    // unreachable service still raises there.
    const Case cases[] = {
        {"code 0", "/app/a", reply(data), Expect::Reply, {}, 0},
        {"numeric 200", "/app/a", reply({{"code", 200}, {"data", "x"}}), Expect::Reply, {}, 0},
        {"text 200 with a numeric httpCode", "/app/a", reply({{"code", "200"}, {"httpCode", 200}}), Expect::Reply, {}, 0},
        {"httpCode null", "/app/a", reply({{"code", "0"}, {"httpCode", QVariant()}}), Expect::Reply, {}, 0},
        {"host answered nothing", "/app/a", engine::MethodResponse::success(QVariant()), Expect::None, {}, 0},
        {"channel error", "/app/a", engine::MethodResponse::error("boom", "failed"), Expect::Channel, {}, 1},
        {"not implemented", "/app/a", engine::MethodResponse::notImplemented(), Expect::Channel, {}, 1},
        {"service not reached", "/app/a", reply({{"code", "networkError"}, {"msg", "Network request failed"}, {"data", QVariant()}}), Expect::Connection, {}, 1},
        {"code 500", "/app/a", reply(envelope("500", "Server busy")), Expect::Unsuccessful, {"Server busy"}, 1},
        {"numeric 500", "/app/a", reply(envelope(500, "Server busy")), Expect::Unsuccessful, {"Server busy"}, 1},
        {"code 913", "/app/a", reply(envelope("913", "quiet")), Expect::Unsuccessful, {}, 1},
        {"empty message", "/app/a", reply(envelope("500", "")), Expect::Unsuccessful, {}, 1},
        {"no message", "/app/a", reply({{"code", "500"}}), Expect::Unsuccessful, {}, 1},
        {"no code", "/app/a", reply({{"msg", "what"}}), Expect::Unsuccessful, {"what"}, 1},
        {"a flag as code", "/app/a", reply(envelope(true, "odd")), Expect::Unsuccessful, {"odd"}, 1},
        {"message instead of msg", "/app/a", reply({{"code", "3"}, {"message", "other"}}), Expect::Unsuccessful, {"other"}, 1},
        {"msg null, message present", "/app/a", reply({{"code", "3"}, {"msg", QVariant()}, {"message", "other"}}), Expect::Unsuccessful, {"other"}, 1},
        {"host parse failure", "/app/a", reply(envelope("502", "Response parsing failed")), Expect::Unsuccessful, {"Response parsing failed"}, 1},
        {"msg a number", "/app/a", reply(envelope("500", 12)), Expect::TypeError, {}, 0},
        {"message a list", "/app/a", reply({{"code", "500"}, {"message", QVariantList{1}}}), Expect::TypeError, {}, 0},
        {"httpCode a text", "/app/a", reply({{"code", "0"}, {"httpCode", "200"}}), Expect::TypeError, {}, 0},
        {"reply a list", "/app/a", engine::MethodResponse::success(QVariantList{1, 2}), Expect::TypeError, {}, 0},
        {"reply a text", "/app/a", engine::MethodResponse::success("{}"), Expect::TypeError, {}, 0},
        {"password sign-in failing", "/app/tourist/ovdeviceLogindn", reply(envelope("500", "wrong password")), Expect::Reply, {}, 0},
        {"QR approval failing", "/app/customer/confirmQRCodeLogin?code=1", reply(envelope("7", "expired")), Expect::Reply, {}, 0},
        {"password sign-in unreachable", "/app/tourist/ovdeviceLogindn", reply({{"code", "networkError"}}), Expect::Connection, {}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture for each row, so toasts and dismissals count from zero. Two neighbouring
        // rows both expect the toast "Server busy", which a toast memory carried over from the row
        // before would hold back.
        RequestFixture f;
        f.host.answer = [answer = c.answer](const HostCall &) { return answer; };
        const Outcome out = f.run(f.client.get(c.path));
        switch (c.expect) {
        case Expect::Reply:
            ASSERT_TRUE(out.reply.has_value());
            EXPECT_FALSE(out.error);
            break;
        case Expect::None:
            EXPECT_FALSE(out.reply.has_value());
            EXPECT_FALSE(out.error);
            break;
        case Expect::Connection:
        case Expect::Channel: {
            const auto error = out.errorAs<RequestError>();
            // ASSERT guards the dereferences below; when it fails it leaves the whole test, so
            // later rows do not run.
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(error->kind(), c.expect == Expect::Connection ? RequestError::Kind::Connection : RequestError::Kind::Channel);
            EXPECT_EQ(error->path(), c.path);
            // Code that catches OVUnSuccessException to show a service's refusal must not receive
            // a transport failure.
            EXPECT_FALSE(out.errorAs<OVUnSuccessException>().has_value());
            break;
        }
        case Expect::Unsuccessful: {
            const auto error = out.errorAs<OVUnSuccessException>();
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(error->kind(), RequestError::Kind::Unsuccessful);
            EXPECT_EQ(error->path(), c.path);
            break;
        }
        case Expect::TypeError:
            EXPECT_TRUE(out.errorAs<ReplyTypeError>().has_value());
            // A handler written for request failures must not pick up a malformed reply.
            EXPECT_FALSE(out.errorAs<RequestError>().has_value());
            break;
        }
        EXPECT_EQ(f.feedback->toasts, c.toasts);
        EXPECT_EQ(f.feedback->loadingDismissals, c.loadingDismissals);
        EXPECT_TRUE(f.alert->shown.isEmpty());
    }
}

TEST(ReplyRules, ErrorsCarryWhatCallersRead) {
    RequestFixture f;
    f.host.answer = [](const HostCall &) { return engine::MethodResponse::error("bad", "went wrong", 5); };
    auto channel = f.get("/app/c").errorAs<RequestError>();
    // The host's own error is kept only for a channel failure; the unsuccessful reply further down
    // has none.
    ASSERT_TRUE(channel && channel->channelResponse());
    EXPECT_EQ(channel->channelResponse()->code, "bad");
    EXPECT_EQ(channel->channelResponse()->message, "went wrong");

    f.host.answerWith(envelope("500", "Server busy"));
    auto unsuccessful = f.get("/app/u").errorAs<OVUnSuccessException>();
    ASSERT_TRUE(unsuccessful);
    EXPECT_EQ(unsuccessful->message(), "Server busy");
    EXPECT_EQ(unsuccessful->toString(), "UnSuccessException:Server busy");
    EXPECT_FALSE(unsuccessful->channelResponse());

    f.host.answerWith(QVariantMap{{"code", "500"}});
    unsuccessful = f.get("/app/u").errorAs<OVUnSuccessException>();
    ASSERT_TRUE(unsuccessful);
    // A reply without a message leaves it unset rather than empty, and the text form then prints
    // "null".
    EXPECT_FALSE(unsuccessful->message());
    EXPECT_EQ(unsuccessful->toString(), "UnSuccessException:null");
}

TEST(ReplyRules, WithoutAChannelTheCallFailsAsAChannelFailure) {
    RequestFixture f;
    // With no channel installed the call still ends, with the same not-implemented response a host
    // gives for a method it lacks.
    OrVaneChannel::install(nullptr);
    const auto error = f.get("/app/a").errorAs<RequestError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), RequestError::Kind::Channel);
    EXPECT_TRUE(error->channelResponse()->isNotImplemented());
}

// A client that goes while its request is out is left alone when the answer comes (a failure
// would dismiss its loading box): the caller gets a channel failure.
TEST(ReplyRules, AnAnswerAfterTheClientWentFailsTheCallerAndTouchesNothing) {
    engine::Messenger messenger;
    engine::BinaryReply held;
    // The handler keeps the reply callback instead of calling it, so the test decides when the
    // answer arrives.
    messenger.setHandler(engine::Side::Host, OrVaneChannel::kName,
                         [&held](const QByteArray &, engine::BinaryReply reply) { held = std::move(reply); });
    OrVaneChannel::install(&messenger);
    // Outcome and runner are declared outside the block below because both must outlive the
    // client.
    auto out = std::make_shared<Outcome>();
    std::optional<QCoro::Task<void>> runner;
    {
        RequestClientParts parts({QStringLiteral("https://api.test/")});
        runner = capture(parts.client.get(QStringLiteral("/app/a")), out);
        // The client may go only after the request has reached the host; otherwise no answer would
        // be outstanding.
        ASSERT_TRUE(waitUntil([&held] { return bool(held); }));
    }
    // The client is already destroyed here, and the waiting caller must still be resumed.
    engine::MethodResult(std::move(held)).respond(engine::MethodResponse::error("bad", "went wrong"));
    ASSERT_TRUE(waitUntil([&out] { return out->done; }));
    const auto error = out->errorAs<RequestError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), RequestError::Kind::Channel);
    EXPECT_EQ(error->path(), QStringLiteral("/app/a"));
    // The messenger is a local of this test, so the channel must let go of it before it is
    // destroyed.
    OrVaneChannel::install(nullptr);
}

TEST(ReplyRules, NestedMapsComeBackWithTextKeys) {
    RequestFixture f;
    // Keys that are a number and a flag, placed both directly under a key and inside a list, show
    // that the conversion goes down through maps and lists: 2 becomes "2" and true becomes "true",
    // while a plain element such as 3 stays as it is.
    const engine::EncodableMap inner{{2, "two"}, {true, "yes"}};
    const engine::EncodableMap outer{{"code", "0"},
                                     {1, "one"},
                                     {"data", QVariant::fromValue(inner)},
                                     {"list", QVariantList{QVariant::fromValue(inner), 3}}};
    f.host.answerWith(QVariant::fromValue(outer));
    const Outcome out = f.get("/app/a");
    ASSERT_TRUE(out.reply);
    const QVariantMap expectedInner{{"2", "two"}, {"true", "yes"}};
    EXPECT_EQ(out.reply->value("1"), "one");
    EXPECT_EQ(out.reply->value("data"), expectedInner);
    EXPECT_EQ(out.reply->value("list"), (QVariantList{expectedInner, 3}));
}

TEST(ReplyRules, TheSameMessageIsToastedOncePerTenSeconds) {
    ScopedShared<Clock, FakeClock> clock;  // the toast memory's repeat window runs on it
    RequestFixture f;
    f.host.answerWith(envelope("500", "Server busy"));
    int raised = 0;
    auto request = [&](qint64 atMs) {
        clock->advanceTo(std::chrono::milliseconds(atMs));
        // Counts exceptions apart from toasts: holding back a repeated toast must not hide the
        // failure from the caller.
        if (f.get("/app/a").errorAs<OVUnSuccessException>()) ++raised;
    };
    request(0);
    request(3000);
    EXPECT_EQ(f.feedback->toasts, QStringList{"Server busy"});
    EXPECT_EQ(raised, 2);
    // 11000 is past ten seconds from the toast at 0 but only 8000 after the refused one at 3000,
    // so the window runs from the last toast shown.
    request(11000);
    EXPECT_EQ(f.feedback->toasts, (QStringList{"Server busy", "Server busy"}));
    EXPECT_EQ(raised, 3);
}

// Shown at 0, the text is refused at 8000 and 9999 and allowed at exactly 10000. Had the refusal
// at 8000 restarted the window, it would have stayed closed until 18000.
TEST(ToastMemory, ARefusalDoesNotRestartTheWindow) {
    ScopedShared<Clock, FakeClock> clock;
    ToastMemory memory;
    EXPECT_TRUE(memory.allow(QString("a")));
    clock->advanceTo(std::chrono::milliseconds(8000));
    EXPECT_FALSE(memory.allow(QString("a")));
    clock->advanceTo(std::chrono::milliseconds(9999));
    EXPECT_FALSE(memory.allow(QString("a")));
    clock->advanceTo(std::chrono::milliseconds(10000));
    EXPECT_TRUE(memory.allow(QString("a")));
    clock->advanceTo(std::chrono::milliseconds(10001));
    EXPECT_TRUE(memory.allow(QString("b")));  // another text shows at once
    // Only one text is remembered: "a" was shown 1 ms earlier, but "b" has replaced it since.
    EXPECT_TRUE(memory.allow(QString("a")));  // and becomes the one remembered
    EXPECT_FALSE(memory.allow(QString("")));
    EXPECT_FALSE(memory.allow(std::nullopt));
    EXPECT_FALSE(memory.allow(QString("a")));  // empty ones changed nothing
}

TEST(OVBaseResponse, ReadsTheEnvelope) {
    struct Case {
        const char *name;
        QVariantMap map;
        QString code;
        std::optional<QString> message;
        bool success;
    };
    // The code is always compared as text, so 200 reads as "200", and a missing or null one
    // becomes the text "null", which is no success. "2000" guards against matching by prefix.
    const Case cases[] = {
        {"text 0", {{"code", "0"}, {"msg", "ok"}}, "0", "ok", true},
        {"number 200", {{"code", 200}}, "200", std::nullopt, true},
        {"64-bit number", {{"code", qlonglong(401)}}, "401", std::nullopt, false},
        {"missing code", {{"message", "m"}}, "null", "m", false},
        {"null code", {{"code", QVariant()}}, "null", std::nullopt, false},
        {"msg wins over message", {{"code", "1"}, {"msg", "a"}, {"message", "b"}}, "1", "a", false},
        {"text 2000", {{"code", "2000"}}, "2000", std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const OVBaseResponse r = OVBaseResponse::fromJson(c.map);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.success(), c.success);
    }
    // The payload stays available as a map, and the text form prints it as compact JSON.
    const OVBaseResponse r = OVBaseResponse::fromJson({{"code", "0"}, {"msg", "ok"}, {"data", QVariantMap{{"k", 1}}}});
    EXPECT_EQ(r.data, (QVariantMap{{"k", 1}}));
    EXPECT_EQ(r.toString(), "BaseResponse{code: 0, message: ok, data: {\"k\":1}}");
}
