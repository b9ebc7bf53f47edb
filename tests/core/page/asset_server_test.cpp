#include "core/page/asset_server.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "core/base/brotli_stream.h"

namespace noctavo {
namespace {

constexpr const char* kPolicy = "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:";

// A table built the way the build step builds it: each file one brotli stream.
class PageBuilder {
public:
    PageBuilder& add(const std::string& key, const std::string& content) {
        std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(content.size()) + 16);
        std::size_t size = out.size();
        EXPECT_TRUE(BrotliEncoderCompress(9, 22, BROTLI_MODE_TEXT, content.size(),
                                          reinterpret_cast<const std::uint8_t*>(content.data()), &size, out.data()));
        out.resize(size);
        return add_raw(key, std::move(out));
    }
    PageBuilder& add_raw(const std::string& key, std::vector<std::uint8_t> bytes) {
        storage_.push_back(std::move(bytes));
        page_.assets[key] = storage_.back();
        return *this;
    }
    EmbeddedPage& page() { return page_; }

private:
    std::deque<std::vector<std::uint8_t>> storage_;
    EmbeddedPage page_;
};

const std::vector<std::uint8_t> kNotBrotli = {0xde, 0xad, 0xbe, 0xef, 0x00, 0x11};

class AssetServer : public ::testing::Test {
protected:
    void SetUp() override {
        builder_.add("/index.html", "<!doctype html><div id=\"root\"></div>")
            .add("/assets/x.css", "body{}")
            .add("/assets/app.js", "console.log(1)")
            .add("/about.html", "about")
            .add("/docs/index.html", "docs")
            .add_raw("/guide", kNotBrotli)
            .add("/guide.html", "guide page");
        builder_.page().script_hashes = {"'sha256-AAAA'", "'sha256-BBBB'"};
        builder_.page().inline_script_hashes["/index.html"] = {};
    }
    EmbeddedPage& page() { return builder_.page(); }
    PageBuilder builder_;
};

TEST_F(AssetServer, ResolvesPathsToTableKeysOnly) {
    struct Case {
        const char* path;
        const char* key;
    };
    const Case cases[] = {
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/index.html", "/index.html"},
        {"index.html", "/index.html"},
        {"/assets/x.css", "/assets/x.css"},
        {"/assets/x.css/", "/assets/x.css"},     // one trailing slash is dropped
        {"/assets/y.css", "/index.html"},        // mistyped name
        {"/assets/%78%2Ecss", "/assets/x.css"},  // escapes, lower and upper case
        {"/assets%2fx.css", "/assets/x.css"},    // an encoded slash only names a key
        {"/about", "/about.html"},
        {"/docs", "/docs/index.html"},
        {"/docs/", "/docs/index.html"},
        {"../../etc/passwd", "/index.html"},
        {"/../../etc/passwd", "/index.html"},
        {"/..%2F..%2Fetc%2Fpasswd", "/index.html"},
        {"/assets/../assets/x.css", "/index.html"},  // no path arithmetic, exact keys only
        {"/assets/x.css%00", "/index.html"},         // NUL byte
        {"//assets/x.css", "/index.html"},
        {"/%", "/index.html"},
        {"/%zz", "/index.html"},
        {"/guide", "/guide.html"},  // "/guide" does not decompress
    };
    for (const Case& c : cases) {
        Result<AssetResponse> r = serve_asset(page(), kPolicy, c.path);
        ASSERT_TRUE(r.ok()) << c.path << ": " << r.error();
        EXPECT_EQ(r->key, c.key) << c.path;
    }
}

TEST_F(AssetServer, BodyIsTheDecompressedFileAndTypeFollowsTheKey) {
    Result<AssetResponse> css = serve_asset(page(), kPolicy, "/assets/x.css");
    ASSERT_TRUE(css.ok());
    EXPECT_EQ(css->body, "body{}");
    EXPECT_EQ(css->content_type, "text/css");
    EXPECT_FALSE(css->content_security_policy);

    Result<AssetResponse> js = serve_asset(page(), kPolicy, "/assets/app.js");
    ASSERT_TRUE(js.ok());
    EXPECT_EQ(js->body, "console.log(1)");
    EXPECT_EQ(js->content_type, "text/javascript");
    EXPECT_FALSE(js->content_security_policy);

    Result<AssetResponse> missing = serve_asset(page(), kPolicy, "/nope.png");
    ASSERT_TRUE(missing.ok());
    EXPECT_EQ(missing->body, "<!doctype html><div id=\"root\"></div>");
    EXPECT_EQ(missing->content_type, "text/html");
}

TEST_F(AssetServer, EntryDocumentCarriesTheCompletedPolicy) {
    page().inline_script_hashes["/index.html"] = {"'sha256-CCCC'"};
    Result<AssetResponse> r = serve_asset(page(), kPolicy, "/");
    ASSERT_TRUE(r.ok());
    ASSERT_TRUE(r->content_security_policy);
    EXPECT_EQ(*r->content_security_policy,
              "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
              "script-src 'self' 'sha256-AAAA' 'sha256-BBBB' 'sha256-CCCC'");
    // Another document's inline hashes do not apply to this one.
    Result<AssetResponse> about = serve_asset(page(), kPolicy, "/about");
    ASSERT_TRUE(about.ok());
    EXPECT_EQ(*about->content_security_policy,
              "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
              "script-src 'self' 'sha256-AAAA' 'sha256-BBBB'");
}

TEST_F(AssetServer, CorruptEntryDocumentLeavesNothingToServe) {
    page().assets.erase("/index.html");
    builder_.add_raw("/index.html", kNotBrotli);
    Result<AssetResponse> r = serve_asset(page(), kPolicy, "/missing");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "asset not found: /missing");
    EXPECT_TRUE(serve_asset(page(), kPolicy, "/assets/x.css").ok());
}

