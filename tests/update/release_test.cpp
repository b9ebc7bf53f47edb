#include "update/release.h"

#include <gtest/gtest.h>

namespace noctavo::update {
namespace {

constexpr std::string_view kPlatform = "linux-x86_64";

TEST(Release, ReadsTheTopLevel) {
    auto release = parse_release(R"({"version":"1.7.0","notes":"Fixes","pub_date":"2026-12-01T10:00:00Z",
        "url":"https://example.invalid/noctavo.zip","signature":"c2ln"})",
                                 kPlatform);
    ASSERT_TRUE(release) << release.error();
    EXPECT_EQ(release->version_text, "1.7.0");
    EXPECT_EQ(release->notes, "Fixes");
    EXPECT_EQ(release->pub_date, "2026-12-01T10:00:00Z");
    EXPECT_EQ(release->url, "https://example.invalid/noctavo.zip");
    EXPECT_EQ(release->signature, "c2ln");
}

TEST(Release, TakesThePackageOfThisPlatform) {
    auto release = parse_release(R"({"version":"v1.7.0","notes":"n","platforms":{
        "windows-x86_64":{"url":"https://example.invalid/win.exe","signature":"d2lu"},
        "linux-x86_64":{"url":"https://example.invalid/linux.zip","signature":"bGlu"}}})",
                                 kPlatform);
    ASSERT_TRUE(release) << release.error();
    EXPECT_EQ(release->version_text, "v1.7.0");
    EXPECT_EQ(release->url, "https://example.invalid/linux.zip");
    EXPECT_EQ(release->signature, "bGlu");
    EXPECT_FALSE(release->pub_date);
}

TEST(Release, RefusesDescriptionsThatAreNotUsable) {
    const char* bodies[] = {
        "",
        "not json",
        "[]",
        R"({"version":"1.7.0","url":"https://x.invalid/p"})",                // no signature
        R"({"version":"1.7","url":"https://x.invalid/p","signature":"s"})",  // bad version
        R"({"version":170,"url":"https://x.invalid/p","signature":"s"})",
        R"({"version":"1.7.0","url":"https://x.invalid/p","signature":"s","notes":5})",
        R"({"version":"1.7.0","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})",
        R"({"version":"1.7.0","platforms":[]})",
        R"({"version":"1.7.0","url":"https://x.invalid/p","signature":"s"} trailing)",
    };
    for (const char* body : bodies) {
        auto release = parse_release(body, kPlatform);
        ASSERT_FALSE(release) << body;
        EXPECT_EQ(release.error(), "Could not fetch a valid release JSON from the remote");
    }
}

}  // namespace
}  // namespace noctavo::update
