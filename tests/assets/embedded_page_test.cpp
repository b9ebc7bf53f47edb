// The table the program links, checked against the page folder it was made from.
#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "core/app/app_context.h"
#include "core/base/brotli_stream.h"
#include "core/page/asset_server.h"
#include "core/page/embedded_page.h"

namespace noctavo {
namespace {
namespace fs = std::filesystem;

// Builds each key as the embedded table does: a slash, then the path below the page folder with
// forward slashes on every system, so assets/a.js becomes /assets/a.js.
std::map<std::string, std::string> files_on_disk() {
    std::map<std::string, std::string> files;
    const fs::path root = NOCTAVO_PAGE_DIR;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        // Binary mode keeps line ends as they are; text mode on Windows would change them, and the
        // comparison with the embedded bytes would fail.
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        std::string key = "/";
        key += fs::relative(entry.path(), root).generic_string();
        files[key] = content.str();
    }
    return files;
}

// Computes the hash with libsodium, apart from the program's own hashing, so the two can be
// checked against each other. The 32-byte digest becomes 44 Base64 characters, and the buffer's
// length macro also counts the terminating null.
std::string sha256_base64(const std::string& data) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    char text[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(text, sizeof text, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return text;
}

// The length is tested first because size() - 3 would wrap around on a shorter key. A key that is
// just ".js" is not a script.
bool is_script(const std::string& key) { return key.size() > 3 && key.compare(key.size() - 3, 3, ".js") == 0; }

// "a b c; d e" -> {"a": {"b", "c"}, "d": {"e"}}
std::map<std::string, std::multiset<std::string>> directives(const std::string& policy) {
    std::map<std::string, std::multiset<std::string>> out;
    std::stringstream parts(policy);
    std::string part;
    while (std::getline(parts, part, ';')) {
        std::stringstream words(part);
        std::string name, word;
        // A part with no word in it, such as the one after "; " at the end of a policy, is
        // skipped.
        if (!(words >> name)) continue;
        // The check does not stop the test, so the sources of a repeated directive are still added
        // to the first one's set. The multiset keeps a source that is listed twice visible.
        EXPECT_FALSE(out.count(name)) << "directive twice: " << name;
        auto& sources = out[name];
        while (words >> word) sources.insert(word);
    }
    return out;
}

TEST(EmbeddedPage, HoldsEveryFileOfThePageFolderCompressed) {
    const EmbeddedPage page = embedded_page();
    const auto files = files_on_disk();
    ASSERT_TRUE(files.count("/index.html"));
    // Equal counts, together with every disk file being found below, also rule out an entry in the
    // table that has no file.
    ASSERT_EQ(page.assets.size(), files.size());
    std::size_t compressed = 0, plain = 0;
    for (const auto& [key, content] : files) {
        auto found = page.assets.find(key);
        ASSERT_NE(found, page.assets.end()) << key;
        auto body = brotli_decompress(found->second);
        ASSERT_TRUE(body) << key;
        EXPECT_EQ(*body, content) << key;
        compressed += found->second.size();
        plain += content.size();
    }
    // Compared as a sum, because a very small file may grow when it is compressed.
    EXPECT_LT(compressed, plain);
}

TEST(EmbeddedPage, EachScriptHashIsTheSha256OfItsFile) {
    // sodium_init gives 0 the first time and 1 when the library is already set up; only a negative
    // value is a failure.
    ASSERT_GE(sodium_init(), 0);
    const EmbeddedPage page = embedded_page();
    std::multiset<std::string> expected;
    for (const auto& [key, content] : files_on_disk()) {
        if (is_script(key)) expected.insert("'sha256-" + sha256_base64(content) + "'");
    }
    // Without this, a page folder with no scripts would let two empty sets compare equal.
    ASSERT_FALSE(expected.empty());
    // 53 is the opening quote and "sha256-" (8), the Base64 digest (44) and the closing quote (1).
    for (const std::string& hash : page.script_hashes) EXPECT_EQ(hash.size(), 53u) << hash;
    // The order of the hashes does not matter, but their number does: two scripts with the same
    // content need two equal hashes.
    EXPECT_EQ(std::multiset<std::string>(page.script_hashes.begin(), page.script_hashes.end()), expected);
}

TEST(EmbeddedPage, EntryDocumentHasNoInlineScript) {
    const EmbeddedPage page = embedded_page();
    auto found = page.inline_script_hashes.find("/index.html");
    // The document must have an entry whose list is empty; a missing entry is a failure, not
    // another way to say that there are no inline scripts.
    ASSERT_NE(found, page.inline_script_hashes.end());
    EXPECT_TRUE(found->second.empty());
}

TEST(EmbeddedPage, EntryDocumentPolicyHasTheConfiguredDirectivesAndExactlyTheScriptHashes) {
    const AppContext context = build_context(embedded_page());
    Result<AssetResponse> r = serve_asset(context, "/");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->key, "/index.html");
    EXPECT_EQ(r->content_type, "text/html");
    ASSERT_TRUE(r->content_security_policy);
    auto policy = directives(*r->content_security_policy);
    // Three directives are configured and script-src is added when the document is served. The
    // count comes before the lookups below, because operator[] would insert a missing name.
    EXPECT_EQ(policy.size(), 4u) << *r->content_security_policy;
    EXPECT_EQ(policy["default-src"], (std::multiset<std::string>{"'self'"}));
    EXPECT_EQ(policy["style-src"], (std::multiset<std::string>{"'self'", "'unsafe-inline'"}));
    EXPECT_EQ(policy["img-src"], (std::multiset<std::string>{"'self'", "data:"}));
    // The expected sources are the hashes in the context plus 'self', so an extra source or a lost
    // hash fails the comparison.
    std::multiset<std::string> script_src(context.page.script_hashes.begin(), context.page.script_hashes.end());
    script_src.insert("'self'");
    EXPECT_EQ(policy["script-src"], script_src);

    // The other files are served as they are, without the header.
    for (const auto& [key, data] : context.page.assets) {
        if (key == "/index.html") continue;
        Result<AssetResponse> asset = serve_asset(context, key);
        ASSERT_TRUE(asset.ok()) << key;
        EXPECT_EQ(asset->key, key);
        EXPECT_FALSE(asset->content_security_policy) << key;
        if (is_script(key)) {
            EXPECT_EQ(asset->content_type, "text/javascript");
        }
    }
}

}  // namespace
}  // namespace noctavo
