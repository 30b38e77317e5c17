#include <gtest/gtest.h>

#include "orvane/pages/passport/ov_passport.h"

namespace ov {
namespace {

TEST(EmailPatternTest, MatchesWholeAddressesOnly) {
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

}  // namespace
}  // namespace ov
