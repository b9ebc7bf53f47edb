#pragma once
// Desktop entries (.desktop launchers) in the XDG application folders: the Linux
// counterpart of the Start menu. They list the installed applications and name the
// running ones.
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "core/ports/sensors.h"

namespace noctavo::platform {

// The XDG data folders, most important first: $XDG_DATA_HOME (default ~/.local/share),
// then each of $XDG_DATA_DIRS (default /usr/local/share:/usr/share).
std::vector<std::string> xdg_data_dirs_from_environment();

// The "applications" folder of each data folder, as launcher roots.
class XdgAppFolders final : public AppFolders {
public:
    explicit XdgAppFolders(std::vector<std::string> data_dirs);
    std::vector<std::string> roots() override;
    std::vector<AppFolderEntry> list(const std::string& root, const std::string& folder) override;

private:
    std::vector<std::string> data_dirs_;
};

// Names a running program by the launcher that starts it: the launcher whose program is
// the same executable file, else the one whose StartupWMClass (or id) is the window's
// class. The index is read on first use (with GLib's key-file parser) and read again, at
// most once a minute, when an
// executable is not found in it.
class DesktopAppNames final : public AppNameSource {
public:
    explicit DesktopAppNames(std::vector<std::string> data_dirs);
    std::optional<std::string> display_name(const std::string& exe_path,
                                            const std::vector<std::string>& window_classes) override;

private:
    void build_index();

    std::vector<std::string> data_dirs_;
    bool built_ = false;
    std::chrono::steady_clock::time_point built_at_{};
    std::map<std::string, std::string> by_executable_;  // resolved path -> Name
    std::map<std::string, std::string> by_wm_class_;    // StartupWMClass -> Name
    std::map<std::string, std::string> by_id_;          // lower-case id without ".desktop" -> Name
};

}  // namespace noctavo::platform
