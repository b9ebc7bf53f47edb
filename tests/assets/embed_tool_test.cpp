/*
 * Runs the page-embedding steps as they follow each other: a folder is read into keyed files,
 * these are compressed and their scripts hashed, and the result is written out as source text. The
 * hash and script-finding steps are first checked alone, on fixed strings, so that the folder test
 * can use csp_hash for its own expected values.
 */
#include "embed.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/base/brotli_stream.h"

namespace noctavo::embed {
namespace {

TEST(EmbedTool, HashOfKnownInput) {
    // SHA-256 of the empty text, a published value.
    EXPECT_EQ(csp_hash(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
    EXPECT_EQ(csp_hash("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
}

// A src attribute makes a script external, but data-src does not. Tag names match in either letter
// case, an empty script gives no entry, and an unclosed one runs to the end of the text.
TEST(EmbedTool, FindsOnlyInlineScripts) {
    struct Case {
        const char* html;
        std::vector<std::string> scripts;
    };
    const Case cases[] = {
        {"<script type=\"module\" crossorigin src=\"/assets/a.js\"></script>", {}},
        {"<script>alert(1)</script>", {"alert(1)"}},
        {"<SCRIPT type=module>x()</SCRIPT><script src=a.js></script><script>y()</script>", {"x()", "y()"}},
        {"<script data-src=\"a.js\">z()</script>", {"z()"}},
        {"<script></script><scripts>no</scripts>", {}},
        {"<div id=\"root\"></div>", {}},
        {"<script>unclosed", {"unclosed"}},
    };
    for (const Case& c : cases) EXPECT_EQ(inline_scripts(c.html), c.scripts) << c.html;
}

TEST(EmbedTool, CompressesEveryFileAndHashesScripts) {
    const std::filesystem::path root = std::filesystem::path(testing::TempDir()) / "embed_tool_page";
    // A run that stopped early may have left files here, and these would change the count of
    // three.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "assets");
    std::ofstream(root / "index.html") << "<html><script>inline()</script></html>";
    std::ofstream(root / "assets" / "a.js") << "abc";
    std::ofstream(root / "assets" / "b.css") << "p{}";

    const std::vector<PageFile> files = read_page_folder(root);
    ASSERT_EQ(files.size(), 3u);
    // The files come in key order, not in the order they were written: /index.html was written
    // first and is last here.
    EXPECT_EQ(files[0].key, "/assets/a.js");
    EXPECT_EQ(files[1].key, "/assets/b.css");
    EXPECT_EQ(files[2].key, "/index.html");

    const CompressedPage page = compress_page(files);
    ASSERT_EQ(page.assets.size(), 3u);
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(page.assets[i].first, files[i].key);
        EXPECT_EQ(brotli_decompress(page.assets[i].second), files[i].content);
    }
    // Only the .js file counts as a script; the style sheet adds no hash.
    EXPECT_EQ(page.script_hashes, std::vector<std::string>{csp_hash("abc")});
    ASSERT_EQ(page.inline_script_hashes.size(), 1u);
    EXPECT_EQ(page.inline_script_hashes.at("/index.html"), std::vector<std::string>{csp_hash("inline()")});

    const std::string source = generate_source(page, "test");
    EXPECT_NE(source.find("page.assets.emplace(\"/assets/b.css\""), std::string::npos);
    EXPECT_NE(source.find(csp_hash("abc")), std::string::npos);
    std::filesystem::remove_all(root);
}

TEST(EmbedTool, MissingFolderIsAnError) {
    EXPECT_THROW(read_page_folder("/nonexistent/page/folder"), std::runtime_error);
}

}  // namespace
}  // namespace noctavo::embed
