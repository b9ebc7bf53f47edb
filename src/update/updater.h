#pragma once
// The self-update facility and the bodies of the check_update and install_update commands.
// Both run off the main thread and touch no application state.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/app_context.h"
#include "core/base/result.h"
#include "core/base/semver.h"
#include "core/ports/installer.h"
#include "update/minisign.h"
#include "update/update_config.h"

namespace noctavo::update {

inline constexpr std::string_view kAlreadyUpToDateText = "Already up to date";
inline constexpr std::string_view kDownloadStatusText = "Download request failed with status: ";

struct Checker {
    UpdateConfig config;
    PublicKey key;
    SemanticVersion current;
};

// What a check found: a release newer than the running version.
struct Update {
    std::string version;  // the release's version text
    std::string notes;
    std::optional<std::string> pub_date;
    std::string url;
    std::string signature;
    std::vector<std::string> headers;  // for the download, "Name: value"
};

struct DownloadProgress {
    std::function<void(std::size_t chunk, std::optional<std::uint64_t> total)> on_chunk;
    std::function<void()> on_finished;
};

Result<Checker> build_checker(const UpdateConfig& config);

// nullopt: no newer release (the endpoint answered 204, or the release is not newer).
Result<std::optional<Update>> check(const Checker& checker);

// Downloads, verifies and unpacks the package and starts its installer in passive mode
// through `installer`. Success means the installer runs and the program must end now (its
// caller does that); nothing is written to disk or started unless the signature holds.
Status download_and_install(const Checker& checker, const Update& update, const DownloadProgress& progress,
                            InstallerLauncher& installer);

// What check_update finds: the new version's text, nullopt for no update (a packaged
// install never asks), or the failure that kept it from knowing.
Result<std::optional<std::string>> find_update(const UpdateConfig& config);

// Body of check_update: the new version's text, or nullopt for no update and every failure.
std::optional<std::string> check_update(const UpdateConfig& config);

// Body of install_update: success means the installer was started (see above); a failure
// carries the text for the page.
Status install_update(const UpdateConfig& config, InstallerLauncher& installer);

}  // namespace noctavo::update
