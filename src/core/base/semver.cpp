#include "core/base/semver.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace noctavo {
namespace {

bool is_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

std::optional<std::uint64_t> read_number(std::string_view s) {
    if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = s.find('.', start);
        parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts;
}

// Pre-release identifiers may not be empty, and numeric ones carry no leading zero;
// build identifiers only need to be non-empty.
bool valid_identifiers(std::string_view s, bool numeric_rule) {
    for (std::string_view part : split_dots(s)) {
        if (part.empty() || !std::all_of(part.begin(), part.end(), is_identifier_char)) return false;
        if (numeric_rule && is_digits(part) && part.size() > 1 && part[0] == '0') return false;
    }
    return true;
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
    SemanticVersion v;
    std::size_t plus = text.find('+');
    if (plus != std::string_view::npos) {
        std::string_view build = text.substr(plus + 1);
        if (!valid_identifiers(build, false)) return std::nullopt;
        v.build = std::string(build);
        text = text.substr(0, plus);
    }
    std::size_t dash = text.find('-');
    if (dash != std::string_view::npos) {
        std::string_view pre = text.substr(dash + 1);
        if (!valid_identifiers(pre, true)) return std::nullopt;
        v.pre_release = std::string(pre);
        text = text.substr(0, dash);
    }
    std::vector<std::string_view> core = split_dots(text);
    if (core.size() != 3) return std::nullopt;
    auto major = read_number(core[0]);
    auto minor = read_number(core[1]);
    auto patch = read_number(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

std::string to_string(const SemanticVersion& version) {
    std::string out =
        std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
    if (!version.pre_release.empty()) out += "-" + version.pre_release;
    if (!version.build.empty()) out += "+" + version.build;
    return out;
}

std::strong_ordering compare_versions(const SemanticVersion& a, const SemanticVersion& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    if (a.pre_release.empty() || b.pre_release.empty()) {
        // A release ranks above its pre-releases.
        return a.pre_release.empty() <=> b.pre_release.empty();
    }
    std::vector<std::string_view> pa = split_dots(a.pre_release);
    std::vector<std::string_view> pb = split_dots(b.pre_release);
    for (std::size_t i = 0; i < pa.size() && i < pb.size(); ++i) {
        bool na = is_digits(pa[i]);
        bool nb = is_digits(pb[i]);
        if (na && nb) {
            // Numeric identifiers compare by value: by length first, as they have no leading zeros.
            if (auto c = pa[i].size() <=> pb[i].size(); c != 0) return c;
            if (int c = pa[i].compare(pb[i]); c != 0) return c <=> 0;
        } else if (na != nb) {
            return na ? std::strong_ordering::less : std::strong_ordering::greater;
        } else if (int c = pa[i].compare(pb[i]); c != 0) {
            return c <=> 0;
        }
    }
    return pa.size() <=> pb.size();
}

}  // namespace noctavo
