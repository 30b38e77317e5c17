/*
 * Sends scripts with their arguments to the host's convertSingboxConfig call and checks the reply
 * that the script's toSingBox function leads to. The tests start with argument passing and error
 * replies, go on to limits on time and memory, and end with what may carry over between runs and
 * threads. request builds a complete, valid argument map that a test then alters where it needs
 * to, so a failure points at that change. The worker tests also watch the process from outside,
 * through timers, /proc and thread ids, while a conversion is under way.
 */
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <unistd.h>

#include "host/config_conversion_runner.h"
#include "tests/host/conversion_thread.h"
#include "tests/host/host_fixture.h"
#include "tests/support/busy_processor.h"
#include "tests/support/scoped_shared.h"

using ov::host::ConfigConversionRunner;
using ov::test::HostFixture;

namespace {

// Returns its arguments as JSON so a test can see each one by name. kinds adds the JavaScript
// types, because a template passed on as unparsed text would otherwise be harder to tell from a
// parsed one.
const QString kEchoScript = QStringLiteral(
    "function toSingBox(nodes, mode, uuid, template, convertIplc, ptType, handshakeDomain) {"
    "  return JSON.stringify({nodes: nodes, mode: mode, uuid: uuid, template: template,"
    "                         convertIplc: convertIplc, ptType: ptType, handshakeDomain: handshakeDomain,"
    "                         kinds: [Array.isArray(nodes), typeof template, typeof convertIplc]});"
    "}");

// The node list and the template travel as JSON texts, convertIplc as a real boolean. The key
// "sampleJsoan" has to be spelled this way, as the host looks it up by that name;
// BadArgumentsGetNoReply shows that a map without it gets no answer.
QVariantMap request(const QString &script) {
    return {
        {"injectJS", script},
        {"sampleJsoan", QStringLiteral(R"({"outbounds":[{"tag":"direct"}],"n":1.5})")},
        {"nodeList", QStringLiteral(R"([{"ip":"10.0.0.1","port":443},{"ip":"10.0.0.2","port":8443}])")},
        {"uuid", QStringLiteral("0b5e-uuid")},
        {"mode", QStringLiteral("anytls")},
        {"convertIplc", true},
        {"ptType", QStringLiteral("vless")},
        {"handshakeDomain", QStringLiteral("hs.example.com")},
    };
}

// A reply that is not a JSON object gives an empty object here, so the comparisons that follow
// fail instead of the parsing.
QJsonObject parsed(const ov::engine::MethodResponse &r) {
    return QJsonDocument::fromJson(r.value.toString().toUtf8()).object();
}

}  // namespace

TEST(ConvertSingboxConfig, ArgumentsReachTheFunctionAsValuesInOrder) {
    HostFixture f;
    auto r = f.call(QStringLiteral("convertSingboxConfig"), request(kEchoScript));
    ASSERT_TRUE(r && r->isSuccess());
    // The reply has to be the script's text itself and not a map decoded from it.
    ASSERT_EQ(r->value.typeId(), QMetaType::QString);
    const QJsonObject o = parsed(*r);
    EXPECT_EQ(o["nodes"].toArray().size(), 2);
    EXPECT_EQ(o["nodes"].toArray()[1].toObject()["port"].toInt(), 8443);
    EXPECT_EQ(o["mode"].toString(), "anytls");
    EXPECT_EQ(o["uuid"].toString(), "0b5e-uuid");
    EXPECT_EQ(o["template"].toObject()["outbounds"].toArray()[0].toObject()["tag"].toString(), "direct");
    // Compared as a QJsonValue, so the text "true" or the number 1 would not pass as the boolean.
    EXPECT_EQ(o["convertIplc"], QJsonValue(true));
    EXPECT_EQ(o["ptType"].toString(), "vless");
    EXPECT_EQ(o["handshakeDomain"].toString(), "hs.example.com");
    // true means nodes is an array; "object" means the template was parsed before the call. A
    // template handed over as text would give "string".
    EXPECT_EQ(o["kinds"].toArray(), (QJsonArray{true, "object", "boolean"}));
}

TEST(ConvertSingboxConfig, TextsWithQuotesAndBreaksArriveUnchanged) {
    HostFixture f;
    const QString script = QStringLiteral("function toSingBox(n,m,u,t,c,p,h){return JSON.stringify({u:u,h:h,p:p})}");
    // These texts would end a string literal, start a template placeholder or break a line if they
    // were pasted into script source. They arrive unchanged only when passed as values.
    const QString uuids[] = {
        QStringLiteral("a'b"), QStringLiteral("x\"); throw 1; (\""), QStringLiteral("line\nbreak\\back'slash`${x}"),
        QStringLiteral("\u4e2d\u6587 \U0001F600"), QString(QLatin1String("")),
    };
    for (const QString &uuid : uuids) {
        SCOPED_TRACE(uuid.toStdString());
        QVariantMap args = request(script);
        args["uuid"] = uuid;
        // The extra quote makes this argument differ from uuid, so a mix-up of the two shows as
        // well as a lost character.
        args["handshakeDomain"] = uuid + QStringLiteral("'");
        args["ptType"] = QStringLiteral("')//");
        auto r = f.call(QStringLiteral("convertSingboxConfig"), args);
        ASSERT_TRUE(r && r->isSuccess());
        const QJsonObject o = parsed(*r);
        EXPECT_EQ(o["u"].toString(), uuid);
        EXPECT_EQ(o["h"].toString(), uuid + "'");
        EXPECT_EQ(o["p"].toString(), "')//");
    }
}

