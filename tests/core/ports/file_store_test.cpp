// The promises of the file store port, checked against the body this build links (the
// platform's own, or the portable one in core-only builds).
#include "core/ports/file_store.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <system_error>

#include "core/temp_folder.h"

namespace noctavo {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::write_text;

TEST(WriteNewFile, WritesTheWholeContent) {
    testing::TempFolder folder;
    std::string contents(100'000, 'x');
    contents[5] = '\0';
    ASSERT_FALSE(write_new_file(folder / "new", contents, folder / "none"));
    EXPECT_EQ(read_text(folder / "new"), contents);
    ASSERT_FALSE(write_new_file(folder / "empty", "", folder / "none"));
    EXPECT_TRUE(fs::is_regular_file(folder / "empty"));
    EXPECT_EQ(fs::file_size(folder / "empty"), 0u);
}

TEST(WriteNewFile, RefusesAnyNameThatIsTakenAndTouchesNothing) {
    testing::TempFolder folder;
    write_text(folder / "file", "old");
    fs::create_symlink(folder / "file", folder / "link");
    fs::create_symlink(folder / "nowhere", folder / "dangling");
    fs::create_directory(folder / "folder");
    for (const char* name : {"file", "link", "dangling", "folder"}) {
        EXPECT_EQ(write_new_file(folder / name, "new", folder / "none"), std::errc::file_exists) << name;
    }
    EXPECT_EQ(read_text(folder / "file"), "old");
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "nowhere")));
    EXPECT_TRUE(fs::is_symlink(folder / "link"));
}

TEST(WriteNewFile, TakesThePermissionsOfTheFileNamed) {
    testing::TempFolder folder;
    const fs::perms private_mode = fs::perms::owner_read | fs::perms::owner_write;
    write_text(folder / "private", "");
    fs::permissions(folder / "private", private_mode);
    fs::create_symlink(folder / "private", folder / "link");
    ASSERT_FALSE(write_new_file(folder / "a", "x", folder / "private"));
    ASSERT_FALSE(write_new_file(folder / "b", "x", folder / "link"));
    EXPECT_EQ(fs::status(folder / "a").permissions(), private_mode);
    EXPECT_EQ(fs::status(folder / "b").permissions(), private_mode);

    // A folder or nothing: the default of a new file.
    write_text(folder / "reference", "");
    ASSERT_FALSE(write_new_file(folder / "c", "x", folder.path()));
    ASSERT_FALSE(write_new_file(folder / "d", "x", folder / "none"));
    EXPECT_EQ(fs::status(folder / "c").permissions(), fs::status(folder / "reference").permissions());
    EXPECT_EQ(fs::status(folder / "d").permissions(), fs::status(folder / "reference").permissions());
}

TEST(RemoveFileEntry, RemovesAFileOrTheLinkItselfButNeverAFolder) {
    testing::TempFolder folder;
    write_text(folder / "file", "x");
    write_text(folder / "target", "kept");
    fs::create_symlink(folder / "target", folder / "link");
    fs::create_directory(folder / "folder");
    EXPECT_FALSE(remove_file_entry(folder / "file"));
    EXPECT_FALSE(remove_file_entry(folder / "link"));
    EXPECT_FALSE(remove_file_entry(folder / "missing"));
    EXPECT_EQ(remove_file_entry(folder / "folder"), std::errc::is_a_directory);
    EXPECT_FALSE(fs::exists(folder / "file"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "link")));
    EXPECT_EQ(read_text(folder / "target"), "kept");
    EXPECT_TRUE(fs::is_directory(folder / "folder"));
}

