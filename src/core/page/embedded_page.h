#pragma once

// The page that window "main" shows, compiled into the program: each file of the
// built page as one brotli stream under its key, plus the script hashes that the
// security policy needs. The build's generated table (library noctavo_assets)
// defines embedded_page(); start-up moves its result into build_context.

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace noctavo {

// Key: the file's path inside the page folder, "/"-separated and beginning with "/".
// Data: the file's bytes as one brotli stream (RFC 7932), held in static storage.
using AssetTable = std::map<std::string, std::span<const std::uint8_t>, std::less<>>;

struct EmbeddedPage {
    AssetTable assets;
    // One "'sha256-<base64>'" entry (53 characters) per script asset.
    std::vector<std::string> script_hashes;
    // For each HTML asset, the hashes of the scripts written inline in it.
    std::map<std::string, std::vector<std::string>, std::less<>> inline_script_hashes;
};

// Defined by the generated asset table that the program links.
EmbeddedPage embedded_page();

}  // namespace noctavo
