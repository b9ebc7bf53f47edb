#include "core/base/semver.h"

#include <gtest/gtest.h>

#include <ostream>

namespace noctavo {

void PrintTo(const SemanticVersion& v, std::ostream* os) { *os << to_string(v); }

namespace {

TEST(SemanticVersion, ReadsAndPrintsBack) {
    for (const char* text : {"1.6.0", "0.0.0", "10.20.30", "1.0.0-alpha", "1.0.0-rc.1+build.5", "2.0.0+sha.abc"}) {
        auto v = parse_semantic_version(text);
        ASSERT_TRUE(v) << text;
        EXPECT_EQ(to_string(*v), text);
    }
    auto v = parse_semantic_version("1.6.0");
    EXPECT_EQ(v->major, 1u);
    EXPECT_EQ(v->minor, 6u);
    EXPECT_EQ(v->patch, 0u);
    EXPECT_EQ(v->pre_release, "");
    EXPECT_EQ(v->build, "");
}

TEST(SemanticVersion, RefusesMalformedText) {
    for (const char* text : {"", "1", "1.6", "1.6.0.0", "v1.6.0", "01.6.0", "1.6.0-", "1.6.0+", "1.6.0-01",
                             "1.6.0-a..b", " 1.6.0", "1.6.x", "1.-6.0", "99999999999999999999.0.0"}) {
        EXPECT_FALSE(parse_semantic_version(text)) << text;
    }
}

TEST(SemanticVersion, OrdersByPrecedence) {
    const char* ascending[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                               "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                               "1.0.0-rc.1",  "1.0.0",         "1.5.9",
                               "1.6.0",       "1.6.1",         "1.10.0",
                               "2.0.0"};
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        auto a = parse_semantic_version(ascending[i]);
        auto b = parse_semantic_version(ascending[i + 1]);
        ASSERT_TRUE(a && b);
        EXPECT_LT(*a, *b) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_GT(*b, *a);
    }
    EXPECT_EQ(*parse_semantic_version("1.6.0+a"), *parse_semantic_version("1.6.0+b"));
}

}  // namespace
}  // namespace noctavo
