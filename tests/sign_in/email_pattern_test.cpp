/*
 * Checks which texts OVPassport::isEmailAddress accepts, without a page or a service. One test
 * runs a table of forms, the other builds addresses that sit just inside and just outside the
 * length limits.
 */
#include <gtest/gtest.h>

#include "orvane/pages/passport/ov_passport.h"

namespace ov {
namespace {

TEST(EmailPatternTest, MatchesWholeAddressesOnly) {
    // The trailing newline has its own row because "$" in many pattern engines also matches before
    // a final newline. U+3000 is a wide space and is refused like a plain one.
    const struct {
        const char *text;
        bool email;
    } cases[] = {
        {"a@b.com", true},
        {"first.last@mail.example.org", true},
        {"\"john doe\"@x.org", true},
        {"a@[1.2.3.4]", true},
        {"a@b.com\n", false},
        {"a@b.com ", false},
        {"a b@c.com", false},
        {"a\u3000b@c.com", false},
        {"a@b.c", false},
        {"a..b@c.com", false},
        {"10001", false},
        {"", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(OVPassport::isEmailAddress(QString::fromUtf8(c.text)), c.email) << c.text;
    }
}

// A mail system takes at most 64 characters before the "@" and 254 in all.
TEST(EmailPatternTest, RefusesAddressesLongerThanMailAllows) {
    const QString domain = QStringLiteral("@example.org");
    // 64 + 12 = 76 characters, far below 254, so only the limit before the "@" decides here and in
    // the next line.
    EXPECT_TRUE(OVPassport::isEmailAddress(QString(64, QLatin1Char('a')) + domain));
    EXPECT_FALSE(OVPassport::isEmailAddress(QString(65, QLatin1Char('a')) + domain));
    EXPECT_FALSE(OVPassport::isEmailAddress(QString::fromUtf8("\xF0\x9F\x98\x80") + QString(130, QLatin1Char('a')) +
                                            QStringLiteral("@example.test")));
    // 254 in all: a long domain of 63-character labels.
    const QString label = QString(63, QLatin1Char('d'));
    // 3 × 63 + 3 dots + 55 + 4 for ".org" = 251; "ab" and "@" bring it to 254. The added "c" below
    // makes 255.
    const QString host = label + '.' + label + '.' + label + '.' + QString(55, QLatin1Char('d')) + QStringLiteral(".org");
    const QString local = QStringLiteral("ab");
    ASSERT_EQ((local + '@' + host).size(), 254);
    EXPECT_TRUE(OVPassport::isEmailAddress(local + '@' + host));
    EXPECT_FALSE(OVPassport::isEmailAddress(local + QStringLiteral("c@") + host));
}

}  // namespace
}  // namespace ov
