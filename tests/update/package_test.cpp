#include "update/package.h"

#include <gtest/gtest.h>

#include "update/zip_archive.h"

namespace noctavo::update {
namespace {

const std::string kScript = "#!/bin/sh\nexit 0\n";
const std::string kElf = std::string(
                             "\x7f"
                             "ELF\x02\x01\x01",
                             7) +
                         std::string(64, '\0');

TEST(Package, AnInstallerIsTakenAsItIs) {
    for (const std::string& bytes : {kScript, kElf}) {
        auto installer = extract_installer(bytes);
        ASSERT_TRUE(installer) << installer.error();
        EXPECT_EQ(*installer, bytes);
    }
}

TEST(Package, AnythingElseIsRefused) {
    for (const std::string& bytes : {std::string(), std::string("MZ\x90\x00 windows", 11), std::string("plain text"),
                                     std::string(" #!/bin/sh\n")}) {
        auto installer = extract_installer(bytes);
        ASSERT_FALSE(installer);
        EXPECT_EQ(installer.error(), "invalid updater binary format");
    }
}

TEST(Package, TheInstallerIsTakenFromAZip) {
    test::TempDir dir;
    test::make_zip(dir, dir / "p.zip",
                   {{"docs/", ""}, {"docs/README.txt", "read me"}, {"bin/noctavo-setup", kElf}, {"other.sh", kScript}});
    auto installer = extract_installer(test::read_file(dir / "p.zip"));
    ASSERT_TRUE(installer) << installer.error();
    EXPECT_EQ(*installer, kElf);
}

TEST(Package, AZipWithoutInstallerIsRefused) {
    test::TempDir dir;
    test::make_zip(dir, dir / "p.zip", {{"README.txt", "read me"}, {"setup.exe", "MZ not for us"}});
    auto installer = extract_installer(test::read_file(dir / "p.zip"));
    ASSERT_FALSE(installer);
    EXPECT_EQ(installer.error(), "invalid updater binary format");
}

TEST(Package, ADamagedZipIsRefused) {
    test::TempDir dir;
    test::make_zip(dir, dir / "p.zip", {{"setup", kScript + std::string(2000, '#')}});
    std::string bytes = test::read_file(dir / "p.zip");
    bytes.resize(bytes.size() / 2);
    auto installer = extract_installer(bytes);
    ASSERT_FALSE(installer);
    EXPECT_TRUE(installer.error().starts_with("the update archive could not be read: ")) << installer.error();

    test::make_zip(dir, dir / "big.zip", {{"setup", kScript + std::string(5000, '#')}});
    installer = extract_installer(test::read_file(dir / "big.zip"), 1000);
    ASSERT_FALSE(installer);
    EXPECT_EQ(installer.error(), "the update archive holds an entry that is too large");
}

}  // namespace
}  // namespace noctavo::update