TEST(ConvertSingboxConfig, ReplyIsTheTextFormOfTheValue) {
    HostFixture f;
    struct Case {
        const char *body;
        QVariant expected;
    };
    // Follows JavaScript's own conversion to text: an object without a toString of its own becomes
    // "[object Object]", and null becomes the word "null". Only a function that returns nothing
    // gives a QVariant without a value.
    const Case cases[] = {
        {"return '{\"log\":{}}';", QStringLiteral("{\"log\":{}}")},  // exactly the text returned
        {"return 5;", QStringLiteral("5")},
        {"return {};", QStringLiteral("[object Object]")},
        {"return null;", QStringLiteral("null")},
        {"return '';", QString(QLatin1String(""))},
        {"", QVariant()},  // no value: null
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        auto r = f.call(QStringLiteral("convertSingboxConfig"),
                        request(QStringLiteral("function toSingBox(){ %1 }").arg(QLatin1String(c.body))));
        ASSERT_TRUE(r && r->isSuccess());
        // The type is checked on its own to keep an empty text apart from no value: the first is a
        // QString, the second has no type at all.
        EXPECT_EQ(r->value.typeId(), c.expected.typeId());
        EXPECT_EQ(r->value, c.expected);
    }
}

TEST(ConvertSingboxConfig, EveryThrownValueBecomesTheErrorReply) {
    HostFixture f;
    struct Case {
        const char *script;
        QString message;  // null: the exception has no text form
    };
    // Thrown values need not be Error objects, so plain texts, numbers, undefined and null each
    // have their row. For the object whose toString throws, even asking for the message fails,
    // which is why a null text is expected there.
    const Case cases[] = {
        {"function toSingBox(){ throw 'x'; }", QStringLiteral("x")},
        {"function toSingBox(){ throw 42; }", QStringLiteral("42")},
        {"function toSingBox(){ throw undefined; }", QStringLiteral("undefined")},
        {"function toSingBox(){ throw null; }", QStringLiteral("null")},
        {"function toSingBox(){ throw new TypeError('bad node'); }", QStringLiteral("TypeError: bad node")},
        {"function toSingBox(){ throw {toString: function(){ throw 1; }}; }", QString()},
        {"function toSingBox(){ return missing.x; }", QStringLiteral("ReferenceError: missing is not defined")},
        {"function toSingBox(){ function r(){ return r() + 1; } return r(); }",
         QStringLiteral("RangeError: Maximum call stack size exceeded.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        // Created anew for each row, so the count of one line below covers this call alone.
        ov::test::WarningCollector warnings;
        auto r = f.call(QStringLiteral("convertSingboxConfig"), request(QLatin1String(c.script)));
        ASSERT_TRUE(r && r->isError());
        EXPECT_EQ(r->code, "convertSingboxConfig");
        EXPECT_EQ(r->message, c.message);
        // QString treats a null and an empty text as equal in ==, so the comparison above could
        // not tell a missing message from an empty one.
        EXPECT_EQ(r->message.isNull(), c.message.isNull());
        EXPECT_FALSE(r->details.isValid());
        const QStringList lines = warnings.lines().filter(QStringLiteral("orvaneTunnel convertSingboxConfig JS error: "));
        // One failed call may log one line; a second would mean that the same exception was
        // reported twice.
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("orvaneTunnel convertSingboxConfig JS error: ")));
    }
}

