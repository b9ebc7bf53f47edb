// Autostart of a Flatpak install through the background portal, against a mock portal on a
// private session bus.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "core/commands/autostart.h"
#include "platform/linux/xdg_autostart.h"
#include "support/child_process.h"
#include "support/private_buses.h"

namespace noctavo::platform {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kBackground = "org.freedesktop.portal.Background";

// The mock answers on the request's handle path, as the portal does, with the response code
// and the autostart state written in its control file. The caller's bus name is not handed
// to mock methods, so the answer goes to every client's handle path for the token. A negative
// code accepts the request and never answers it.
constexpr const char* kPortalScript = R"(
import dbus, dbus.lowlevel
control = open(CONTROL).read().split()
code, granted = int(control[0]), control[1] == 'yes'
options = args[1]
open(LOG, 'a').write('autostart=%s commandline=%s\n' % (bool(options['autostart']), ' '.join(options['commandline'])))
me = self.connection.get_unique_name()
names = self.connection.call_blocking('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus', 'ListNames', '', [])
for name in names if code >= 0 else []:
    if name.startswith(':') and name != me:
        path = '/org/freedesktop/portal/desktop/request/' + name[1:].replace('.', '_') + '/' + options['handle_token']
        message = dbus.lowlevel.SignalMessage(path, 'org.freedesktop.portal.Request', 'Response')
        message.append(dbus.UInt32(code), dbus.Dictionary({'background': True, 'autostart': granted and bool(options['autostart'])}, signature='sv'), signature='ua{sv}')
        self.connection.send_message(message)
ret = dbus.ObjectPath('/org/freedesktop/portal/desktop/request/any/' + options['handle_token'])
)";

class BackgroundPortal : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir();
        buses_ = new test::PrivateBuses();
        std::string script = kPortalScript;
        script = "CONTROL = '" + dir_->path() + "/control'\nLOG = '" + dir_->path() + "/log'\n" + script;
        std::ofstream(dir_->path() + "/portal.py") << script;
        buses_->start_mock(test::Bus::session, kPortal, kPortalPath, kBackground);
        buses_->add_method(test::Bus::session, kPortal, kPortalPath, kBackground, "RequestBackground", "sa{sv}", "o",
                           "exec(open('" + dir_->path() + "/portal.py').read())");
    }
    static void TearDownTestSuite() {
        delete buses_;
        buses_ = nullptr;
        delete dir_;
        dir_ = nullptr;
    }

    void SetUp() override {
        std::ofstream(sandbox_ / "flatpak-info") << "[Application]\nname=com.quoxalabs.noctavo\n";
        std::remove((dir_->path() + "/log").c_str());
    }

    void answer(int code, bool granted) {
        std::ofstream(dir_->path() + "/control", std::ios::trunc) << code << (granted ? " yes" : " no");
    }
    std::string log() const {
        std::ifstream in(dir_->path() + "/log");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    static inline test::PrivateBuses* buses_ = nullptr;
    static inline test::TempDir* dir_ = nullptr;
    test::TempDir sandbox_;
    std::shared_ptr<AutostartPlatform> platform_ = make_xdg_autostart(sandbox_ / "flatpak-info");
};

TEST_F(BackgroundPortal, OnAsksForAutostartWithHidden) {
    answer(0, true);
    auto on = apply_autostart(*platform_, true);
    ASSERT_TRUE(on) << on.error();
    EXPECT_TRUE(*on);
    const std::string requests = log();
    EXPECT_NE(requests.find("autostart=True commandline="), std::string::npos) << requests;
    EXPECT_NE(requests.find(" --hidden\n"), std::string::npos) << requests;
}

TEST_F(BackgroundPortal, ARefusalByTheUserIsOffNotAnError) {
    answer(0, false);  // the portal answers, but without autostart
    EXPECT_EQ(apply_autostart(*platform_, true).value(), false);
    answer(1, false);  // the user cancelled the dialog
    EXPECT_EQ(apply_autostart(*platform_, true).value(), false);
}

TEST_F(BackgroundPortal, OffAnswersFalseOnceAccepted) {
    answer(0, false);
    EXPECT_EQ(apply_autostart(*platform_, false).value(), false);
    EXPECT_NE(log().find("autostart=False"), std::string::npos) << log();
}

TEST_F(BackgroundPortal, AFailedRequestIsAnError) {
    answer(2, false);
    auto result = apply_autostart(*platform_, true);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "the background portal refused the request");
    result = apply_autostart(*platform_, false);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "the background portal refused the request");
}

TEST_F(BackgroundPortal, APortalThatNeverAnswersFailsAfterTheWait) {
    answer(-1, false);
    auto waiting = make_xdg_autostart(sandbox_ / "flatpak-info", std::chrono::milliseconds(300));
    const auto started = std::chrono::steady_clock::now();
    auto result = apply_autostart(*waiting, true);
    const auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "the background portal did not answer in time");
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    EXPECT_NE(log().find("autostart=True"), std::string::npos) << log();
}

}  // namespace
}  // namespace noctavo::platform
