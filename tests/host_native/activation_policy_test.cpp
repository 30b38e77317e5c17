/*
 * Checks how the activation policy follows the method call and what it does to a window. Two tests
 * go through the host's setActivationPolicy call, the other two use ActivationPolicy directly. The
 * window type stands for the policy: Qt::Window for regular, Qt::Tool for accessory.
 */
#include <QWidget>

#include <gtest/gtest.h>

#include "host/platform/activation_policy.h"
#include "tests/host/host_fixture.h"

using Policy = ov::host::ActivationPolicy::Policy;
using ov::test::HostFixture;

namespace {

// Gives nullopt for a missing reply as well as for an error, so neither can equal an expected true
// or false.
std::optional<QVariant> setPolicy(HostFixture &f, const QVariant &args) {
    auto r = f.call(QStringLiteral("setActivationPolicy"), args);
    if (!r || !r->isSuccess()) return std::nullopt;
    return r->value;
}

}  // namespace

TEST(ActivationPolicy, OnlyTheExactNamesChangeThePolicy) {
    HostFixture f;
    struct Case {
        QVariant argument;
        QVariant reply;
        Policy after;
    };
    // The rows share one host and their order matters: each unrecognised argument must leave the
    // policy set by the last exact name. The reply tells only whether the argument was a text, so
    // "Regular" gets true and changes nothing.
    const Case cases[] = {
        {QStringLiteral("accessory"), true, Policy::Accessory},
        {QStringLiteral("Regular"), true, Policy::Accessory},  // a text, but not the name
        {QStringLiteral("regular "), true, Policy::Accessory},
        {5, false, Policy::Accessory},
        {QVariant(), false, Policy::Accessory},
        {QVariantMap{{"policy", "regular"}}, false, Policy::Accessory},
        {QStringLiteral("regular"), true, Policy::Regular},
        {QStringLiteral("ACCESSORY"), true, Policy::Regular},
        {true, false, Policy::Regular},
        {QString(QLatin1String("")), true, Policy::Regular},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.argument.toString().toStdString());
        EXPECT_EQ(setPolicy(f, c.argument), c.reply);
        EXPECT_EQ(f.plugin.activationPolicy().policy(), c.after);
    }
}

TEST(ActivationPolicy, AccessoryKeepsTheWindowOutOfTheTaskbar) {
    HostFixture f;
    QWidget window;
    window.setFixedSize(551, 600);
    f.plugin.setMainWindow(&window);
    EXPECT_EQ(window.windowType(), Qt::Window);

    // The App hides the window first, then asks for "accessory": it stays hidden.
    EXPECT_EQ(setPolicy(f, QStringLiteral("accessory")), QVariant(true));
    EXPECT_EQ(window.windowType(), Qt::Tool);
    EXPECT_FALSE(window.isVisible());

    // Shown again from the tray, then focused: "regular" keeps it on screen.
    window.show();
    EXPECT_EQ(setPolicy(f, QStringLiteral("regular")), QVariant(true));
    EXPECT_EQ(window.windowType(), Qt::Window);
    // Qt hides a widget when setWindowFlags changes its type, so staying visible has to be checked
    // apart from the type.
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.size(), QSize(551, 600));
    // Equal bounds show that the fixed size survived as a constraint, beyond the current size.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());

    // Repeating a policy leaves the window alone.
    EXPECT_EQ(setPolicy(f, QStringLiteral("regular")), QVariant(true));
    EXPECT_TRUE(window.isVisible());

    // "Regular" and 5 change nothing.
    EXPECT_EQ(setPolicy(f, QStringLiteral("Regular")), QVariant(true));
    EXPECT_EQ(setPolicy(f, 5), QVariant(false));
    EXPECT_EQ(window.windowType(), Qt::Window);
}

TEST(ActivationPolicy, AVisibleWindowStaysVisibleWhenTurnedAccessory) {
    ov::host::ActivationPolicy policy;
    QWidget window;
    window.setWindowTitle(QStringLiteral("kept"));
    window.show();
    policy.setWindow(&window);
    policy.setPolicy(Policy::Accessory);
    EXPECT_EQ(window.windowType(), Qt::Tool);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), "kept");
}

// The reverse order of the test above: the policy comes first, so setWindow itself has to apply
// it.
TEST(ActivationPolicy, APolicyRecordedBeforeTheWindowIsAppliedToIt) {
    ov::host::ActivationPolicy policy;
    policy.setPolicy(Policy::Accessory);
    QWidget window;
    policy.setWindow(&window);
    EXPECT_EQ(window.windowType(), Qt::Tool);
}