TEST(ConvertSingboxConfig, BrokenScriptsGiveTheErrorReply) {
    HostFixture f;
    struct Case {
        const char *name;
        QVariantMap args;
        const char *messageStart;
    };
    QVariantMap badNodes = request(kEchoScript);
    badNodes["nodeList"] = QStringLiteral("[{\"ip\":");
    QVariantMap badTemplate = request(kEchoScript);
    // An empty text is not valid JSON, so the template fails to parse just as the cut-off node
    // list does.
    badTemplate["sampleJsoan"] = QString(QLatin1String(""));
    // Only the start of the message is compared, since the rest is the engine's wording. The kind
    // of error is what tells the causes apart: TypeError when toSingBox cannot be called,
    // SyntaxError when an argument cannot be parsed.
    const Case cases[] = {
        // The script does not load, so calling the missing function is the last exception.
        {"syntax error", request(QStringLiteral("function toSingBox( {")), "TypeError"},
        {"no entry function", request(QStringLiteral("function toSingbox(){ return '{}'; }")), "TypeError"},
        {"entry is not a function", request(QStringLiteral("var toSingBox = '{}';")), "TypeError"},
        {"empty script", request(QString(QLatin1String(""))), "TypeError"},
        {"node list not JSON", badNodes, "SyntaxError"},
        {"template not JSON", badTemplate, "SyntaxError"},
        // A script that fails while loading fails the call even when the function then succeeds.
        {"throw while loading", request(kEchoScript + QStringLiteral("\nthrow 'loading failed';")), "loading failed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto r = f.call(QStringLiteral("convertSingboxConfig"), c.args);
        ASSERT_TRUE(r && r->isError());
        EXPECT_EQ(r->code, "convertSingboxConfig");
        EXPECT_TRUE(r->message.startsWith(QLatin1String(c.messageStart))) << r->message.toStdString();
    }
}

// Function declarations are set up before a script's first statement runs, so toSingBox exists
// although loading ends in throw 'first'. The host still calls it, and the exception from that
// call replaces the earlier one.
TEST(ConvertSingboxConfig, TheLastExceptionIsReported) {
    HostFixture f;
    auto r = f.call(QStringLiteral("convertSingboxConfig"),
                    request(QStringLiteral("function toSingBox(){ throw 'second'; }\nthrow 'first';")));
    ASSERT_TRUE(r && r->isError());
    EXPECT_EQ(r->message, "second");
}

TEST(ConvertSingboxConfig, AStrictModeScriptStillDefinesItsGlobalFunction) {
    HostFixture f;
    // In strict mode an eval keeps its function declarations to itself, so toSingBox would not
    // become global if the script were run that way. The const has to stay reachable as well,
    // because the function reads prefix when it is called after loading.
    const QString script = QStringLiteral(
        "'use strict';\n"
        "const prefix = 'nodes: ';\n"
        "function toSingBox(nodes) { return prefix + nodes.length; }");
    auto r = f.call(QStringLiteral("convertSingboxConfig"), request(script));
    ASSERT_TRUE(r && r->isSuccess()) << r->message.toStdString();
    EXPECT_EQ(r->value.toString(), "nodes: 2");

    // Whatever a script throws while it loads is reported, though its function then succeeds.
    struct Case {
        const char *thrown;
        QString message;  // null: the exception has no text form
    };
    // undefined and null matter most here: a check that takes such a value for "nothing was
    // thrown" would let the call succeed with '{}'.
    const Case cases[] = {
        {"'strict'", QStringLiteral("strict")},
        {"undefined", QStringLiteral("undefined")},
        {"null", QStringLiteral("null")},
        {"new RangeError('r')", QStringLiteral("RangeError: r")},
        {"{toString: function(){ throw 1; }}", QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.thrown);
        r = f.call(QStringLiteral("convertSingboxConfig"),
                   request(QStringLiteral("'use strict';\nfunction toSingBox() { return '{}'; }\nthrow %1;")
                               .arg(QLatin1String(c.thrown))));
        ASSERT_TRUE(r && r->isError());
        EXPECT_EQ(r->message, c.message);
        // Tells the exception without a text form from one with an empty message, which == on
        // QString does not do.
        EXPECT_EQ(r->message.isNull(), c.message.isNull());
    }
}

TEST(ConvertSingboxConfig, StructuredCloneMakesADeepCopy) {
    HostFixture f;
    // Changes the copy's nested tag and then reads the original's. With a shallow copy both would
    // share the outbounds array, and original would come back as "changed".
    const QString script = QStringLiteral(
        "function toSingBox(n, m, u, t) {"
        "  var copy = structuredClone(t);"
        "  var same = JSON.stringify(copy) === JSON.stringify(t);"
        "  copy.outbounds[0].tag = 'changed';"
        "  return JSON.stringify({same: same, original: t.outbounds[0].tag});"
        "}");
    auto r = f.call(QStringLiteral("convertSingboxConfig"), request(script));
    ASSERT_TRUE(r && r->isSuccess());
    // same was computed before the change, so it compares the untouched copy with its source.
    EXPECT_EQ(parsed(*r), (QJsonObject{{"same", true}, {"original", "direct"}}));
}

TEST(ConvertSingboxConfig, NothingSurvivesIntoTheNextCall) {
    HostFixture f;
    // Counts in two places: a global variable and a property on Object.prototype. In a fresh
    // engine both start from nothing, giving "1,1"; if either outlived the first call, the second
    // would show a 2 in its place.
    const QString script = QStringLiteral(
        "var runs = (typeof runs === 'undefined') ? 1 : runs + 1;"
        "Object.prototype.leaked = (Object.prototype.leaked || 0) + 1;"
        "function toSingBox(){ return String(runs) + ',' + ({}).leaked; }");
    for (int i = 0; i < 2; ++i) {
        auto r = f.call(QStringLiteral("convertSingboxConfig"), request(script));
        ASSERT_TRUE(r && r->isSuccess());
        EXPECT_EQ(r->value.toString(), "1,1");
    }
}

TEST(ConvertSingboxConfig, ScriptCannotBreakTheArgumentHandOver) {
    HostFixture f;
    // The replacements take effect while the script loads, before toSingBox is called. Parsing the
    // node list, calling the function and turning its result into text must therefore not go
    // through the script's versions of JSON.parse, Reflect.apply or String.
    const QString script = QStringLiteral(
        "JSON.parse = function(){ throw 'tampered'; };"
        "String = function(){ return 'tampered'; };"
        "Reflect.apply = function(){ throw 'tampered'; };"
        "function toSingBox(nodes){ return nodes.length + ' nodes'; }");
    auto r = f.call(QStringLiteral("convertSingboxConfig"), request(script));
    ASSERT_TRUE(r && r->isSuccess());
    EXPECT_EQ(r->value.toString(), "2 nodes");
}

TEST(ConvertSingboxConfig, BadArgumentsGetNoReply) {
    HostFixture f;
    const char *textKeys[] = {"injectJS", "sampleJsoan", "nodeList", "uuid", "mode", "ptType", "handshakeDomain"};
    // Collects 21 argument sets: three that are not maps, two for each of the seven text keys,
    // three wrong values for convertIplc and one map without it.
    QList<QVariant> bad = {QVariant(), QVariant(QStringLiteral("{}")), QVariant(QVariantList{})};
    for (const char *key : textKeys) {
        QVariantMap missing = request(kEchoScript);
        missing.remove(QLatin1String(key));
        bad << missing;
        QVariantMap wrongType = request(kEchoScript);
        // A number is refused although it could be converted to text; the host takes no argument
        // of another type.
        wrongType[QLatin1String(key)] = 1;
        bad << wrongType;
    }
    // convertIplc must be a boolean. The text "true", the number 1 and a null are each refused,
    // not converted.
    for (const QVariant &iplc : {QVariant(QStringLiteral("true")), QVariant(1), QVariant()}) {
        QVariantMap args = request(kEchoScript);
        args["convertIplc"] = iplc;
        bad << args;
    }
    QVariantMap noIplc = request(kEchoScript);
    noIplc.remove("convertIplc");
    bad << noIplc;

    for (const QVariant &args : bad) {
        SCOPED_TRACE(QJsonDocument::fromVariant(args).toJson(QJsonDocument::Compact).toStdString());
        // The short wait of 50 is enough to notice a reply, and keeps the 21 calls that end
        // without one to about a second.
        EXPECT_FALSE(f.call(QStringLiteral("convertSingboxConfig"), args, 50).has_value());
    }
    // The host is still there for a good call.
    auto r = f.call(QStringLiteral("convertSingboxConfig"), request(kEchoScript));
    EXPECT_TRUE(r && r->isSuccess());
}

TEST(ConvertSingboxConfig, RunawayScriptsAreStoppedAndTheHostGoesOn) {
    HostFixture f;
    // Replaces the default of 10 s so that four endless scripts can be stopped within a short
    // test.
    f.plugin.conversionRunner().setTimeLimit(std::chrono::milliseconds(200));
    // The loops sit in different places: in the function, in the loading part, inside a catch that
    // starts over, and before a finally that tries to return a result. The last one must still end
    // as an error, although '{}' would otherwise be a valid reply.
    const char *scripts[] = {
        "function toSingBox(){ for(;;){} }",
        "while (true) {}\nfunction toSingBox(){ return '{}'; }",
        "function toSingBox(){ for(;;){ try { for(;;){} } catch (e) {} } }",  // swallows what it can
        "function toSingBox(){ try { for(;;){} } finally { return '{}'; } }",
    };
    for (const char *script : scripts) {
        SCOPED_TRACE(script);
        QElapsedTimer timer;
        timer.start();
        auto r = f.call(QStringLiteral("convertSingboxConfig"), request(QLatin1String(script)), 5000);
        ASSERT_TRUE(r.has_value());
        // Far above the 200 ms limit to leave room for a slow machine, yet below the 5000 given to
        // the call, so a stop that comes late is noticed.
        EXPECT_LT(timer.elapsed(), 3000);
        ASSERT_TRUE(r->isError());
        EXPECT_EQ(r->code, "convertSingboxConfig");
        EXPECT_FALSE(r->message.isEmpty());
    }
    // Stopping a script must not leave the runner stopped: the next request has to run normally
    // and bring its own result.
    auto after = f.call(QStringLiteral("convertSingboxConfig"), request(kEchoScript));
    ASSERT_TRUE(after && after->isSuccess());
    EXPECT_EQ(parsed(*after)["uuid"].toString(), "0b5e-uuid");
}

TEST(ConvertSingboxConfig, TheTimeLimitGrowsWithTheInput) {
    HostFixture f;
    f.plugin.conversionRunner().setTimeLimit(std::chrono::milliseconds(200));
    const QString runaway = QStringLiteral("function toSingBox(){ for(;;){} }");
    struct Case {
        qsizetype nodeListChars;  // two bytes each
        const char *message;
    };
    // The message names the limit in force, so the growth can be checked exactly without measuring
    // time. 512 * 1024 characters of two bytes are 1 MiB, which turns 200 ms into 1200 ms.
    const Case cases[] = {
        {2, "Error: script stopped after 200 ms of processor time"},
        {512 * 1024, "Error: script stopped after 1200 ms of processor time"},  // a megabyte more: a second more
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nodeListChars);
        QVariantMap args = request(runaway);
        // Pads an empty JSON array with spaces to the exact length: 2 gives "[]", and larger
        // values stay valid JSON. The size grows while the script still receives zero nodes.
        args["nodeList"] = QString(u'[') + QString(c.nodeListChars - 2, u' ') + u']';
        auto r = f.call(QStringLiteral("convertSingboxConfig"), args, 60000);
        ASSERT_TRUE(r && r->isError());
        EXPECT_EQ(r->message, QLatin1String(c.message));
    }
}

