#pragma once

// A semantic version (major.minor.patch, optional pre-release and build parts). The
// program's own version is held in this form so that the update check compares
// versions by precedence rather than as text.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace noctavo {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;  // without the leading "-"; empty when absent
    std::string build;        // without the leading "+"; empty when absent; ignored by comparison
};

// Strict reading: three numbers without leading zeros, then an optional "-pre" of
// dot-separated identifiers and an optional "+build". Anything else gives nullopt.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// "1.6.0", "2.0.0-rc.1+abc".
std::string to_string(const SemanticVersion& version);

// Precedence order: numbers, then a release above any of its pre-releases, then the
// pre-release identifiers one by one. The build part does not count.
std::strong_ordering compare_versions(const SemanticVersion& a, const SemanticVersion& b);

inline bool operator==(const SemanticVersion& a, const SemanticVersion& b) { return compare_versions(a, b) == 0; }
inline std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b) {
    return compare_versions(a, b);
}

}  // namespace noctavo
