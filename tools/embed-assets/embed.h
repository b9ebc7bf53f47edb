#pragma once

// The build step that turns the built page folder into the program's asset table:
// every file brotli-compressed under its "/"-rooted key, the SHA-256 hash of each
// script for the security policy, and the hashes of inline scripts per HTML file.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace noctavo::embed {

struct PageFile {
    std::string key;  // "/assets/index-XXXXXXXX.js"
    std::filesystem::path path;
    std::string content;
};

struct CompressedPage {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> assets;  // sorted by key
    std::vector<std::string> script_hashes;
    std::map<std::string, std::vector<std::string>> inline_script_hashes;
};

// Every regular file under `root`, sorted by key. Throws std::runtime_error when the
// folder cannot be read.
std::vector<PageFile> read_page_folder(const std::filesystem::path& root);

// One brotli stream at the highest quality; the files are small and built rarely.
std::vector<std::uint8_t> brotli_compress(std::string_view data);

// "'sha256-" + standard base64 of the SHA-256 digest + "'" (53 characters).
std::string csp_hash(std::string_view data);

// The bodies of the <script> elements of an HTML text that have no src attribute and
// are not empty, in document order.
std::vector<std::string> inline_scripts(std::string_view html);

CompressedPage compress_page(const std::vector<PageFile>& files);

// A C++ source that defines noctavo::embedded_page() over static byte arrays.
std::string generate_source(const CompressedPage& page, std::string_view origin);

}  // namespace noctavo::embed