TEST(ConvertSingboxConfig, HugeArgumentsRoundTrip) {
    HostFixture f;
    QVariantMap args = request(QStringLiteral(
        "function toSingBox(n, m, u, t){ return JSON.stringify({nodes: n.length, u: u.length, t: t.pad.length}); }"));
    QString nodes = QStringLiteral("[");
    for (int i = 0; i < 20000; ++i)
        nodes += QStringLiteral("%1{\"ip\":\"10.0.%2.%3\",\"port\":443,\"country\":\"JP\"}")
                     .arg(i ? "," : "")
                     .arg(i / 256)
                     .arg(i % 256);
    nodes += u']';
    args["nodeList"] = nodes;
    args["uuid"] = QString(4 * 1024 * 1024, u'u');
    args["sampleJsoan"] = QStringLiteral("{\"pad\":\"%1\"}").arg(QString(1024 * 1024, u'p'));
    auto r = f.call(QStringLiteral("convertSingboxConfig"), args, 20000);
    ASSERT_TRUE(r && r->isSuccess());
    // The script returns lengths only, which keeps the reply small; a text cut short on its way in
    // would show as a smaller number.
    EXPECT_EQ(parsed(*r), (QJsonObject{{"nodes", 20000}, {"u", 4 * 1024 * 1024}, {"t", 1024 * 1024}}));
}

