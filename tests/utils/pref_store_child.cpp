// A second process for the preference tests: `write` stores one value of every kind, `read`
// prints what a fresh process finds, `concurrent` makes ten first uses at once, `churn` keeps
// rewriting a large store until it is killed.
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <cstdio>

#include "orvane/utils/preference_store.h"
#include "orvane/utils/sp_util.h"

using namespace ov;

namespace {

QCoro::Task<int> writeAll() {
    co_await SpUtil::getInstance();
    bool ok = true;
    ok &= co_await SpUtil::putString("text", QStringLiteral("héllo"));
    ok &= co_await SpUtil::setData("flag", true);
    ok &= co_await SpUtil::putInt("whole", 42);
    ok &= co_await SpUtil::putInt("wholeBig", 9007199254740993LL);  // not exact as a double
    ok &= co_await SpUtil::putDouble("realWhole", 2.0);
    ok &= co_await SpUtil::putDouble("real", 0.25);
    const QStringList list{QStringLiteral("a"), QStringLiteral("b")};  // g++ 12 rejects a braced list inside co_await
    ok &= co_await SpUtil::putStringList("list", list);
    co_return ok ? 0 : 1;
}

QCoro::Task<int> readAll() {
    co_await SpUtil::getInstance();
    QJsonObject out;
    for (const char *key : {"text", "flag", "whole", "wholeBig", "realWhole", "real", "list"}) {
        const QVariant value = SpUtil::getDynamic(key);
        const QString text =
            value.typeId() == QMetaType::QStringList ? value.toStringList().join(QLatin1Char(',')) : value.toString();
        out.insert(key, QJsonArray{QString::fromLatin1(value.typeName()), text});
    }
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    co_return 0;
}

QCoro::Task<int> concurrentFirstUses() {
    // Before anything opened the store, typed accessors give defaults and write nothing.
    const bool earlyWrite = co_await SpUtil::putString("early", QStringLiteral("x"));
    const QString earlyRead = SpUtil::getDynamic("whole", QStringLiteral("default")).toString();
    QSignalSpy opens(&PreferenceStore::shared(), &PreferenceStore::openFinished);
    std::vector<QCoro::Task<QVariant>> reads;
    for (int i = 0; i < 10; ++i) reads.push_back(SpUtil::getData("whole", SpKind::Whole, qlonglong(-1)));
    int sum = 0;
    for (auto &read : reads) sum += int((co_await read).toLongLong());
    std::printf("opens=%d sum=%d earlyWrite=%d earlyRead=%s early=%s\n", int(opens.count()), sum, int(earlyWrite),
                qPrintable(earlyRead), qPrintable(SpUtil::getString("early", QStringLiteral("absent"))));
    co_return 0;
}

QCoro::Task<int> churn() {
    co_await SpUtil::getInstance();
    const QString padding(500'000, QLatin1Char('p'));
    for (qlonglong i = 1;; ++i) {
        // Both keys change together; a torn file would show them out of step.
        SpUtil::putInt("generation", i);
        co_await SpUtil::putString("payload", QString::number(i) + padding);
        std::printf("%lld\n", i);
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
    if (mode == QLatin1String("write")) return QCoro::waitFor(writeAll());
    if (mode == QLatin1String("read")) return QCoro::waitFor(readAll());
    if (mode == QLatin1String("concurrent")) return QCoro::waitFor(concurrentFirstUses());
    if (mode == QLatin1String("churn")) return QCoro::waitFor(churn());
    return 2;
}
