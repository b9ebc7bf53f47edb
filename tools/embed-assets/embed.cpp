#include "embed.h"

#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace noctavo::embed {
namespace fs = std::filesystem;
namespace {

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) throw std::runtime_error("cannot read " + path.string());
    return out.str();
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Whether an opening tag's attribute text has an attribute named "src".
bool has_src_attribute(std::string_view attributes) {
    std::string text = lower(attributes);
    for (std::size_t at = text.find("src"); at != std::string::npos; at = text.find("src", at + 1)) {
        bool starts = at == 0 || std::isspace(static_cast<unsigned char>(text[at - 1]));
        std::size_t after = at + 3;
        while (after < text.size() && std::isspace(static_cast<unsigned char>(text[after]))) ++after;
        bool ends = after == text.size() || text[after] == '=' || text[after] == '/' ||
                    std::isspace(static_cast<unsigned char>(text[at + 3]));
        if (starts && ends) return true;
    }
    return false;
}

std::string cpp_string_literal(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_' || c == '\'' || c == '+' || c == '=') {
            out.push_back(static_cast<char>(c));
        } else {
            static const char* digits = "01234567";
            out += "\\";
            out.push_back(digits[(c >> 6) & 7]);
            out.push_back(digits[(c >> 3) & 7]);
            out.push_back(digits[c & 7]);
        }
    }
    return out + "\"";
}

}  // namespace

std::vector<PageFile> read_page_folder(const fs::path& root) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) throw std::runtime_error("not a folder: " + root.string());
    std::vector<PageFile> files;
    for (fs::recursive_directory_iterator it(root, ec), end; it != end; it.increment(ec)) {
        if (ec) break;
        if (!it->is_regular_file()) continue;
        std::string key = "/";
        key += fs::relative(it->path(), root).generic_string();
        files.push_back(PageFile{key, it->path(), read_file(it->path())});
    }
    if (ec) throw std::runtime_error("cannot list " + root.string() + ": " + ec.message());
    std::sort(files.begin(), files.end(), [](const PageFile& a, const PageFile& b) { return a.key < b.key; });
    return files;
}

std::vector<std::uint8_t> brotli_compress(std::string_view data) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(data.size()) + 64);
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, data.size(),
                               reinterpret_cast<const std::uint8_t*>(data.data()), &size, out.data())) {
        throw std::runtime_error("brotli compression failed");
    }
    out.resize(size);
    return out;
}

std::string csp_hash(std::string_view data) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    constexpr int variant = sodium_base64_VARIANT_ORIGINAL;
    char encoded[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, variant)];
    sodium_bin2base64(encoded, sizeof encoded, digest, sizeof digest, variant);
    return "'sha256-" + std::string(encoded) + "'";
}

std::vector<std::string> inline_scripts(std::string_view html) {
    std::vector<std::string> scripts;
    const std::string text = lower(html);
    std::size_t pos = 0;
    while ((pos = text.find("<script", pos)) != std::string::npos) {
        std::size_t name_end = pos + 7;
        if (name_end < text.size() && !std::isspace(static_cast<unsigned char>(text[name_end])) &&
            text[name_end] != '>' && text[name_end] != '/') {
            pos = name_end;  // "<scripts" or the like: another element
            continue;
        }
        std::size_t tag_end = text.find('>', name_end);
        if (tag_end == std::string::npos) break;
        std::size_t close = text.find("</script", tag_end + 1);
        if (close == std::string::npos) close = text.size();
        std::string_view attributes = html.substr(name_end, tag_end - name_end);
        std::string_view body = html.substr(tag_end + 1, close - tag_end - 1);
        if (!has_src_attribute(attributes) && !body.empty()) scripts.emplace_back(body);
        pos = close;
    }
    return scripts;
}

CompressedPage compress_page(const std::vector<PageFile>& files) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
    CompressedPage page;
    for (const PageFile& file : files) {
        page.assets.emplace_back(file.key, brotli_compress(file.content));
        if (ends_with(file.key, ".js")) page.script_hashes.push_back(csp_hash(file.content));
        if (ends_with(file.key, ".html")) {
            std::vector<std::string>& hashes = page.inline_script_hashes[file.key];
            for (const std::string& script : inline_scripts(file.content)) hashes.push_back(csp_hash(script));
        }
    }
    return page;
}

std::string generate_source(const CompressedPage& page, std::string_view origin) {
    std::ostringstream out;
    out << "// Generated by embed-assets from " << origin << "; do not edit.\n"
        << "#include <cstdint>\n\n#include \"core/page/embedded_page.h\"\n\nnamespace {\n";
    for (std::size_t i = 0; i < page.assets.size(); ++i) {
        const auto& [key, bytes] = page.assets[i];
        out << "\n// " << key << "\nconst std::uint8_t asset_" << i << "[] = {";
        for (std::size_t b = 0; b < bytes.size(); ++b) {
            if (b % 20 == 0) out << "\n   ";
            out << ' ' << static_cast<unsigned>(bytes[b]) << ',';
        }
        out << "\n};\n";
    }
    out << "\n}  // namespace\n\nnoctavo::EmbeddedPage noctavo::embedded_page() {\n  EmbeddedPage page;\n";
    for (std::size_t i = 0; i < page.assets.size(); ++i) {
        out << "  page.assets.emplace(" << cpp_string_literal(page.assets[i].first)
            << ", std::span<const std::uint8_t>(asset_" << i << "));\n";
    }
    for (const std::string& hash : page.script_hashes) {
        out << "  page.script_hashes.emplace_back(" << cpp_string_literal(hash) << ");\n";
    }
    for (const auto& [key, hashes] : page.inline_script_hashes) {
        out << "  {\n    auto& hashes = page.inline_script_hashes[" << cpp_string_literal(key) << "];\n";
        for (const std::string& hash : hashes) out << "    hashes.emplace_back(" << cpp_string_literal(hash) << ");\n";
        out << "    (void)hashes;\n  }\n";
    }
    out << "  return page;\n}\n";
    return out.str();
}

}  // namespace noctavo::embed
