#include "core/rules/version_translations.h"

#include <gtest/gtest.h>

namespace noctavo {
namespace {

TEST(VersionTranslations, ReadsLittleEndianPairsInOrder) {
    const std::uint8_t value[] = {0x09, 0x04, 0xB0, 0x04, 0x07, 0x04, 0xE4, 0x04};
    EXPECT_EQ(version_translations(value), (std::vector<TranslationPair>{{0x0409, 0x04B0}, {0x0407, 0x04E4}}));
}

TEST(VersionTranslations, IgnoresBytesAfterTheLastWholePair) {
    const std::uint8_t value[] = {0x0C, 0x04, 0xB0, 0x04, 0x09, 0x04, 0xB0};
    EXPECT_EQ(version_translations(value), (std::vector<TranslationPair>{{0x040C, 0x04B0}}));
}

TEST(VersionTranslations, ShorterThanOnePairGivesNone) {
    const std::uint8_t value[] = {0x09, 0x04, 0xB0};
    EXPECT_TRUE(version_translations(value).empty());
    EXPECT_TRUE(version_translations({}).empty());
}

TEST(VersionTranslations, DefaultPairIsUsEnglishUnicode) {
    EXPECT_EQ(default_translation, (TranslationPair{0x0409, 0x04B0}));
}

}  // namespace
}  // namespace noctavo
