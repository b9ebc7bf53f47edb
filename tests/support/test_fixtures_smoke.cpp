// The private buses, mocks and X server that the system suites rely on come up and go away.
#include <gtest/gtest.h>

#include "support/private_buses.h"
#include "support/x_server.h"

using namespace noctavo::test;

TEST(TestFixtures, BusesAndLogindMockComeUp) {
    PrivateBuses buses;
    EXPECT_NE(buses.address(Bus::session), buses.address(Bus::system));
    buses.start_template(Bus::system, "logind", "org.freedesktop.login1");
    EXPECT_TRUE(buses.name_has_owner(Bus::system, "org.freedesktop.login1"));
    EXPECT_FALSE(buses.name_has_owner(Bus::session, "org.freedesktop.login1"));
    const std::string inhibitors = buses.call(Bus::system, "org.freedesktop.login1", "/org/freedesktop/login1",
                                              "org.freedesktop.login1.Manager.ListInhibitors");
    EXPECT_EQ(inhibitors, "(@a(ssssuu) [],)\n");
}

TEST(TestFixtures, XServerWithWindowManager) {
    XServer x;
    EXPECT_EQ(x.display().front(), ':');
    const std::string out = run_and_capture({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
    EXPECT_NE(out.find("window id"), std::string::npos) << out;
}
