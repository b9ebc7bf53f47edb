// The update commands on Windows against the local HTTPS server of with_https_server: the
// release description and package come over WinHTTP, the test certificate is trusted
// through the configuration's trust anchors alone, the package's minisign signature is
// checked with the same code as on Linux, and the installer is started in passive mode.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <thread>

#include "minisign_writer.h"
#include "platform/windows/installer_launch.h"
#include "update/http_fetch.h"
#include "update/updater.h"
#include "windows_test_support.h"

namespace noctavo::update {
namespace {

namespace fs = std::filesystem;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// For installs that must fail before anything is started.
class NoInstaller final : public InstallerLauncher {
public:
    Status launch(std::string_view, const std::vector<std::string>&) override {
        ADD_FAILURE() << "an installer was started";
        return fail("an installer was started");
    }
};

class UpdateServer : public ::testing::Test {
protected:
    void SetUp() override {
        port_ = environment("NOCTAVO_TEST_HTTPS_PORT");
        ASSERT_FALSE(port_.empty()) << "runs only under with_https_server";
        name_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        root_ = fs::path(environment("NOCTAVO_TEST_HTTPS_ROOT")) / name_;
        fs::create_directories(root_ / "noctavo");
    }
    std::string url(const std::string& file) const { return "https://localhost:" + port_ + "/" + name_ + "/" + file; }
    UpdateConfig config() const {
        UpdateConfig c;
        c.endpoint = url("noctavo/latest.json");
        c.pubkey = keys_.public_base64();
        c.current_version = "1.6.0";
        c.platform_key = "windows-x86_64";
        c.ca_file = environment("NOCTAVO_TEST_HTTPS_CA");
        return c;
    }
    // A release of `version` whose package is `package`, signed over `signed_bytes`.
    void publish(const std::string& version, const std::string& package, const std::string& signed_bytes) const {
        write_file(root_ / "noctavo" / "setup.exe", package);
        const nlohmann::json release = {
            {"version", version},
            {"notes", "test"},
            {"pub_date", "2026-01-01T00:00:00Z"},
            {"platforms",
             {{"windows-x86_64", {{"url", url("noctavo/setup.exe")}, {"signature", keys_.sign(signed_bytes)}}}}}};
        write_file(root_ / "noctavo" / "latest.json", release.dump());
    }
    static std::string installer_bytes() { return read_file(testing::suite_folder() / "test_installer.exe"); }

    std::string port_;
    std::string name_;
    fs::path root_;
    test::MinisignWriter keys_;
};

TEST_F(UpdateServer, ANewerSignedReleaseIsFound) {
    publish("1.7.0", installer_bytes(), installer_bytes());
    EXPECT_EQ(check_update(config()), std::optional<std::string>("1.7.0"));
    publish("1.6.0", installer_bytes(), installer_bytes());
    EXPECT_EQ(check_update(config()), std::nullopt);
    NoInstaller none;
    const Status installed = install_update(config(), none);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), "Already up to date");
}

TEST_F(UpdateServer, WithoutTheTestAnchorsTheCertificateIsRefused) {
    publish("1.7.0", installer_bytes(), installer_bytes());
    UpdateConfig untrusted = config();
    untrusted.ca_file.clear();
    EXPECT_EQ(check_update(untrusted), std::nullopt);
    HttpRequest request;
    request.url = untrusted.endpoint;
    EXPECT_FALSE(http_get(request));
}

TEST_F(UpdateServer, ATamperedPackageIsRefusedAndNothingStarts) {
    std::string tampered = installer_bytes();
    publish("1.7.0", tampered, installer_bytes());
    tampered[tampered.size() / 2] ^= 1;
    write_file(root_ / "noctavo" / "setup.exe", tampered);
    NoInstaller none;
    const Status installed = install_update(config(), none);
    ASSERT_FALSE(installed);
    EXPECT_NE(installed.error().find("signature"), std::string::npos) << installed.error();
}

TEST_F(UpdateServer, ARefusedDownloadGivesItsStatus) {
    publish("1.7.0", installer_bytes(), installer_bytes());
    write_file(root_ / "noctavo" / "setup.exe.status", "404");
    NoInstaller none;
    const Status installed = install_update(config(), none);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), "Download request failed with status: 404");
}

TEST_F(UpdateServer, TheInstallerStartsInPassiveMode) {
    publish("1.7.0", installer_bytes(), installer_bytes());
    const fs::path temp = fs::temp_directory_path() / ("noctavo-update-test-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(temp);
    wchar_t saved[MAX_PATH + 1];
    const DWORD saved_length = GetEnvironmentVariableW(L"TMP", saved, MAX_PATH + 1);
    SetEnvironmentVariableW(L"TMP", temp.wstring().c_str());
    const Status installed = install_update(config(), *platform::make_installer_launcher());
    SetEnvironmentVariableW(L"TMP", saved_length > 0 ? saved : nullptr);
    ASSERT_TRUE(installed) << installed.error();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string marker;
    while (std::chrono::steady_clock::now() < deadline) {
        marker = read_file(temp / "MARKER");
        if (marker.size() >= 6) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The installer writes UTF-16: "/P" and a line end.
    EXPECT_EQ(marker, std::string("/\0P\0\n\0", 6));
    std::error_code ignored;
    fs::remove_all(temp, ignored);
}

}  // namespace
}  // namespace noctavo::update
