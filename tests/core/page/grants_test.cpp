#include "core/page/grants.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace noctavo {
namespace {

TEST(Grants, EveryProgramCommandIsAcceptedFromTheEmbeddedPage) {
    const Grants grants = default_grants();
    std::set<std::string_view> distinct(kProgramCommands.begin(), kProgramCommands.end());
    EXPECT_EQ(distinct.size(), 18u);
    for (std::string_view name : kProgramCommands) {
        CommandCheck check = check_command(grants, "main", true, name);
        EXPECT_TRUE(check.allowed) << name;
        EXPECT_EQ(check.kind, CommandKind::program) << name;
        EXPECT_EQ(check.error, "") << name;
    }
}

TEST(Grants, EventSubscriptionAndThePagesMemoryAreGrantedToMain) {
    const Grants grants = default_grants();
    for (std::string_view name : {kEventSubscribe, kEventUnsubscribe, kPageRecall, kPageForget}) {
        CommandCheck check = check_command(grants, "main", true, name);
        EXPECT_TRUE(check.allowed) << name;
        EXPECT_EQ(check.kind, CommandKind::shell);
    }
}

TEST(Grants, FacilityCommandsOutsideTheGrantsAreRefused) {
    const Grants grants = default_grants();
    for (const char* name : {"plugin:window|close", "plugin:window|hide", "plugin:window|show",
                             "plugin:window|set_title", "plugin:webview|create_webview", "plugin:app|exit",
                             "plugin:notification|notify", "plugin:global-shortcut|register", "plugin:opener|open_url",
                             "plugin:updater|check", "plugin:updater|download_and_install", "plugin:event|emit",
                             "plugin:event|listen2", "plugin:Event|listen", "event:subscribe"}) {
        CommandCheck check = check_command(grants, "main", true, name);
        EXPECT_FALSE(check.allowed) << name;
        EXPECT_EQ(check.kind, CommandKind::shell);
        EXPECT_EQ(check.error, std::string("Command ") + name + " not allowed for window main");
    }
}

TEST(Grants, AnotherWindowGetsNoFacilityCommand) {
    CommandCheck check = check_command(default_grants(), "settings", true, kEventSubscribe);
    EXPECT_FALSE(check.allowed);
    EXPECT_EQ(check.error, "Command plugin:event|listen not allowed for window settings");
    // The program's commands carry no grant and do not depend on the label.
    EXPECT_TRUE(check_command(default_grants(), "settings", true, "get_state").allowed);
}

TEST(Grants, RemoteContentGetsNothing) {
    for (std::string_view name : {kEventSubscribe, std::string_view("get_state"), std::string_view("quit_app")}) {
        CommandCheck check = check_command(default_grants(), "main", false, name);
        EXPECT_FALSE(check.allowed) << name;
        EXPECT_EQ(check.error,
                  "Command " + std::string(name) + " not allowed: the calling content is not the embedded page");
    }
}

TEST(Grants, UnknownOrMiscasedProgramCommandIsNotFound) {
    for (const char* name : {"Get_state", "get_state ", "", "reboot"}) {
        CommandCheck check = check_command(default_grants(), "main", true, name);
        EXPECT_FALSE(check.allowed) << name;
        EXPECT_EQ(check.error, std::string("Command ") + name + " not found");
    }
}

TEST(Grants, EmptyTableRefusesEveryFacilityCommand) {
    EXPECT_FALSE(check_command(Grants{}, "main", true, kEventSubscribe).allowed);
    EXPECT_TRUE(check_command(Grants{}, "main", true, "activate").allowed);
}

}  // namespace
}  // namespace noctavo