TEST(ConvertSingboxConfig, AnErrorThatIsOnlyTheScriptsLastValueIsNoFailure) {
    HostFixture f;
    // Each ending leaves an Error object as the script's last value without an uncaught throw.
    // Looking at the type of that value is therefore not enough to decide whether loading failed.
    const char *endings[] = {
        "new Error('made, not thrown');",
        "var e = new TypeError('kept'); e",
        "(function () { try { throw new Error('caught'); } catch (e) { return e; } })()",
        "new Error('last') // with a comment at the very end",
    };
    for (const char *ending : endings) {
        SCOPED_TRACE(ending);
        // The ending comes last and has no line break after it. With the one that closes in a
        // comment, anything appended on the same line would become part of that comment.
        const QString script = QStringLiteral("function toSingBox(){ return 'fine'; }\n") + QLatin1String(ending);
        auto r = f.call(QStringLiteral("convertSingboxConfig"), request(script));
        ASSERT_TRUE(r && r->isSuccess()) << r->message.toStdString();
        EXPECT_EQ(r->value.toString(), "fine");
    }
    // Thrown, it still fails the call.
    auto r = f.call(QStringLiteral("convertSingboxConfig"),
                    request(QStringLiteral("function toSingBox(){ return 'fine'; }\nthrow new Error('thrown');")));
    // The counterpart to the loop: the same kind of object, this time thrown, has to be recognised
    // as a failure.
    ASSERT_TRUE(r && r->isError());
    EXPECT_EQ(r->message, "Error: thrown");
}

namespace {

// The longest time the main thread went without handling its 5 ms timer, while alive.
class MainThreadGap {
public:
    MainThreadGap() {
        // Qt may shift a coarse timer to group wake-ups; a precise one keeps that shift out of the
        // measured gap.
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // restart returns the time since the last tick and begins the next interval in one
            // step, so no time is lost between the two.
            longest_ = std::max(longest_, since_.restart());
        });
        // Starts before the timer, so a block that comes before the first tick is measured too.
        since_.start();
        timer_.start(5);
    }
    // Includes the interval still open. If the thread was blocked until just now, no tick has
    // recorded that time yet, and longest_ alone would miss it.
    qint64 longestMs() const { return std::max(longest_, since_.elapsed()); }

private:
    QTimer timer_;
    QElapsedTimer since_;
    qint64 longest_ = 0;
};

// The second field of statm is the resident size in pages, so 2560 pages of 4096 bytes give
// 10485760. Returns 0 when the file cannot be opened or has too few fields.
qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : 0;
}

}  // namespace

