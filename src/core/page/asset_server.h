#pragma once

// Answers the window's requests for the embedded page from memory. A path only ever
// selects a key of the asset table: nothing is read from disk, so "../", encoded
// slashes or NUL bytes can at worst miss and fall back to the entry document.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/page/embedded_page.h"

namespace noctavo {

struct AssetResponse {
    std::string key;  // the table key that answered
    std::string body;
    std::string content_type;
    // Only for HTML answers: the configured policy completed with the script hashes.
    std::optional<std::string> content_security_policy;
};

// Decodes "%XX" escapes (either hex case); a "%" not followed by two hex digits is kept.
std::string percent_decode(std::string_view text);

// The table keys tried for a request path, in order.
std::vector<std::string> candidate_keys(std::string_view path);

// "text/html", "text/javascript", "text/css" by the key's extension; a few other web
// types; "application/octet-stream" for anything unknown.
std::string content_type_for(std::string_view key);

// Adds 'self' (unless present) and the hashes to script-src, and the style hashes to
// style-src, creating a directive that the policy lacks; other directives stay as they
// are. With no hash for a directive it is left untouched.
std::string complete_policy(std::string_view policy, const std::vector<std::string>& script_hashes,
                            const std::vector<std::string>& style_hashes);

// The first candidate key present in the table whose stream decompresses; the error
// "asset not found: <path>" when none is (the shell answers that with status 500).
Result<AssetResponse> serve_asset(const EmbeddedPage& page, std::string_view policy, std::string_view path);

}  // namespace noctavo
