// The update commands against a local HTTPS server with a certificate made for the test.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "platform/linux/installer_launch.h"
#include "support/child_process.h"
#include "support/private_buses.h"
#include "update/signing.h"
#include "update/system/https_server.h"
#include "update/updater.h"
#include "update/zip_archive.h"

namespace noctavo::update {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using Server = test::HttpsServer;

Server* server = nullptr;

const std::string kMarkerScript = "#!/bin/sh\nprintf '%s\\n' \"$*\" > \"$(dirname \"$0\")/../MARKER\"\n";

// For installs that must fail before anything is started.
class NoInstaller final : public InstallerLauncher {
public:
    Status launch(std::string_view, const std::vector<std::string>&) override {
        ADD_FAILURE() << "install_update started an installer";
        return fail("an installer was started");
    }
};

Error install_here(const UpdateConfig& config) {
    NoInstaller none;
    const Status installed = install_update(config, none);
    if (installed) return fail("installed");
    return fail(installed.error());
}

class UpdateServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new Server();
        // Whatever a test saves, even by mistake, stays inside the server's folder.
        const char* tmp = std::getenv("TMPDIR");
        saved_tmpdir_ = tmp ? std::optional<std::string>(tmp) : std::nullopt;
        fs::create_directories(server->dir / "tmp");
        setenv("TMPDIR", (server->dir / "tmp").c_str(), 1);
    }
    static void TearDownTestSuite() {
        if (saved_tmpdir_)
            setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
        else
            unsetenv("TMPDIR");
        delete server;
        server = nullptr;
    }
    static inline std::optional<std::string> saved_tmpdir_;

    void SetUp() override {
        name_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(server->root + "/" + name_ + "/noctavo");
    }

    std::string path(const std::string& file) const { return server->root + "/" + name_ + "/" + file; }

    UpdateConfig config() const {
        UpdateConfig c;
        c.endpoint = server->url(name_ + "/noctavo/latest.json");
        c.pubkey = server->keys.public_base64();
        c.current_version = "1.6.0";
        c.ca_file = server->dir / "cert.pem";
        c.platform_key = "linux-x86_64";
        return c;
    }

    // Puts `package` on the server, signed by `keys`, and describes it as release `version`.
    // Gives the description so a test can change it before `describe`.
    json publish(const std::string& package, const std::string& version = "1.7.0", bool legacy = false,
                 const test::MinisignKeys* keys = nullptr) {
        test::write_file(path("package"), package);
        const std::string signature = (keys ? *keys : server->keys).sign(path("package"), legacy);
        json release = {{"version", version},
                        {"notes", "Fixes"},
                        {"pub_date", "2026-12-01T10:00:00Z"},
                        {"platforms",
                         {{"windows-x86_64", {{"url", server->url("missing.exe")}, {"signature", "d2lu"}}},
                          {"linux-x86_64", {{"url", server->url(name_ + "/package")}, {"signature", signature}}}}}};
        describe(release.dump());
        return release;
    }
    void describe(const std::string& body) { test::write_file(path("noctavo/latest.json"), body); }

    std::string requests() const { return test::read_file(server->log); }

    std::string name_;
};

TEST_F(UpdateServer, NoContentMeansNoUpdate) {
    test::write_file(path("noctavo/latest.json.status"), "204");
    EXPECT_EQ(check_update(config()), std::nullopt);
    EXPECT_EQ(install_here(config()).text, "Already up to date");
}

TEST_F(UpdateServer, TheSameVersionIsNoUpdate) {
    publish(kMarkerScript, "1.6.0");
    EXPECT_EQ(check_update(config()), std::nullopt);
    EXPECT_EQ(install_here(config()).text, "Already up to date");
}

TEST_F(UpdateServer, ANewerVersionIsOffered) {
    json release = publish(kMarkerScript, "1.7.0-beta.1");
    EXPECT_EQ(check_update(config()), "1.7.0-beta.1");
    EXPECT_NE(requests().find("/" + name_ + "/noctavo/latest.json\tapplication/json"), std::string::npos);

    // The same release described at the top level, without `platforms`.
    const json linux = release["platforms"]["linux-x86_64"];
    release.erase("platforms");
    release["url"] = linux["url"];
    release["signature"] = linux["signature"];
    release["version"] = "1.6.1";
    describe(release.dump());
    EXPECT_EQ(check_update(config()), "1.6.1");

    // A pre-release of the running version is older than it.
    release["version"] = "1.6.0-rc.1";
    describe(release.dump());
    EXPECT_EQ(check_update(config()), std::nullopt);
}

TEST_F(UpdateServer, AnUnusableDescriptionIsRefused) {
    for (const std::string& body : {std::string("{\"version\": \"1.7.0\", "), std::string("{\"version\":\"1.7.0\"}")}) {
        describe(body);
        EXPECT_EQ(check_update(config()), std::nullopt);
        EXPECT_EQ(install_here(config()).text, "Could not fetch a valid release JSON from the remote");
    }
    test::write_file(path("noctavo/latest.json.status"), "500");
    EXPECT_EQ(check_update(config()), std::nullopt);
    EXPECT_EQ(install_here(config()).text, "Could not fetch a valid release JSON from the remote");
}

