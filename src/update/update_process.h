#pragma once
// The update's own process (noctavo-update, installed beside the program): the network,
// TLS and signature libraries load there, for the length of one check or installation,
// and never into the tray's process. It is started with one action and reads the
// configuration as JSON on standard input; it answers on standard output:
//   check    {"version": "1.7.0"} for a newer release, {"version": null} for none, and
//            {"version": null, "error": text} for a check that failed (the check_update
//            command answers null then too, and the tray's process says why)
//   install  one line {"error": text}; or one line {"args": [...], "size": n} followed
//            by the n bytes of the verified installer, which the tray's process starts
//            with those arguments
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "update/update_config.h"

namespace noctavo::update {

inline constexpr const char* kUpdateProgramName = "noctavo-update";
inline constexpr std::string_view kCheckAction = "check";
inline constexpr std::string_view kInstallAction = "install";

std::string config_json(const UpdateConfig& config);
std::optional<UpdateConfig> config_from_json(std::string_view text);

std::string check_reply(const Result<std::optional<std::string>>& found);
// What a check's reply says: the version, none for no update, or the check's failure; a
// reply that is not one is a failure too.
Result<std::optional<std::string>> found_from_reply(std::string_view reply);

// The verified installer, ready to start.
struct Installer {
    std::string bytes;
    std::vector<std::string> args;
};
std::string install_reply(const Result<Installer>& installer);
// The installer from an installation's reply, or the failure's text.
Result<Installer> installer_from_reply(std::string_view reply);

}  // namespace noctavo::update
