// The update commands as the shell runs them: the check and the download run in the
// update's own process against a local HTTPS server; a verified installer comes back to
// this process, which starts it through its installer launcher and then hands over. A
// missing update process means no update for a check and a plain failure for an
// installation.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/fake/fake_installer.h"
#include "shell/application.h"
#include "shell/gtk_shell.h"
#include "spin_loop.h"
#include "update/system/https_server.h"

namespace noctavo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kUpdateProgram = NOCTAVO_BINARY_DIR "/src/noctavo-update";
constexpr const char* kInstaller = "#!/bin/sh\necho installing\n";

class UpdateProcess : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new HttpsServer(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        name_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(server_->root + "/" + name_);
    }

    std::string path(const std::string& file) const { return server_->root + "/" + name_ + "/" + file; }

    update::UpdateConfig config() const {
        update::UpdateConfig c;
        c.endpoint = server_->url(name_ + "/latest.json");
        c.pubkey = server_->keys.public_base64();
        c.current_version = "1.6.0";
        c.platform_key = "linux-x86_64";
        c.ca_file = server_->ca_file();
        return c;
    }

    void publish(const std::string& version) {
        write_file(path("package"), kInstaller);
        const std::string signature = server_->keys.sign(path("package"));
        const nlohmann::json release = {
            {"version", version},
            {"platforms", {{"linux-x86_64", {{"url", server_->url(name_ + "/package")}, {"signature", signature}}}}}};
        write_file(path("latest.json"), release.dump());
    }

    std::unique_ptr<shell::GtkShell> services(std::string program = kUpdateProgram) {
        return std::make_unique<shell::GtkShell>(app_, installer_, config(), std::move(program),
                                                 [this](int) { handed_over_ = true; });
    }

    shell::Application app_{"com.quoxalabs.noctavo.update-test", shell::PageHost::Config{}, {}};
    std::shared_ptr<fake::FakeInstaller> installer_ = std::make_shared<fake::FakeInstaller>();
    std::string name_;
    bool handed_over_ = false;  // the program would have ended there
    static inline HttpsServer* server_ = nullptr;
};

TEST_F(UpdateProcess, AVerifiedInstallerIsStartedHereAndThenTheProgramHandsOver) {
    publish("1.7.0");
    auto shell = services();
    std::optional<std::optional<std::string>> checked;
    shell->check_update([&](std::optional<std::string> version) { checked = version; });
    ASSERT_TRUE(spin_until([&] { return checked.has_value(); }, 30s));
    EXPECT_EQ(*checked, "1.7.0");

    std::optional<Status> failed;
    shell->install_update([&](Status status) { failed = std::move(status); });
    ASSERT_TRUE(spin_until([&] { return handed_over_ || failed.has_value(); }, 30s));
    ASSERT_TRUE(handed_over_) << (failed && !*failed ? failed->error() : "answered without handing over");
    EXPECT_EQ(installer_->launched, std::vector<std::string>{kInstaller});
    EXPECT_EQ(installer_->arguments, std::vector<std::string>{"--passive"});
}

TEST_F(UpdateProcess, AnInstallerThatCannotStartIsReportedAndNothingHandsOver) {
    publish("1.7.0");
    installer_->error = "Permission denied (os error 13)";
    auto shell = services();
    std::optional<Status> answered;
    shell->install_update([&](Status status) { answered = std::move(status); });
    ASSERT_TRUE(spin_until([&] { return answered.has_value(); }, 30s));
    ASSERT_FALSE(*answered);
    EXPECT_EQ(answered->error(), "Permission denied (os error 13)");
    EXPECT_FALSE(handed_over_);
}

TEST_F(UpdateProcess, WithoutTheUpdateProcessACheckFindsNothingAndAnInstallationFails) {
    publish("1.7.0");
    auto shell = services(NOCTAVO_BINARY_DIR "/src/no-such-update-program");
    std::optional<std::optional<std::string>> checked;
    shell->check_update([&](std::optional<std::string> version) { checked = version; });
    ASSERT_TRUE(spin_until([&] { return checked.has_value(); }, 10s));
    EXPECT_EQ(*checked, std::nullopt);

    std::optional<Status> answered;
    shell->install_update([&](Status status) { answered = std::move(status); });
    ASSERT_TRUE(spin_until([&] { return answered.has_value(); }, 10s));
    ASSERT_FALSE(*answered);
    EXPECT_EQ(answered->error().rfind("the update could not start: ", 0), 0u) << answered->error();
    EXPECT_TRUE(installer_->launched.empty());
}

}  // namespace
}  // namespace noctavo::test
