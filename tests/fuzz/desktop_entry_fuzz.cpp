// The desktop-entry readers on one file's text: as an installed launcher (listed and
// named by its id) and as this program's autostart entry. Reading never fails on the
// text itself; a named program has the launcher's non-empty name; an entry without the
// desktop group is off. And the Exec argument written for this program's own file comes
// back, through the key file and the desktop's Exec rules, as the same argument.
#include <gio/gio.h>

#include <cstdlib>
#include <memory>

#include "fuzz_support.h"
#include "platform/linux/desktop_entries.h"
#include "platform/linux/xdg_autostart.h"

namespace noctavo::fuzz {
namespace {

namespace fs = std::filesystem;

struct Setup {
    ScratchFolder folder;
    fs::path data_dir = folder.path() / "data";
    fs::path applications = data_dir / "applications";
    fs::path launcher = applications / "fuzz-app.desktop";
    fs::path autostart_entry;
    std::shared_ptr<AutostartPlatform> autostart;

    Setup() {
        fs::create_directories(applications);
        fs::create_directories(folder.path() / "config" / "autostart");
        setenv("XDG_CONFIG_HOME", (folder.path() / "config").c_str(), 1);
        autostart_entry = platform::autostart_entry_path();
        autostart = platform::make_xdg_autostart((folder.path() / "no-flatpak-info").string());
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

struct KeyFileFree {
    void operator()(GKeyFile* k) const { g_key_file_free(k); }
};
struct StrvFree {
    void operator()(gchar** v) const { g_strfreev(v); }
};

// The Exec line as the desktop runs it: the value from the key file, "%%" made "%", then
// split by the shell's quoting rules.
std::vector<std::string> exec_words(const std::string& exec) {
    std::unique_ptr<GKeyFile, KeyFileFree> written(g_key_file_new());
    g_key_file_set_string(written.get(), "Desktop Entry", "Exec", exec.c_str());
    gsize length = 0;
    gchar* text = g_key_file_to_data(written.get(), &length, nullptr);
    std::unique_ptr<GKeyFile, KeyFileFree> read(g_key_file_new());
    const bool loaded = g_key_file_load_from_data(read.get(), text, length, G_KEY_FILE_NONE, nullptr);
    g_free(text);
    require(loaded, "a written entry loads", exec);
    gchar* value = g_key_file_get_string(read.get(), "Desktop Entry", "Exec", nullptr);
    require(value != nullptr, "the written Exec reads back", exec);
    std::string expanded;
    for (const char* p = value; *p; ++p) {
        if (p[0] == '%' && p[1] == '%') ++p;
        expanded += *p;
    }
    g_free(value);
    gchar** argv = nullptr;
    require(g_shell_parse_argv(expanded.c_str(), nullptr, &argv, nullptr), "the Exec line splits", expanded);
    std::unique_ptr<gchar*, StrvFree> owner(argv);
    std::vector<std::string> words;
    for (gchar** w = argv; *w; ++w) words.emplace_back(*w);
    return words;
}

// The program's own file, as the system names it: an absolute path.
void check_exec_quoting(std::string_view text) {
    const std::string path = "/" + std::string(text);
    if (path.find('\0') != std::string::npos ||
        !g_utf8_validate(path.data(), static_cast<gssize>(path.size()), nullptr)) {
        return;  // a key file holds UTF-8 text only
    }
    const std::string exec = platform::quote_exec_argument(path) + " --hidden";
    const std::vector<std::string> words = exec_words(exec);
    require(words.size() == 2 && words[0] == path && words[1] == "--hidden",
            "the program's own file comes back as one argument", exec);
}

}  // namespace
}  // namespace noctavo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace noctavo;
    using namespace noctavo::fuzz;
    if (size > 16384) return -1;
    const std::string_view text = as_text(data, size);
    Setup& s = setup();

    write_bytes(s.launcher, text);
    platform::XdgAppFolders folders({s.data_dir.string()});
    const std::string root = folders.roots().at(0);
    bool listed = false;
    for (const AppFolderEntry& entry : folders.list(root, root)) {
        if (entry.name != "fuzz-app.desktop") continue;
        listed = true;
        require(!entry.is_folder && entry.id == "fuzz-app.desktop", "a launcher is listed under its id");
    }
    require(listed, "every launcher file is listed");

    platform::DesktopAppNames names({s.data_dir.string()});
    if (const auto name = names.display_name("/nonexistent/fuzz-app", {"fuzz-app", "FuzzClass"})) {
        require(!name->empty(), "a program is never named with an empty name");
    }

    write_bytes(s.autostart_entry, text);
    const Result<bool> enabled = s.autostart->entry_enabled();
    require(enabled.ok(), "a readable entry never fails", enabled.ok() ? "" : enabled.error());
    if (text.find("[Desktop Entry]") == std::string_view::npos) {
        require(!*enabled, "an entry without the desktop group is off");
    }

    check_exec_quoting(text);
    return 0;
}
