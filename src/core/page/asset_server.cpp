#include "core/page/asset_server.h"

#include <algorithm>
#include <utility>

#include "core/base/brotli_stream.h"

namespace noctavo {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

struct Directive {
    std::string name;
    std::vector<std::string> sources;
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i])) ++i;
        std::size_t start = i;
        while (i < text.size() && !is_space(text[i])) ++i;
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

std::vector<Directive> parse_policy(std::string_view policy) {
    std::vector<Directive> directives;
    std::size_t start = 0;
    while (start <= policy.size()) {
        std::size_t end = policy.find(';', start);
        if (end == std::string_view::npos) end = policy.size();
        std::vector<std::string> words = split_words(policy.substr(start, end - start));
        if (!words.empty()) {
            Directive d{std::move(words.front()), {}};
            d.sources.assign(std::make_move_iterator(words.begin() + 1), std::make_move_iterator(words.end()));
            directives.push_back(std::move(d));
        }
        start = end + 1;
    }
    return directives;
}

void add_source(Directive& d, const std::string& source) {
    if (std::find(d.sources.begin(), d.sources.end(), source) == d.sources.end()) d.sources.push_back(source);
}

void add_hashes(std::vector<Directive>& directives, std::string_view name, const std::vector<std::string>& hashes) {
    if (hashes.empty()) return;
    auto it = std::find_if(directives.begin(), directives.end(), [&](const Directive& d) { return d.name == name; });
    if (it == directives.end()) {
        directives.push_back(Directive{std::string(name), {}});
        it = directives.end() - 1;
    }
    add_source(*it, "'self'");
    for (const std::string& hash : hashes) add_source(*it, hash);
}

}  // namespace

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hex_value(text[i + 1]);
            int lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::vector<std::string> candidate_keys(std::string_view path) {
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);
    std::string decoded = percent_decode(path);
    if (decoded.empty()) {
        decoded = "index.html";
    } else if (decoded.front() == '/') {
        decoded.erase(0, 1);
    }
    return {"/" + decoded, "/" + decoded + ".html", "/" + decoded + "/index.html", "/index.html"};
}

std::string content_type_for(std::string_view key) {
    static constexpr std::pair<std::string_view, std::string_view> types[] = {
        {".html", "text/html"},        {".js", "text/javascript"}, {".css", "text/css"},
        {".json", "application/json"}, {".svg", "image/svg+xml"},  {".png", "image/png"},
        {".ico", "image/x-icon"},      {".woff2", "font/woff2"},   {".txt", "text/plain"},
    };
    for (const auto& [extension, type] : types) {
        if (ends_with(key, extension)) return std::string(type);
    }
    return "application/octet-stream";
}

std::string complete_policy(std::string_view policy, const std::vector<std::string>& script_hashes,
                            const std::vector<std::string>& style_hashes) {
    std::vector<Directive> directives = parse_policy(policy);
    add_hashes(directives, "script-src", script_hashes);
    add_hashes(directives, "style-src", style_hashes);
    std::string out;
    for (const Directive& d : directives) {
        if (!out.empty()) out += "; ";
        out += d.name;
        for (const std::string& source : d.sources) out += " " + source;
    }
    return out;
}

Result<AssetResponse> serve_asset(const EmbeddedPage& page, std::string_view policy, std::string_view path) {
    for (std::string& key : candidate_keys(path)) {
        auto found = page.assets.find(key);
        if (found == page.assets.end()) continue;
        std::optional<std::string> body = brotli_decompress(found->second);
        if (!body) continue;  // a stream that does not decompress counts as absent
        AssetResponse response;
        response.content_type = content_type_for(key);
        response.body = std::move(*body);
        if (ends_with(key, ".html")) {
            std::vector<std::string> scripts = page.script_hashes;
            if (auto inline_hashes = page.inline_script_hashes.find(key);
                inline_hashes != page.inline_script_hashes.end()) {
                scripts.insert(scripts.end(), inline_hashes->second.begin(), inline_hashes->second.end());
            }
            response.content_security_policy = complete_policy(policy, scripts, {});
        }
        response.key = std::move(key);
        return response;
    }
    return fail("asset not found: " + std::string(path));
}

}  // namespace noctavo