TEST(ConversionWorker, TheUiThreadKeepsRunningWhileScriptsWork) {
    HostFixture f;
    const QString busy = QStringLiteral(
        "function toSingBox(n, m, u){ var end = Date.now() + 1500; while (Date.now() < end) {} return u; }");
    // Has to exist before the first call is sent, so that time spent blocked inside invokeMethod
    // counts as well.
    MainThreadGap gap;
    // Three at once: each answered, one after the other, with its own arguments.
    QStringList answers;
    // Each script returns its own uuid after 1.5 s of work, so the order of the answers shows both
    // that the runs are queued and that their arguments are not mixed.
    for (const char *uuid : {"first", "second", "third"}) {
        QVariantMap args = request(busy);
        args["uuid"] = QString::fromLatin1(uuid);
        f.app.invokeMethod(QStringLiteral("convertSingboxConfig"), args,
                           [&answers](const ov::engine::MethodResponse &r) { answers << r.value.toString(); });
    }
    ASSERT_TRUE(ov::test::waitUntil([&] { return answers.size() == 3; }, 20000));
    EXPECT_EQ(answers, (QStringList{"first", "second", "third"}));
    // 750 ms is half of one script's run. If even one of them held this thread from start to end,
    // the gap would be about 1500 ms.
    EXPECT_LT(gap.longestMs(), 750) << "the UI thread waited for a script";
}

TEST(ConversionWorker, AScriptThatKeepsTakingMemoryIsStoppedAtTheLimit) {
    HostFixture f;
    // 64 MiB, the value that the expected message below names as "64 MB".
    constexpr qint64 kLimit = 64 * 1024 * 1024;
    f.plugin.conversionRunner().setMemoryLimitBytes(kLimit);
    // Only the memory bound can stop it in time.
    f.plugin.conversionRunner().setTimeLimit(std::chrono::milliseconds(60000));
    // Measured after the fixture is set up, so the growth compared below leaves out what the host
    // itself already takes.
    const qint64 before = residentBytes();
    qint64 peak = before;
    QTimer sampler;
    // The timer fires only while this thread handles events, so the peak is sampled during the
    // wait for the reply and not inside the script.
    QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, residentBytes()); });
    sampler.start(5);

    QElapsedTimer clock;
    clock.start();
    auto r = f.call(QStringLiteral("convertSingboxConfig"),
                    request(QStringLiteral("function toSingBox(){ var keep = [];"
                                           " for (;;) keep.push(new Array(4000).fill(keep.length)); }")),
                    30000);
    ASSERT_TRUE(r.has_value());
    // Well below the 60 s time limit, so a stop within this bound cannot have come from running
    // out of time.
    EXPECT_LT(clock.elapsed(), 20000);
    ASSERT_TRUE(r->isError());
    EXPECT_EQ(r->message, "Error: script stopped past 64 MB of memory");
    // Bounded: the limit, the watch's 10 ms of slack and what the sanitizers add, never gigabytes.
    EXPECT_LT(peak - before, kLimit + 384 * 1024 * 1024);

    // The host goes on converting.
    auto after = f.call(QStringLiteral("convertSingboxConfig"), request(kEchoScript), 5000);
    ASSERT_TRUE(after && after->isSuccess());
}

TEST(ConversionWorker, ScriptsStillRunningStopWithTheirOwner) {
    // Held by pointer so the test can destroy the host halfway through, while calls are still
    // open.
    auto f = std::make_unique<HostFixture>();
    // answered counts replies of any kind, closed just those that say "not implemented". Comparing
    // the two at the end shows whether a conversion result slipped in.
    int answered = 0, closed = 0;
    for (int i = 0; i < 3; ++i)
        f->app.invokeMethod(QStringLiteral("convertSingboxConfig"), request(QStringLiteral("function toSingBox(){ for(;;){} }")),
                            [&](const ov::engine::MethodResponse &r) {
                                ++answered;
                                if (r.isNotImplemented()) ++closed;
                            });
    // nothing to await: a script in its endless loop shows no sign; the calls reach the runner
    // and their scripts start meanwhile
    ov::test::spin(100);
    QElapsedTimer clock;
    clock.start();
    // One script is in its loop and the others may still be queued. Waiting for each to reach its
    // limit could take up to 30 s, far more than the bound below allows.
    f.reset();  // the default time limit is 10 s; the owner does not wait for it
    EXPECT_LT(clock.elapsed(), 3000);
    // Replies may be delivered after the owner is gone, so the count is awaited and not read
    // straight after reset.
    ASSERT_TRUE(ov::test::waitUntil([&] { return answered == 3; }));
    EXPECT_EQ(closed, 3) << "the channel closed with its owner: no conversion result comes";
}

