#include "core/tray/tray_icons.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace noctavo {
namespace {

std::uint32_t big_endian(std::span<const std::uint8_t> bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

void expect_tray_png(std::span<const std::uint8_t> png) {
    ASSERT_GT(png.size(), 33u);
    const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(std::equal(std::begin(signature), std::end(signature), png.begin()));
    EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
    EXPECT_EQ(big_endian(png, 16), 32u);  // width
    EXPECT_EQ(big_endian(png, 20), 32u);  // height
    EXPECT_EQ(png[24], 8);                // bit depth
    EXPECT_EQ(png[25], 6);                // RGBA
    EXPECT_EQ(png[28], 0);                // not interlaced
}

std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(TrayIcons, BothAre32By32RgbaPngs) {
    expect_tray_png(idle_icon_png());
    expect_tray_png(awake_icon_png());
    EXPECT_FALSE(
        std::equal(idle_icon_png().begin(), idle_icon_png().end(), awake_icon_png().begin(), awake_icon_png().end()));
}

TEST(TrayIcons, EmbeddedBytesAreTheCommittedFiles) {
    const std::string icons = std::string(NOCTAVO_TEST_DATA) + "/../icons/";
    const auto idle = read_file(icons + "tray-idle.png");
    const auto awake = read_file(icons + "tray-awake.png");
    EXPECT_TRUE(std::equal(idle.begin(), idle.end(), idle_icon_png().begin(), idle_icon_png().end()));
    EXPECT_TRUE(std::equal(awake.begin(), awake.end(), awake_icon_png().begin(), awake_icon_png().end()));
}

}  // namespace
}  // namespace noctavo
