#include "update/release.h"

#include <nlohmann/json.hpp>

namespace noctavo::update {
namespace {

using nlohmann::json;

// The platform entry wins over the top level; a present key of the wrong type is an error,
// not a reason to look elsewhere.
const json* field(const json& top, const json* entry, const char* key) {
    if (entry) {
        if (auto it = entry->find(key); it != entry->end() && !it->is_null()) return &*it;
    }
    if (auto it = top.find(key); it != top.end() && !it->is_null()) return &*it;
    return nullptr;
}

}  // namespace

Result<Release> parse_release(std::string_view body, std::string_view platform_key) {
    const Error invalid{std::string(kInvalidReleaseText)};
    const json top = json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (!top.is_object()) return invalid;

    const json* entry = nullptr;
    if (auto it = top.find("platforms"); it != top.end()) {
        if (!it->is_object()) return invalid;
        auto found = it->find(std::string(platform_key));
        if (found == it->end() || !found->is_object()) return invalid;
        entry = &*found;
    }

    const json* version = field(top, entry, "version");
    const json* url = field(top, entry, "url");
    const json* signature = field(top, entry, "signature");
    const json* notes = field(top, entry, "notes");
    const json* pub_date = field(top, entry, "pub_date");
    if (!version || !version->is_string() || !url || !url->is_string() || !signature || !signature->is_string())
        return invalid;
    if ((notes && !notes->is_string()) || (pub_date && !pub_date->is_string())) return invalid;

    Release release;
    release.version_text = version->get<std::string>();
    std::string_view version_text = release.version_text;
    if (version_text.starts_with('v') || version_text.starts_with('V')) version_text.remove_prefix(1);
    auto parsed = parse_semantic_version(version_text);
    if (!parsed) return invalid;
    release.version = std::move(*parsed);
    release.url = url->get<std::string>();
    release.signature = signature->get<std::string>();
    if (release.url.empty() || release.signature.empty()) return invalid;
    if (notes) release.notes = notes->get<std::string>();
    if (pub_date) release.pub_date = pub_date->get<std::string>();
    return release;
}

}  // namespace noctavo::update