namespace {

// What a script sees of the engine when it loads: built-ins, globals, the last match, and what
// iterating arrays, texts, maps, sets and generators yields.
const QString kProbe = QStringLiteral(
    "var counter = (typeof counter === 'number') ? counter + 1 : 1;"
    "function* pair() { yield 4; yield 5; }"
    "var seen = [counter, typeof implicitGlobal, typeof viaThis, String(JSON.parse).indexOf('native') >= 0,"
    "            typeof [].map, typeof [].filter, ({}).leaked, [].extra, Object.getPrototypeOf(Math) === Object.prototype,"
    "            Object.isFrozen(Math), Object.isExtensible(Array.prototype), RegExp.$1, Math.max.tag,"
    "            (function () { var out = []; for (var x of [1, 2]) out.push(x); return out.join('+'); })(),"
    "            [...'ab'].join('+'), [...new Map([[1, 2]])].join('+'), [...new Set([3])].join('+'),"
    "            [...pair()].join('+'), pair().next().value, [...[6].entries()].join('+'), (function* () {}).leaked,"
    "            Object.getOwnPropertyNames(this).sort().join(' ')].join();"
    "function toSingBox() { return seen; }\n");

// Each changes what a fresh engine has, most of it out of reach from the global object; none may
// show in the next run.
const char *const kTampering[] = {
    "implicitGlobal = 1; this.viaThis = 2;",
    "JSON.parse = function () { return 'tampered'; }; delete Array.prototype.filter;",
    "Object.prototype.leaked = 1; Array.prototype.extra = 2; Math.max.tag = 3;",
    "Object.setPrototypeOf(Math, null);",
    "/(first)/.exec('first');",
    "Object.freeze(Math);",
    "Object.preventExtensions(Array.prototype);",
    "Object.defineProperty(this, 'fixed', {value: 1});",
    "Object.getPrototypeOf([][Symbol.iterator]()).next = function () { return {done: true}; };",
    "Object.getPrototypeOf(''[Symbol.iterator]()).next = function () { return {done: true}; };",
    "Object.getPrototypeOf(new Map()[Symbol.iterator]()).next = function () { return {done: true}; };",
    "Object.getPrototypeOf(new Set()[Symbol.iterator]()).next = function () { return {done: true}; };",
    "Object.getPrototypeOf(pair).prototype.next = function () { return {done: true, value: 'tampered'}; };",
    "Object.getPrototypeOf(Object.getPrototypeOf([][Symbol.iterator]()))[Symbol.iterator] ="
    "    function () { return [][Symbol.iterator](); };",
    "Object.getPrototypeOf(pair).leaked = 'tampered';",
};

}  // namespace

TEST(ConversionEngine, EveryRunMeetsWhatAFreshEngineHas) {
    HostFixture f;
    // The reference: the first run of a new host, with the probe alone. Later runs are compared
    // with this text and not with fixed values, so the test does not depend on which globals the
    // engine offers.
    auto fresh = f.call(QStringLiteral("convertSingboxConfig"), request(kProbe), 20000);
    ASSERT_TRUE(fresh && fresh->isSuccess()) << fresh->message.toStdString();
    for (const char *tampering : kTampering) {
        SCOPED_TRACE(tampering);
        // The probe comes first and records what it sees before the tampering runs. Each run
        // therefore reports what the run before it left behind, not its own changes; a surviving
        // global counter, for one, would turn its first field from 1 into 2.
        const QString script = kProbe + QLatin1String(tampering);
        // Run 0 meets what the previous entry left, and runs 1 to 3 meet this entry's own
        // leftovers. A change that shows only after an engine has been used more than once still
        // has a chance to appear.
        for (int run = 0; run < 4; ++run) {
            auto r = f.call(QStringLiteral("convertSingboxConfig"), request(script), 20000);
            ASSERT_TRUE(r && r->isSuccess()) << r->message.toStdString();
            EXPECT_EQ(r->value.toString().toStdString(), fresh->value.toString().toStdString()) << "run " << run;
        }
    }
}

TEST(ConversionEngine, AFailedRunLeavesTheNextWhole) {
    HostFixture f;
    f.plugin.conversionRunner().setTimeLimit(std::chrono::milliseconds(200));
    // partial reports "dirty" if the variable outlived an earlier run. The uuid selects the
    // outcome, so the script text stays the same and one source goes through failing, hanging and
    // succeeding.
    const QString script = QStringLiteral(
        "var partial = (typeof partial === 'undefined') ? 'clean' : 'dirty';"
        "function toSingBox(n, m, uuid) {"
        "  if (uuid === 'throw') throw new Error('refused');"
        "  if (uuid === 'hang') for (;;) {}"
        "  return partial + ' ' + uuid;"
        "}");
    struct Step {
        const char *uuid;
        const char *error;  // null: succeeds
    };
    // Each failure is followed by a success that has to read "clean a", "clean b" or "clean c".
    // The second "throw" checks that a run stopped by the limit does not change how an ordinary
    // exception is reported.
    const Step steps[] = {{"throw", "Error: refused"},
                          {"a", nullptr},
                          {"hang", "Error: script stopped after 200 ms of processor time"},
                          {"b", nullptr},
                          {"throw", "Error: refused"},
                          {"c", nullptr}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.uuid);
        QVariantMap args = request(script);
        args["uuid"] = QString::fromLatin1(step.uuid);
        auto r = f.call(QStringLiteral("convertSingboxConfig"), args, 20000);
        ASSERT_TRUE(r.has_value());
        if (step.error) {
            ASSERT_TRUE(r->isError());
            EXPECT_EQ(r->message, QLatin1String(step.error));
        } else {
            // A success right after the stopped script also shows that the stop request does not
            // carry over to the next run.
            ASSERT_TRUE(r->isSuccess()) << r->message.toStdString();
            EXPECT_EQ(r->value.toString(), QStringLiteral("clean ") + QLatin1String(step.uuid));
        }
    }
}