TEST(AssetServerTable, EmptyTableFails) {
    Result<AssetResponse> r = serve_asset(EmbeddedPage{}, kPolicy, "/");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "asset not found: /");
}

TEST(CompletePolicy, Cases) {
    struct Case {
        const char* policy;
        std::vector<std::string> scripts;
        std::vector<std::string> styles;
        const char* expected;
    };
    const Case cases[] = {
        {kPolicy, {}, {}, "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:"},
        {"default-src 'self'", {"'sha256-A'"}, {}, "default-src 'self'; script-src 'self' 'sha256-A'"},
        {"script-src 'self' https:;  img-src data: ;",
         {"'sha256-A'"},
         {},
         "script-src 'self' https: 'sha256-A'; img-src data:"},
        {"script-src 'none'", {"'sha256-A'", "'sha256-A'"}, {}, "script-src 'none' 'self' 'sha256-A'"},
        {kPolicy,
         {},
         {"'sha256-S'"},
         "default-src 'self'; style-src 'self' 'unsafe-inline' 'sha256-S'; img-src 'self' data:"},
        {"", {"'sha256-A'"}, {}, "script-src 'self' 'sha256-A'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(complete_policy(c.policy, c.scripts, c.styles), c.expected) << c.policy;
    }
}

TEST(ContentType, ByExtension) {
    EXPECT_EQ(content_type_for("/index.html"), "text/html");
    EXPECT_EQ(content_type_for("/assets/index-BRLQQbbg.js"), "text/javascript");
    EXPECT_EQ(content_type_for("/assets/index-Ct1ThU3i.css"), "text/css");
    EXPECT_EQ(content_type_for("/a.svg"), "image/svg+xml");
    EXPECT_EQ(content_type_for("/LICENSE"), "application/octet-stream");
    EXPECT_EQ(content_type_for("/x.jsx"), "application/octet-stream");
}

TEST(PercentDecode, Cases) {
    EXPECT_EQ(percent_decode("a%20b"), "a b");
    EXPECT_EQ(percent_decode("%2f%2F"), "//");
    EXPECT_EQ(percent_decode("%"), "%");
    EXPECT_EQ(percent_decode("%4"), "%4");
    EXPECT_EQ(percent_decode("%g0"), "%g0");
    EXPECT_EQ(percent_decode("%00"), std::string(1, '\0'));
    EXPECT_EQ(percent_decode("%2541"), "%41");  // decoded once only
}

TEST(BrotliStream, RejectsTruncatedTrailingAndGarbageStreams) {
    PageBuilder b;
    b.add("/k", std::string(100000, 'z') + "end");
    std::span<const std::uint8_t> good = b.page().assets.at("/k");
    auto whole = brotli_decompress(good);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), 100003u);

    EXPECT_FALSE(brotli_decompress(good.first(good.size() - 1)));
    std::vector<std::uint8_t> trailing(good.begin(), good.end());
    trailing.push_back(0);
    EXPECT_FALSE(brotli_decompress(trailing));
    EXPECT_FALSE(brotli_decompress(kNotBrotli));
    EXPECT_FALSE(brotli_decompress({}));
}

}  // namespace
}  // namespace noctavo
