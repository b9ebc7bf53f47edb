#include "platform/linux/desktop_entries.h"

#include <dirent.h>
#include <gio/gdesktopappinfo.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <utility>

#include "handles/fd.h"
#include "handles/glib.h"

namespace noctavo::platform {
namespace {

constexpr auto kReindexDelay = std::chrono::seconds(60);
constexpr int kIndexDepth = 4;

bool ends_with_desktop(const std::string& name) {
    return name.size() > 8 && name.compare(name.size() - 8, 8, ".desktop") == 0;
}

std::string ascii_lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The launcher's id: its path below the root with "/" turned into "-".
std::string desktop_id(const std::string& root, const std::string& path) {
    std::string rel = path.size() > root.size() + 1 ? path.substr(root.size() + 1) : path;
    for (char& c : rel)
        if (c == '/') c = '-';
    return rel;
}

std::string resolve(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string out(real);
    std::free(real);
    return out;
}

// What naming needs of one launcher. Read with GKeyFile rather than GDesktopAppInfo:
// the program is known to run, so GIO's checks that it is installed would only cost
// time on the first tick that names a program.
struct Launcher {
    std::string id;
    bool usable = false;  // an application entry with a name
    bool hidden = false;  // Hidden=true: deleted by the user
    bool no_display = false;
    std::string name;      // localised Name
    std::string program;   // first word of Exec
    std::string wm_class;  // StartupWMClass
};

Launcher read_launcher(const std::string& root, const std::string& path) {
    Launcher l;
    l.id = desktop_id(root, path);
    GKeyFilePtr key_file(g_key_file_new());
    if (!g_key_file_load_from_file(key_file.get(), path.c_str(), G_KEY_FILE_NONE, nullptr)) return l;
    GKeyFile* k = key_file.get();
    const char* group = G_KEY_FILE_DESKTOP_GROUP;
    auto text = [&](const char* key) {
        GCharPtr value(g_key_file_get_string(k, group, key, nullptr));
        return std::string(value ? value.get() : "");
    };
    l.hidden = g_key_file_get_boolean(k, group, G_KEY_FILE_DESKTOP_KEY_HIDDEN, nullptr);
    l.no_display = g_key_file_get_boolean(k, group, G_KEY_FILE_DESKTOP_KEY_NO_DISPLAY, nullptr);
    if (text(G_KEY_FILE_DESKTOP_KEY_TYPE) != G_KEY_FILE_DESKTOP_TYPE_APPLICATION) return l;
    GCharPtr name(g_key_file_get_locale_string(k, group, G_KEY_FILE_DESKTOP_KEY_NAME, nullptr, nullptr));
    if (!name || !*name.get()) return l;
    l.name = name.get();
    l.wm_class = text(G_KEY_FILE_DESKTOP_KEY_STARTUP_WM_CLASS);
    const std::string exec = text(G_KEY_FILE_DESKTOP_KEY_EXEC);
    gchar** argv_raw = nullptr;
    if (!exec.empty() && g_shell_parse_argv(exec.c_str(), nullptr, &argv_raw, nullptr)) {
        const GStrvPtr argv(argv_raw);
        if (argv.get()[0]) l.program = argv.get()[0];
    }
    l.usable = true;
    return l;
}

// Every .desktop file below `root`, depth first, in the system's listing order.
void collect(const std::string& root, const std::string& folder, int depth, std::vector<Launcher>& out) {
    UniqueDir dir(opendir(folder.c_str()));
    if (!dir) return;
    while (const dirent* e = readdir(dir.get())) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (depth < kIndexDepth) collect(root, path, depth + 1, out);
        } else if (ends_with_desktop(name)) {
            out.push_back(read_launcher(root, path));
        }
    }
}

}  // namespace

std::vector<std::string> xdg_data_dirs_from_environment() {
    std::vector<std::string> dirs;
    const char* home_data = std::getenv("XDG_DATA_HOME");
    if (home_data && *home_data == '/') {
        dirs.emplace_back(home_data);
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        dirs.push_back(std::string(home) + "/.local/share");
    }
    const char* system = std::getenv("XDG_DATA_DIRS");
    const std::string list = system && *system ? system : "/usr/local/share:/usr/share";
    std::size_t start = 0;
    while (start <= list.size()) {
        const auto colon = list.find(':', start);
        const std::string dir = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!dir.empty() && dir.front() == '/') dirs.push_back(dir);  // relative entries are invalid
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return dirs;
}

