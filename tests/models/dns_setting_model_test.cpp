/*
 * Checks how the DNS settings are read from and written to JSON, and which server applies when
 * none is selected. DNSSettingModel::fromJson gives no model for a value of the wrong kind and
 * names the field in its error text. Written JSON is compared byte for byte, so the key order and
 * the difference between an absent and an empty list both count.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

#include "orvane/pages/account_setting/subpage/dns_setting/dns_setting_model.h"

using ov::DnsItem;
using ov::DNSSettingModel;

namespace {
// Malformed text gives an empty object rather than an error, so a typing slip in a test's JSON
// would look like a model with every key missing.
QJsonObject parse(const QByteArray &json) { return QJsonDocument::fromJson(json).object(); }
DnsItem item(const char *address, const char *type) { return DnsItem{QString(address), QString(type)}; }
}  // namespace

TEST(DNSSettingModel, NewModelWritesOnlyTheNullSelections) {
    // Absent lists leave out their keys, while an absent selection is still written as null. The
    // effective getters then supply the defaults without storing them.
    const DNSSettingModel model;
    EXPECT_EQ(model.toJson().toJson(), R"({"selectLocalDns":null,"selectRemoteDns":null})");
    EXPECT_EQ(model.effectiveLocalDns(), "223.5.5.5");
    EXPECT_EQ(model.effectiveRemoteDns(), "1.1.1.1");
}

TEST(DNSSettingModel, RoundTripKeepsListsEntriesAndOrder) {
    const QByteArray cases[] = {
        R"({"localDns":[{"address":"223.5.5.5","type":"system"},{"address":"tls://9.9.9.9","type":"custom"}],)"
        R"("remoteDns":[{"address":null,"type":null}],"selectLocalDns":"tls://9.9.9.9","selectRemoteDns":null})",
        R"({"localDns":[],"remoteDns":[],"selectLocalDns":null,"selectRemoteDns":"8.8.8.8"})",
    };
    for (const QByteArray &json : cases) {
        const auto model = DNSSettingModel::fromJson(parse(json));
        ASSERT_TRUE(model) << json.constData();
        EXPECT_EQ(model->toJson().toJson(), json);
    }
    const auto empty = DNSSettingModel::fromJson(parse(cases[1]));
    ASSERT_TRUE(empty->localDns) << "an empty list stays a list";
    EXPECT_TRUE(empty->localDns->isEmpty());
    EXPECT_EQ(empty->effectiveRemoteDns(), "8.8.8.8");
}

TEST(DNSSettingModel, MissingOrNullValuesAreAbsentAndWrongKindsFail) {
    // localDns is null and remoteDns is missing; both must read as absent.
    const auto nulls = DNSSettingModel::fromJson(parse(R"({"localDns":null,"selectLocalDns":null})"));
    ASSERT_TRUE(nulls);
    EXPECT_FALSE(nulls->localDns);
    EXPECT_FALSE(nulls->remoteDns);
    EXPECT_EQ(nulls->effectiveLocalDns(), "223.5.5.5");

    // A fault inside a list is reported by list and zero-based index, such as remoteDns[0],
    // without the inner key. One bad value fails the whole model even when the others are good.
    const std::pair<QByteArray, const char *> cases[] = {
        {R"({"localDns":["1.1.1.1"],"selectRemoteDns":"9.9.9.9"})", "localDns[0]"},
        {R"({"localDns":{}})", "localDns"},
        {R"({"remoteDns":[{"address":1}]})", "remoteDns[0]"},
        {R"({"remoteDns":[{"address":"a","type":true}]})", "remoteDns[0]"},
        {R"({"selectLocalDns":1})", "selectLocalDns"},
        {R"({"selectRemoteDns":["1.1.1.1"]})", "selectRemoteDns"},
    };
    for (const auto &[json, field] : cases) {
        QString error;
        EXPECT_FALSE(DNSSettingModel::fromJson(parse(json), &error)) << json.constData();
        EXPECT_TRUE(error.startsWith(QString(field) + ":")) << json.constData() << " -> " << error.toStdString();
    }
}

TEST(DnsItem, EqualAndHashedByAddressAlone) {
    EXPECT_EQ(item("1.1.1.1", "system"), item("1.1.1.1", "custom"));
    // Equal items must have equal hashes, so the type has to stay out of the hash as it does out
    // of the comparison.
    EXPECT_EQ(qHash(item("1.1.1.1", "system")), qHash(item("1.1.1.1", "custom")));
    EXPECT_FALSE(item("1.1.1.1", "system") == item("tls://1.1.1.1", "system"));
    EXPECT_EQ(DnsItem{}, DnsItem{});
    EXPECT_FALSE(DnsItem{} == item("local", "system"));
    // The two "a" items collapse into one despite their types, leaving "a" and "b".
    EXPECT_EQ((QSet<DnsItem>{item("a", "system"), item("a", "custom"), item("b", "custom")}).size(), 2);
}
