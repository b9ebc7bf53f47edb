// The core's naming rules with the paths of this system: drives and either separator.
#include <gtest/gtest.h>

#include "core/base/utf8_path.h"
#include "core/rules/catalogues.h"

namespace noctavo {
namespace {

TEST(WindowsPathNames, FileStemsOfExecutables) {
    EXPECT_EQ(file_stem("C:\\Program Files\\Editor\\editor.exe"), "editor");
    EXPECT_EQ(file_stem("Z:/work/build/tool.v2.exe"), "tool.v2");
    EXPECT_EQ(file_stem("C:\\Tools\\run"), "run");
    EXPECT_EQ(file_stem("C:\\Tools\\dir\\"), "dir");
    EXPECT_EQ(file_stem("\\\\server\\share\\app.exe"), "app");
    EXPECT_EQ(file_stem("C:\\"), std::nullopt);
    EXPECT_EQ(file_stem("C:"), std::nullopt);
    EXPECT_EQ(file_stem("C:\\Tools\\.."), std::nullopt);
}

TEST(WindowsPathNames, RemovableDrivesByLabelOrDriveAndFixedOnesNever) {
    const struct {
        Disk disk;
        std::optional<std::string> name;
    } cases[] = {
        {{"  Backup  ", "E:\\", true}, "Backup"},
        {{"", "F:\\", true}, "F:"},
        {{"", "F:/", true}, "F:"},
        {{"", "C:\\Mounts\\Card\\", true}, "Card"},
        {{"Data", "D:\\", false}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(volume_display_name(c.disk), c.name) << c.disk.mount_point;
}

TEST(WindowsPathNames, IllFormedUtf8BecomesReplacementCharacters) {
    EXPECT_EQ(path_from_utf8("a\xFF"
                             "b")
                  .wstring(),
              L"a\uFFFDb");
}

}  // namespace
}  // namespace noctavo
