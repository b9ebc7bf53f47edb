#pragma once
// The release description served at the update endpoint.
#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.h"
#include "core/base/semver.h"

namespace noctavo::update {

inline constexpr std::string_view kInvalidReleaseText = "Could not fetch a valid release JSON from the remote";

struct Release {
    std::string version_text;  // as the description wrote it
    SemanticVersion version;
    std::string notes;
    std::optional<std::string> pub_date;
    std::string url;        // the package's address
    std::string signature;  // Base64 of the package's minisign signature file
};

// Reads `version` (a leading "v" is tolerated, as release files often carry one), `notes`, `pub_date`, `url` and
// `signature`. When the object has `platforms`, the entry named `platform_key` supplies the fields it holds and the top
// level the rest; without `platforms` everything comes from the top level. Anything that does not give a usable release
// fails with kInvalidReleaseText.
Result<Release> parse_release(std::string_view body, std::string_view platform_key);

}  // namespace noctavo::update
