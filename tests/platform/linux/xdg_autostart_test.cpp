// The XDG autostart entry, against a temporary XDG_CONFIG_HOME.
#include "platform/linux/xdg_autostart.h"

#include <glib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/commands/autostart.h"
#include "handles/glib.h"
#include "support/child_process.h"

namespace noctavo::platform {
namespace {

namespace fs = std::filesystem;

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string self_path() {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

class XdgAutostartTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
        setenv("HOME", home_.path().c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        if (saved_home_) setenv("HOME", saved_home_->c_str(), 1);
    }

    std::string entry() const { return config_ / "autostart/com.quoxalabs.noctavo.desktop"; }

    test::TempDir config_, home_;
    std::optional<std::string> saved_home_ =
        std::getenv("HOME") ? std::optional<std::string>(std::getenv("HOME")) : std::nullopt;
    test::TempDir unused_;
    std::shared_ptr<AutostartPlatform> platform_ = make_xdg_autostart(unused_ / "no-flatpak-info");
};

TEST_F(XdgAutostartTest, OnWritesTheEntryAndOffRemovesIt) {
    EXPECT_FALSE(platform_->packaged());
    EXPECT_EQ(autostart_entry_path(), entry());
    EXPECT_EQ(autostart_enabled(*platform_).value(), false);

    ASSERT_EQ(apply_autostart(*platform_, true).value(), true);
    ASSERT_TRUE(fs::exists(entry()));
    EXPECT_EQ(autostart_enabled(*platform_).value(), true);
    const std::string text = read_text(entry());
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nExec=" + self_path() + " --hidden\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Hidden=true"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(entry() + ".tmp"));

    // Switching on again replaces the entry; nothing piles up beside it.
    ASSERT_EQ(apply_autostart(*platform_, true).value(), true);
    EXPECT_EQ(std::distance(fs::directory_iterator(config_ / "autostart"), fs::directory_iterator()), 1);

    ASSERT_EQ(apply_autostart(*platform_, false).value(), false);
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_EQ(autostart_enabled(*platform_).value(), false);
    // Off when already off is no error.
    EXPECT_EQ(apply_autostart(*platform_, false).value(), false);
}

TEST_F(XdgAutostartTest, AnEntryTheDesktopSkipsCountsAsOff) {
    fs::create_directories(config_ / "autostart");
    const std::pair<const char*, bool> cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=noctavo --hidden\n", true},
        {"[Desktop Entry]\nType=Application\nExec=noctavo --hidden\nHidden=true\n", false},
        {"[Desktop Entry]\nType=Application\nExec=noctavo --hidden\nHidden=false\n", true},
        {"[Desktop Entry]\nExec=noctavo --hidden\nX-GNOME-Autostart-enabled=false\n", false},
        {"not a desktop file at all", false},
        {"[Other Group]\nExec=noctavo\n", false},
    };
    for (auto [content, on] : cases) {
        std::ofstream(entry(), std::ios::trunc) << content;
        auto enabled = autostart_enabled(*platform_);
        ASSERT_TRUE(enabled) << enabled.error();
        EXPECT_EQ(*enabled, on) << content;
    }
}

TEST_F(XdgAutostartTest, WithoutXdgConfigHomeTheHomeFolderIsUsed) {
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(autostart_entry_path(), home_ / ".config/autostart/com.quoxalabs.noctavo.desktop");
    setenv("XDG_CONFIG_HOME", "relative/path", 1);  // not absolute: ignored, as the XDG base directory rules say
    EXPECT_EQ(autostart_entry_path(), home_ / ".config/autostart/com.quoxalabs.noctavo.desktop");
    ASSERT_EQ(apply_autostart(*platform_, true).value(), true);
    EXPECT_TRUE(fs::exists(home_ / ".config/autostart/com.quoxalabs.noctavo.desktop"));
}

TEST_F(XdgAutostartTest, AFolderThatCannotBeMadeIsReported) {
    std::ofstream(config_ / "autostart") << "a file where the folder belongs";
    auto result = apply_autostart(*platform_, true);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "could not create " + (config_ / "autostart") + ": Not a directory (os error 20)");
}

TEST_F(XdgAutostartTest, ExecArgumentsAreQuotedForTheDesktop) {
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/noctavo", "/usr/bin/noctavo"},
        {"/opt/My Apps/noctavo", "\"/opt/My Apps/noctavo\""},
        {"/opt/a\"b$c`d\\e/noctavo", "\"/opt/a\\\"b\\$c\\`d\\\\e/noctavo\""},
        {"/opt/it's/noctavo", "\"/opt/it's/noctavo\""},
        {"/opt/100%/noctavo", "/opt/100%%/noctavo"},
    };
    for (auto [path, expected] : cases) EXPECT_EQ(quote_exec_argument(path), expected) << path;

    // What a desktop reads back, through the key file's string layer, is the path itself.
    for (const char* path : {"/opt/My Apps/noctavo", "/opt/a\"b$c`d\\e/noctavo", "/opt/it's/noctavo"}) {
        GKeyFilePtr written(g_key_file_new());
        const std::string exec = quote_exec_argument(path) + " --hidden";
        g_key_file_set_string(written.get(), "Desktop Entry", "Exec", exec.c_str());
        const GCharPtr data(g_key_file_to_data(written.get(), nullptr, nullptr));
        GKeyFilePtr read(g_key_file_new());
        ASSERT_TRUE(
            g_key_file_load_from_data(read.get(), data.get(), static_cast<gsize>(-1), G_KEY_FILE_NONE, nullptr));
        const GCharPtr value(g_key_file_get_string(read.get(), "Desktop Entry", "Exec", nullptr));
        gchar** argv_raw = nullptr;
        ASSERT_TRUE(g_shell_parse_argv(value.get(), nullptr, &argv_raw, nullptr)) << value.get();
        const GStrvPtr argv(argv_raw);
        EXPECT_STREQ(argv.get()[0], path);
        EXPECT_STREQ(argv.get()[1], "--hidden");
    }
}

TEST_F(XdgAutostartTest, AFlatpakReadsThePortalsEntryOnTheHost) {
    test::TempDir sandbox;
    std::ofstream(sandbox / "flatpak-info") << "[Application]\nname=com.quoxalabs.noctavo\n";
    auto packaged = make_xdg_autostart(sandbox / "flatpak-info");
    EXPECT_TRUE(packaged->packaged());
    EXPECT_EQ(autostart_enabled(*packaged).value(), false);
    fs::create_directories(home_ / ".config/autostart");
    std::ofstream(home_ / ".config/autostart/com.quoxalabs.noctavo.desktop")
        << "[Desktop Entry]\nType=Application\nExec=flatpak run com.quoxalabs.noctavo --hidden\n";
    EXPECT_EQ(autostart_enabled(*packaged).value(), true);
    EXPECT_FALSE(launched_by_startup_task(*packaged));
    // The ordinary entry is not what a packaged install looks at.
    EXPECT_FALSE(fs::exists(entry()));
}

}  // namespace
}  // namespace noctavo::platform