TEST(ReadWholeFile, ReadsThroughLinksAndNamesWhatIsMissing) {
    testing::TempFolder folder;
    std::string contents(70'000, 'y');
    contents[70] = '\0';
    write_text(folder / "file", contents);
    fs::create_symlink("file", folder / "link");
    fs::create_directory(folder / "folder");
    std::string bytes = "left over";
    ASSERT_FALSE(read_whole_file(folder / "link", bytes));
    EXPECT_EQ(bytes, contents);
    EXPECT_EQ(read_whole_file(folder / "missing", bytes), std::errc::no_such_file_or_directory);
    EXPECT_EQ(read_whole_file(folder / "folder", bytes), std::errc::is_a_directory);
}

TEST(MoveDurably, ReplacesWhatIsThereAndALinkRatherThanItsTarget) {
    testing::TempFolder folder;
    write_text(folder / "target", "kept");
    fs::create_symlink(folder / "target", folder / "link");
    write_text(folder / "one", "1");
    write_text(folder / "two", "2");
    ASSERT_FALSE(move_durably(folder / "one", folder / "link"));
    EXPECT_FALSE(fs::is_symlink(folder / "link"));
    EXPECT_EQ(read_text(folder / "link"), "1");
    EXPECT_EQ(read_text(folder / "target"), "kept");
    ASSERT_FALSE(move_durably(folder / "two", folder / "target"));
    EXPECT_EQ(read_text(folder / "target"), "2");
    EXPECT_EQ(move_durably(folder / "missing", folder / "target"), std::errc::no_such_file_or_directory);
}

TEST(ReadWholeFile, ReadsTheWholeFileInPlaceOfWhatTheBufferHeld) {
    testing::TempFolder folder;
    std::string contents(200'000, 'z');
    contents[100'000] = '\0';
    write_text(folder / "file", contents);
    write_text(folder / "empty", "");
    std::string bytes = "left over";
    ASSERT_FALSE(read_whole_file(folder / "file", bytes));
    EXPECT_EQ(bytes, contents);
    ASSERT_FALSE(read_whole_file(folder / "empty", bytes));
    EXPECT_EQ(bytes, "");
}

// What each operation reports of a name that is missing, taken by a file, or a folder,
// and what it leaves behind. None needs a link, so every system holds them all.
struct Situation {
    const char* what;
    std::error_code (*run)(const fs::path& folder);
    std::optional<std::errc> error;         // none: success
    std::optional<std::string> file_after;  // what "file" holds afterwards; none: it is gone
};

std::error_code read_into_nothing(const fs::path& path) {
    std::string bytes;
    return read_whole_file(path, bytes);
}

const Situation situations[] = {
    {"a new file over a file", [](const fs::path& f) { return write_new_file(f / "file", "x", f / "none"); },
     std::errc::file_exists, "old"},
    {"a new file over a folder", [](const fs::path& f) { return write_new_file(f / "folder", "x", f / "none"); },
     std::errc::file_exists, "old"},
    {"a new file in a missing folder",
     [](const fs::path& f) { return write_new_file(f / "missing" / "new", "x", f / "none"); },
     std::errc::no_such_file_or_directory, "old"},
    {"reading a missing file", [](const fs::path& f) { return read_into_nothing(f / "missing"); },
     std::errc::no_such_file_or_directory, "old"},
    {"reading in a missing folder", [](const fs::path& f) { return read_into_nothing(f / "missing" / "file"); },
     std::errc::no_such_file_or_directory, "old"},
    {"reading a folder", [](const fs::path& f) { return read_into_nothing(f / "folder"); }, std::errc::is_a_directory,
     "old"},
    {"removing a file", [](const fs::path& f) { return remove_file_entry(f / "file"); }, std::nullopt, std::nullopt},
    {"removing a missing file", [](const fs::path& f) { return remove_file_entry(f / "missing"); }, std::nullopt,
     "old"},
    {"removing in a missing folder", [](const fs::path& f) { return remove_file_entry(f / "missing" / "file"); },
     std::nullopt, "old"},
    {"removing a folder", [](const fs::path& f) { return remove_file_entry(f / "folder"); }, std::errc::is_a_directory,
     "old"},
    {"moving over a file", [](const fs::path& f) { return move_durably(f / "new", f / "file"); }, std::nullopt, "new"},
    {"moving a missing file", [](const fs::path& f) { return move_durably(f / "missing", f / "file"); },
     std::errc::no_such_file_or_directory, "old"},
    {"moving into a missing folder", [](const fs::path& f) { return move_durably(f / "new", f / "missing" / "file"); },
     std::errc::no_such_file_or_directory, "old"},
};

TEST(FileStore, NamesAMissingNameATakenNameAndAFolderAndLeavesTheRestAlone) {
    for (const Situation& situation : situations) {
        testing::TempFolder folder;
        write_text(folder / "file", "old");
        write_text(folder / "new", "new");
        fs::create_directory(folder / "folder");
        const std::error_code error = situation.run(folder.path());
        if (situation.error) {
            EXPECT_EQ(error, *situation.error) << situation.what << ": " << error.message();
        } else {
            EXPECT_FALSE(error) << situation.what << ": " << error.message();
        }
        if (situation.file_after) {
            EXPECT_EQ(read_text(folder / "file"), *situation.file_after) << situation.what;
        } else {
            EXPECT_FALSE(fs::exists(folder / "file")) << situation.what;
        }
        EXPECT_TRUE(fs::is_directory(folder / "folder")) << situation.what;
        EXPECT_FALSE(fs::exists(folder / "missing")) << situation.what;
    }
}

TEST(MoveDurably, TakesANameThatIsFree) {
    testing::TempFolder folder;
    write_text(folder / "one", "1");
    ASSERT_FALSE(move_durably(folder / "one", folder / "two"));
    EXPECT_FALSE(fs::exists(folder / "one"));
    EXPECT_EQ(read_text(folder / "two"), "1");
}

}  // namespace
}  // namespace noctavo
