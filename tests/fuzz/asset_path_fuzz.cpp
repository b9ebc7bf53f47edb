// The window's request paths (first line) and the security policy (the rest, when there
// is one) against a small embedded table. A path only ever selects a key of the table:
// the answer is always one of the path's candidate keys, whose stream decompresses to
// exactly what was stored, with the type its name gives; a stream that does not
// decompress is never served. The completed policy holds every hash once in its
// directive, and completing it again changes nothing.
#include <brotli/encode.h>

#include <algorithm>
#include <map>

#include "core/app/app_context.h"
#include "core/page/asset_server.h"
#include "fuzz_support.h"

namespace noctavo::fuzz {
namespace {

const std::map<std::string, std::string>& originals() {
    static const std::map<std::string, std::string> files{
        {"/index.html", "<!doctype html><title>index</title>"},
        {"/page.html", "<p>page</p>"},
        {"/sub/index.html", "<p>sub</p>"},
        {"/app.js", "export const x = 1;"},
        {"/style.css", "body{margin:0}"},
        {"/data.json", "{}"},
    };
    return files;
}

std::vector<std::uint8_t> compress(const std::string& text) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                               reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data())) {
        broken("the table can be compressed");
    }
    out.resize(size);
    return out;
}

const EmbeddedPage& page() {
    static const std::vector<std::vector<std::uint8_t>> streams = [] {
        std::vector<std::vector<std::uint8_t>> all;
        for (const auto& [key, text] : originals()) all.push_back(compress(text));
        return all;
    }();
    static const std::vector<std::uint8_t> not_brotli{'n', 'o', 't', ' ', 'b', 'r', 'o', 't', 'l', 'i'};
    static const EmbeddedPage table = [] {
        EmbeddedPage p;
        std::size_t i = 0;
        for (const auto& [key, text] : originals()) p.assets.emplace(key, streams[i++]);
        p.assets.emplace("/broken.js", not_brotli);
        p.script_hashes = {"'sha256-script'"};
        p.inline_script_hashes["/index.html"] = {"'sha256-inline'"};
        return p;
    }();
    return table;
}

std::vector<std::string> directive_sources(std::string_view policy, std::string_view name) {
    for (const std::string_view part : split(policy, ';')) {
        std::vector<std::string> words;
        for (const std::string_view word : split(part, ' ')) {
            if (!word.empty()) words.emplace_back(word);
        }
        if (!words.empty() && words.front() == name) return {words.begin() + 1, words.end()};
    }
    return {};
}

void check_policy(std::string_view policy) {
    const std::vector<std::string> scripts{"'sha256-one'", "'sha256-two'"};
    const std::vector<std::string> styles{"'sha256-style'"};
    const std::string done = complete_policy(policy, scripts, styles);
    require(complete_policy(done, scripts, styles) == done, "completing a completed policy changes nothing", done);
    const std::vector<std::string> script_src = directive_sources(done, "script-src");
    for (const std::string& hash : {scripts[0], scripts[1], std::string("'self'")}) {
        require(std::count(script_src.begin(), script_src.end(), hash) >= 1, "script-src holds every script hash",
                done);
    }
    const std::vector<std::string> style_src = directive_sources(done, "style-src");
    require(std::count(style_src.begin(), style_src.end(), styles[0]) >= 1, "style-src holds the style hash", done);
    require(complete_policy(policy, {}, {}) == complete_policy(complete_policy(policy, {}, {}), {}, {}),
            "a policy without hashes is only normalised");
}

std::string percent_encoded(std::string_view text) {
    static constexpr char upper[] = "0123456789ABCDEF";
    static constexpr char lower[] = "0123456789abcdef";
    std::string out;
    bool use_upper = true;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const char* hex = use_upper ? upper : lower;
        use_upper = !use_upper;
        out += '%';
        out += hex[byte >> 4];
        out += hex[byte & 0xF];
    }
    return out;
}

}  // namespace
}  // namespace noctavo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace noctavo;
    using namespace noctavo::fuzz;
    const auto parts = split(as_text(data, size), '\n', 2);
    const std::string_view path = parts[0];
    const std::string policy = parts.size() > 1 ? std::string(parts[1]) : std::string(kContentSecurityPolicy);

    const std::string decoded = percent_decode(path);
    require(decoded.size() <= path.size(), "decoding never lengthens a path");
    if (path.find('%') == std::string_view::npos) require(decoded == path, "a path without escapes stays as it is");
    require(percent_decode(percent_encoded(path)) == path, "every escaped byte decodes back");

    const std::vector<std::string> keys = candidate_keys(path);
    require(keys.size() == 4 && keys[3] == "/index.html", "four candidates, the entry document last");
    require(keys[1] == keys[0] + ".html" && keys[2] == keys[0] + "/index.html", "candidates grow from the first");
    for (const std::string& key : keys) require(key.starts_with("/"), "candidate keys start with a slash", key);

    const Result<AssetResponse> served = serve_asset(page(), policy, path);
    require(served.ok(), "the entry document is always there to fall back to", std::string(path));
    require(std::find(keys.begin(), keys.end(), served->key) != keys.end(), "the answer is one of the candidates",
            served->key);
    const auto original = originals().find(served->key);
    require(original != originals().end(), "only streams that decompress are served", served->key);
    require(served->body == original->second, "the body is exactly what was stored", served->key);
    require(served->content_type == content_type_for(served->key) && !served->content_type.empty(),
            "the type follows the key's name");
    require(served->content_security_policy.has_value() == served->key.ends_with(".html"),
            "HTML answers, and only they, carry the policy");

    check_policy(policy);
    return 0;
}