TEST_F(UpdateServer, AnUntrustedServerIsRefused) {
    publish(kMarkerScript);
    UpdateConfig c = config();
    c.ca_file.clear();  // the system's trust store does not know the test's certificate
    EXPECT_EQ(check_update(c), std::nullopt);
    const std::string text = install_here(c).text;
    EXPECT_TRUE(text.starts_with("the update server could not be reached: ")) << text;

    c = config();
    c.endpoint = "http://127.0.0.1:" + std::to_string(server->port) + "/" + name_ + "/noctavo/latest.json";
    EXPECT_EQ(install_here(c).text, "the update endpoint is not an HTTPS address");
}

TEST_F(UpdateServer, APackagedInstallNeverAsks) {
    publish(kMarkerScript);
    UpdateConfig c = config();
    c.packaged = true;
    EXPECT_EQ(check_update(c), std::nullopt);
    EXPECT_EQ(requests().find("/" + name_ + "/"), std::string::npos);
}

TEST_F(UpdateServer, ARefusedDownloadFailsWithItsStatus) {
    json release = publish(kMarkerScript);
    release["platforms"]["linux-x86_64"]["url"] = server->url(name_ + "/gone");
    describe(release.dump());
    EXPECT_EQ(install_here(config()).text, "Download request failed with status: 404");
    EXPECT_NE(requests().find("/" + name_ + "/gone\tapplication/octet-stream"), std::string::npos);
}

TEST_F(UpdateServer, AnotherKeysPackageIsRefused) {
    test::MinisignKeys other;
    publish(kMarkerScript, "1.7.0", false, &other);
    EXPECT_EQ(install_here(config()).text, "the update was signed with a key other than the configured one");
}

TEST_F(UpdateServer, ATamperedPackageIsRefused) {
    publish(kMarkerScript);
    test::write_file(path("package"), "#!/bin/sh\nrm -rf \"$HOME\"\n");
    EXPECT_EQ(install_here(config()).text, "the update package does not match its signature");
}

TEST_F(UpdateServer, ATamperedTrustedCommentIsRefused) {
    json release = publish(kMarkerScript);
    const std::string encoded = release["platforms"]["linux-x86_64"]["signature"];
    test::write_file(path("sig.b64"), encoded);
    std::string text = test::run_and_capture({"base64", "-d", path("sig.b64")});
    const size_t at = text.find("\ntrusted comment: ") + 18;
    text.insert(at, "x");
    test::write_file(path("sig.txt"), text);
    release["platforms"]["linux-x86_64"]["signature"] = test::base64_of_file(path("sig.txt"));
    describe(release.dump());
    EXPECT_EQ(install_here(config()).text, "the update signature's trusted comment does not match its signature");
}

TEST_F(UpdateServer, APackageThatIsNoInstallerIsRefused) {
    publish("just some text, not a program");
    EXPECT_EQ(install_here(config()).text, "invalid updater binary format");
}

// Runs install_update with the real launcher, its temporary folder `tmp`; gives its outcome.
Status install_for_real(const UpdateConfig& config, const std::string& tmp) {
    const char* old = std::getenv("TMPDIR");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("TMPDIR", tmp.c_str(), 1);
    Status installed = install_update(config, *platform::make_installer_launcher());
    if (saved)
        setenv("TMPDIR", saved->c_str(), 1);
    else
        unsetenv("TMPDIR");
    return installed;
}

void expect_installed(const Status& installed, const std::string& tmp) {
    ASSERT_TRUE(installed) << installed.error();
    // The shell's redirection creates the file before the installer writes its line.
    ASSERT_TRUE(test::wait_until([&] { return test::read_file(tmp + "/MARKER").ends_with("\n"); }));
    EXPECT_EQ(test::read_file(tmp + "/MARKER"), "--passive\n");

    // The installer sat alone in a private folder and only its owner could run it.
    int folders = 0;
    for (const auto& entry : fs::directory_iterator(tmp)) {
        if (!entry.path().filename().string().starts_with("noctavo-update-")) continue;
        ++folders;
        struct stat info {};
        ASSERT_EQ(stat(entry.path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        ASSERT_EQ(stat((entry.path() / "noctavo-installer").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u);
    }
    EXPECT_EQ(folders, 1);
}

TEST_F(UpdateServer, AnInstallerStartsPassiveAndTheProgramEnds) {
    test::TempDir tmp;
    publish(kMarkerScript);
    expect_installed(install_for_real(config(), tmp.path()), tmp.path());
}

TEST_F(UpdateServer, AZipWithALegacySignatureInstalls) {
    test::TempDir tmp;
    test::TempDir zip_dir;
    test::make_zip(zip_dir, zip_dir / "p.zip", {{"README", "read me"}, {"noctavo-setup.sh", kMarkerScript}});
    publish(test::read_file(zip_dir / "p.zip"), "2.0.0", /*legacy=*/true);
    expect_installed(install_for_real(config(), tmp.path()), tmp.path());
}

}  // namespace
}  // namespace noctavo::update
