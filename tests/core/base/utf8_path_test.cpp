#include "core/base/utf8_path.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/temp_folder.h"

namespace noctavo {
namespace {

TEST(Utf8Path, TextsOutsideAsciiNameTheSameFileBothWays) {
    testing::TempFolder folder;
    const std::string name =
        "donn\xC3\xA9"
        "es \xE2\x80\xA6 \xE6\x97\xA5\xF0\x9F\x98\x80.json";
    const std::filesystem::path path = path_from_utf8(path_to_utf8(folder.path()) + "/" + name);
    EXPECT_EQ(path_to_utf8(path.filename()), name);
    std::ofstream(path) << "x";
    const auto listed = std::filesystem::directory_iterator(folder.path())->path();
    EXPECT_EQ(path_to_utf8(listed.filename()), name);
    EXPECT_TRUE(std::filesystem::equivalent(listed, path));
}

TEST(Utf8Path, AsciiIsUnchanged) {
    EXPECT_EQ(path_to_utf8(path_from_utf8("a/b c.json")), "a/b c.json");
    EXPECT_EQ(path_to_utf8(path_from_utf8("")), "");
}

}  // namespace
}  // namespace noctavo