XdgAppFolders::XdgAppFolders(std::vector<std::string> data_dirs) : data_dirs_(std::move(data_dirs)) {}

std::vector<std::string> XdgAppFolders::roots() {
    std::vector<std::string> out;
    for (const auto& dir : data_dirs_) out.push_back(dir + "/applications");
    return out;
}

std::vector<AppFolderEntry> XdgAppFolders::list(const std::string& root, const std::string& folder) {
    std::vector<AppFolderEntry> out;
    UniqueDir dir(opendir(folder.c_str()));
    if (!dir) return out;
    while (const dirent* e = readdir(dir.get())) {
        AppFolderEntry entry;
        entry.name = e->d_name;
        if (entry.name == "." || entry.name == "..") continue;
        const std::string path = folder + "/" + entry.name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) continue;  // a dangling link or a vanished file
        entry.is_folder = S_ISDIR(st.st_mode);
        if (!entry.is_folder && ends_with_desktop(entry.name)) {
            entry.id = desktop_id(root, path);
            const auto info = adopt_object(g_desktop_app_info_new_from_filename(path.c_str()));
            if (info) {
                entry.app_name = g_app_info_get_name(G_APP_INFO(info.get()));
                entry.hidden =
                    g_desktop_app_info_get_nodisplay(info.get()) || g_desktop_app_info_get_is_hidden(info.get());
            }
        }
        out.push_back(std::move(entry));
    }
    return out;
}

DesktopAppNames::DesktopAppNames(std::vector<std::string> data_dirs) : data_dirs_(std::move(data_dirs)) {}

void DesktopAppNames::build_index() {
    by_executable_.clear();
    by_wm_class_.clear();
    by_id_.clear();
    std::vector<Launcher> launchers;
    for (const auto& dir : data_dirs_) {
        const std::string root = dir + "/applications";
        collect(root, root, 0, launchers);
    }
    // An earlier folder's launcher hides later ones with the same id; launchers that ask
    // not to be shown name a program only when no shown one does.
    std::set<std::string> ids;
    std::vector<const Launcher*> shown, unshown;
    for (const auto& l : launchers) {
        if (!ids.insert(l.id).second || !l.usable || l.hidden) continue;
        (l.no_display ? unshown : shown).push_back(&l);
    }
    std::set<std::string> ambiguous;
    std::map<std::string, std::string> resolved;  // program word -> executable file
    auto add = [&](const Launcher* l) {
        if (!l->program.empty()) {
            auto [it, fresh] = resolved.try_emplace(l->program);
            if (fresh) {
                GCharPtr found(g_find_program_in_path(l->program.c_str()));
                if (found) it->second = resolve(found.get());
            }
            if (!it->second.empty()) {
                // Interpreters and wrappers (sh, env, python3) start many programs: an
                // executable claimed by launchers of different names names none of them.
                auto [entry, added] = by_executable_.try_emplace(it->second, l->name);
                if (!added && entry->second != l->name) ambiguous.insert(it->second);
            }
        }
        if (!l->wm_class.empty()) by_wm_class_.try_emplace(l->wm_class, l->name);
        by_id_.try_emplace(ascii_lower(l->id.substr(0, l->id.size() - 8)), l->name);  // without ".desktop"
    };
    for (const auto* l : shown) add(l);
    for (const auto* l : unshown) add(l);
    for (const auto& path : ambiguous) by_executable_.erase(path);
    built_ = true;
    built_at_ = std::chrono::steady_clock::now();
}

std::optional<std::string> DesktopAppNames::display_name(const std::string& exe_path,
                                                         const std::vector<std::string>& window_classes) {
    if (!built_) build_index();
    auto lookup = [&]() -> std::optional<std::string> {
        if (auto it = by_executable_.find(exe_path); it != by_executable_.end()) return it->second;
        for (const auto& klass : window_classes) {
            if (klass.empty()) continue;
            if (auto it = by_wm_class_.find(klass); it != by_wm_class_.end()) return it->second;
            if (auto it = by_id_.find(ascii_lower(klass)); it != by_id_.end()) return it->second;
        }
        return std::nullopt;
    };
    if (auto name = lookup()) return name;
    if (std::chrono::steady_clock::now() - built_at_ < kReindexDelay) return std::nullopt;
    build_index();  // something may have been installed since
    return lookup();
}

}  // namespace noctavo::platform