TEST(ConversionEngine, AnotherScriptNeverMeetsTheDeclarationsOfTheLast) {
    HostFixture f;
    const QString first = QStringLiteral("var fromFirst = 1; function helper() {} function toSingBox() { return 'first'; }");
    // Called without an object, a function that is not strict has the global object as this. The
    // in checks therefore find a leftover name even if its value is undefined, which typeof alone
    // would miss.
    const QString second = QStringLiteral(
        "function toSingBox() { return [typeof fromFirst, 'fromFirst' in this, 'helper' in this].join(); }");
    // Covers a script repeated at once, a change to another one, and a return to each after the
    // other has run. Whatever is kept for a repeated script must not reach the other.
    for (const QString &script : {first, first, second, first, second}) {
        auto r = f.call(QStringLiteral("convertSingboxConfig"), request(script), 20000);
        ASSERT_TRUE(r && r->isSuccess()) << r->message.toStdString();
        EXPECT_EQ(r->value.toString(), script == first ? QStringLiteral("first") : QStringLiteral("undefined,false,false"));
    }
}

TEST(ConversionWorker, AnOwnerGoingRightAfterAnAnswerLetsGoOfItsEngines) {
    // The engines are let go of on the worker's thread after the answer; the owner may go first.
    // The sanitizers check that every engine is released, on its own thread.
    for (int i = 0; i < 3; ++i) {
        // The rounds make one, two and three conversions before the host goes, so the owner leaves
        // after a first run as well as after repeated ones.
        auto f = std::make_unique<HostFixture>();
        for (int run = 0; run <= i; ++run) {
            auto r = f->call(QStringLiteral("convertSingboxConfig"), request(kEchoScript), 20000);
            ASSERT_TRUE(r && r->isSuccess());
        }
        // Called directly after the last answer, with no events handled in between, to meet the
        // worker while it may still be clearing up.
        f.reset();
    }
}

TEST(ConversionWorker, RunsAtTheCallersPriority) {
    HostFixture f;
    const pid_t worker = ov::test::conversionThread(f);
    ASSERT_NE(worker, 0);
    // On Linux the main thread's id equals the process id, so this shows that the conversion ran
    // on another thread.
    ASSERT_NE(worker, ::getpid()) << "the script ran on the UI thread";
    const QMap<pid_t, ov::test::ThreadStat> threads = ov::test::processThreads();
    // Linux keeps the nice value per thread. It is compared with the main thread's and not with 0,
    // because the whole test process may have been started at another priority.
    EXPECT_EQ(threads.value(worker).nice, threads.value(::getpid()).nice) << "the worker runs lowered";
}

TEST(ConversionWorker, ABusyMachineSlowsARunButNeverStopsIt) {
    HostFixture f;
    constexpr std::chrono::milliseconds kLimit{1500};
    f.plugin.conversionRunner().setTimeLimit(kLimit);
    // The thread has to be known before the load starts, since the competing loops are aimed at
    // the processor it runs on.
    const pid_t worker = ov::test::conversionThread(f);
    ASSERT_NE(worker, 0);
    // The script works for longer than the limit by the clock, its thread sharing a processor
    // with four loops: it spends a fifth of that time or less.
    ov::test::BusyProcessor busy(worker, 4, std::chrono::seconds(60));
    // The loop ends by the clock, after 2 * 1500 = 3000 ms, however little it gets to run. With a
    // fifth of the processor it uses about 600 ms, below the limit of 1500 ms of processor time.
    const QString script = QStringLiteral(
        "function toSingBox(){ var end = Date.now() + %1; var n = 0; while (Date.now() < end) ++n; return 'done'; }")
                               .arg(kLimit.count() * 2);
    QElapsedTimer clock;
    clock.start();
    auto r = f.call(QStringLiteral("convertSingboxConfig"), request(script), 60000);
    ASSERT_TRUE(r.has_value());
    // Confirms that the run really outlasted the limit by the clock; without this, a script that
    // ended early would pass and prove nothing.
    EXPECT_GE(clock.elapsed(), kLimit.count() * 2);
    ASSERT_TRUE(r->isSuccess()) << r->message.toStdString();
    EXPECT_EQ(r->value.toString(), "done");
}
