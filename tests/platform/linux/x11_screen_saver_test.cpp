// The X server's own screen saver on a private Xvfb, whose saver blanks after one second
// of no input: a request that keeps the display on suspends it while no screen-saver
// service answers on the session bus, and gives it back on release.
#include "platform/linux/x11_screen_saver.h"

#include <gtest/gtest.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/linux/keep_awake_dbus.h"
#include "support/private_buses.h"
#include "support/x_server.h"

namespace noctavo::platform {
namespace {

using namespace std::chrono_literals;
using test::Bus;

// A client of the test's own that reads the saver's state as the server sees it.
class SaverProbe {
public:
    SaverProbe() : c_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        // Blank after 1 s without input; start counting now.
        xcb_set_screen_saver(c_, 1, 0, XCB_BLANKING_PREFERRED, XCB_EXPOSURES_ALLOWED);
        xcb_force_screen_saver(c_, XCB_SCREEN_SAVER_RESET);
        xcb_flush(c_);
    }
    ~SaverProbe() { xcb_disconnect(c_); }
    SaverProbe(const SaverProbe&) = delete;
    SaverProbe& operator=(const SaverProbe&) = delete;

    struct Info {
        bool on = false;
        std::uint32_t idle_ms = 0;
    };
    Info info() {
        auto* reply = xcb_screensaver_query_info_reply(c_, xcb_screensaver_query_info(c_, root_), nullptr);
        Info info;
        if (reply != nullptr) {
            info.on = reply->state == XCB_SCREENSAVER_STATE_ON || reply->state == XCB_SCREENSAVER_STATE_CYCLE;
            info.idle_ms = reply->ms_since_user_input;
        }
        std::free(reply);
        return info;
    }
    // Whether the saver came on while the server saw no input for three of its time-outs.
    bool blanks_within_three_timeouts() {
        bool on = false;
        test::wait_until(
            [&] {
                const Info now = info();
                on = on || now.on;
                return on || now.idle_ms >= 3000;
            },
            20s);
        return on;
    }

private:
    xcb_connection_t* c_;
    xcb_window_t root_;
};

class XScreenSaverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { x_ = std::make_unique<test::XServer>(false); }
    static void TearDownTestSuite() { x_.reset(); }

    void SetUp() override { buses_.start_template(Bus::system, "logind", "org.freedesktop.login1"); }

    void start_screensaver() {
        constexpr const char* name = "org.freedesktop.ScreenSaver";
        constexpr const char* path = "/org/freedesktop/ScreenSaver";
        buses_.start_mock(Bus::session, name, path, name);
        buses_.add_method(Bus::session, name, path, name, "Inhibit", "ss", "u", "ret = dbus.UInt32(1)");
        buses_.add_method(Bus::session, name, path, name, "UnInhibit", "u", "", "");
    }

    static std::unique_ptr<test::XServer> x_;
    test::PrivateBuses buses_;
};

std::unique_ptr<test::XServer> XScreenSaverTest::x_;

TEST_F(XScreenSaverTest, KeepingTheDisplayOnWithoutAScreenSaverServiceSuspendsTheServersSaver) {
    auto taken = make_dbus_keep_awake()->take(AwakeTexts{}, true);
    ASSERT_TRUE(taken.ok()) << taken.error();
    SaverProbe probe;
    EXPECT_FALSE(probe.blanks_within_three_timeouts());

    taken->reset();
    EXPECT_TRUE(test::wait_until([&] { return probe.info().on; }, 10s)) << "the saver is given back on release";
}

// Where the server's saver is left alone.
struct LeftAloneRow {
    std::string name;
    bool display;
    bool screensaver_service;
};

class LeftAloneTest : public XScreenSaverTest, public ::testing::WithParamInterface<LeftAloneRow> {};

TEST_P(LeftAloneTest, TheSaverStillBlanksWhileTheRequestIsHeld) {
    if (GetParam().screensaver_service) start_screensaver();
    auto taken = make_dbus_keep_awake()->take(AwakeTexts{}, GetParam().display);
    ASSERT_TRUE(taken.ok()) << taken.error();
    SaverProbe probe;
    EXPECT_TRUE(probe.blanks_within_three_timeouts());
}

INSTANTIATE_TEST_SUITE_P(Rows, LeftAloneTest,
                         ::testing::Values(LeftAloneRow{"WithoutTheDisplayFlag", false, false},
                                           LeftAloneRow{"WithAScreenSaverService", true, true}),
                         [](const auto& row) { return row.param.name; });

TEST_F(XScreenSaverTest, NoDisplayNoSuspension) {
    const std::string display = std::getenv("DISPLAY");
    unsetenv("DISPLAY");
    EXPECT_EQ(suspend_x_screen_saver(), nullptr);
    setenv("DISPLAY", ":99999", 1);
    EXPECT_EQ(suspend_x_screen_saver(), nullptr) << "a display that cannot be reached";
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_NE(suspend_x_screen_saver(), nullptr);
}

}  // namespace
}  // namespace noctavo::platform
