// What a save does to the files around the one it replaces: a damaged file is kept
// before it is lost, a link stays a link, the file's permissions carry over, and
// nothing planted under the temporary names redirects the write. The same for both
// stored files.
#include "core/records/file_replace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/records/settings_json.h"
#include "core/records/stats.h"
#include "core/temp_folder.h"

namespace noctavo {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::write_text;

struct StoredFile {
    std::string name;
    std::string readable;                             // a file the program can read
    std::string damaged;                              // a hand edit gone wrong
    std::string damaged_again;                        // a later one
    std::string (*reason)(const std::string& bytes);  // what the reader says of it
    void (*load)(const fs::path& path);               // start-up
    Status (*save)(const fs::path& path);             // one save of the program's own
    std::string saved;                                // what that save writes
    std::string failure_line;  // how a failed save begins on standard error; "" when its caller says it
    std::string damaged_text;  // a value of the wrong type, a text with control characters in it
};

void PrintTo(const StoredFile& file, std::ostream* out) { *out << file.name; }

std::string settings_reason(const std::string& bytes) { return parse_settings(bytes).error(); }
std::string stats_reason(const std::string& bytes) { return parse_day_records(bytes).error(); }

void load_settings_file(const fs::path& path) { (void)load_settings(path); }
void load_stats_file(const fs::path& path) { (void)load_stats(path); }

Status save_default_settings(const fs::path& path) { return save_settings_file(Settings{}, path); }

// The statistics save says its own failure; what it did shows in the folder.
Status save_empty_stats(const fs::path& path) {
    StatsStore store;
    store.file_path = path;
    save_stats(store, 1);
    return {};
}

const StoredFile stored_files[] = {
    {"settings.json", "{\"warnMin\": 7}", "{\n  \"warnMin\": 10,\n  \"lockScreen\": true,\n}", "{\"warnMin\": 1} x",
     settings_reason, load_settings_file, save_default_settings, settings_to_pretty_json(Settings{}), "",
     R"({"warnMin": "\u001b[2J\u009b"})"},
    {"stats.json", R"([{"date":"2026-03-01","awake":5000}])", R"([{"date":"2026-03-01","awake":5000},])",
     R"([{"date":1}])", stats_reason, load_stats_file, save_empty_stats, "[]",
     "Noctavo: could not save statistics: ", R"([{"date":"2026-03-01","awake":"\u001b[2J\u009b"}])"},
};

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class SavedFile : public ::testing::TestWithParam<StoredFile> {
protected:
    const StoredFile& file = GetParam();
    testing::TempFolder folder;
    const fs::path path = folder / file.name;
    const fs::path bad = folder / (file.name + ".bad");

    // One save, with what it printed.
    std::string save() {
        ::testing::internal::CaptureStderr();
        const Status saved = file.save(path);
        std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(saved.ok()) << saved.error();
        return printed;
    }
    std::string kept_line(const std::string& bytes) const {
        return "Noctavo: " + file.name + " could not be read and was kept as " + file.name +
               ".bad: " + file.reason(bytes) + "\n";
    }
};

TEST_P(SavedFile, ADamagedFileIsKeptBesideItBeforeTheSaveReplacesIt) {
    write_text(path, file.damaged);
    // Start-up reads it, says nothing and leaves it as it is.
    ::testing::internal::CaptureStderr();
    file.load(path);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{file.name});

    EXPECT_EQ(save(), kept_line(file.damaged));
    EXPECT_EQ(read_text(bad), file.damaged);
    EXPECT_EQ(read_text(path), file.saved);
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{file.name, file.name + ".bad"}));

    // The file is the program's own now: later saves leave the copy alone.
    EXPECT_EQ(save(), "");
    EXPECT_EQ(read_text(bad), file.damaged);

    // One copy: a newer damaged file replaces the older copy.
    write_text(path, file.damaged_again);
    EXPECT_EQ(save(), kept_line(file.damaged_again));
    EXPECT_EQ(read_text(bad), file.damaged_again);
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{file.name, file.name + ".bad"}));
}

TEST_P(SavedFile, NothingIsKeptOfAReadableMissingOrEmptyFile) {
    for (const std::string& before : {std::string("missing"), file.readable, file.saved, std::string()}) {
        if (before != "missing") write_text(path, before);
        EXPECT_EQ(save(), "") << before;
        EXPECT_FALSE(fs::exists(bad)) << before;
        EXPECT_EQ(read_text(path), file.saved);
    }
}

// What a damaged file holds reaches the terminal as text: no control character or stray
// byte of it can move the cursor or clear the screen.
TEST_P(SavedFile, TheKeptLineShowsNoRawBytesOfTheDamagedFile) {
    const struct {
        std::string damaged;
        std::string shown;
    } cases[] = {
        {"\x9b[2J\x1b", "last read: '\\x9b'"},              // a stray byte where JSON begins
        {"[\x7f]", "last read: '[\\x7f'"},                  // a raw DEL
        {file.damaged_text, "string \"\\x1b[2J\\u009b\""},  // escapes the reader turns into controls
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        write_text(path, c.damaged);
        const std::string said = save();
        EXPECT_EQ(said.rfind("Noctavo: " + file.name + " could not be read", 0), 0u) << said;
        EXPECT_NE(said.find(c.shown), std::string::npos) << said;
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
        for (const char byte : said.substr(0, said.size() - 1)) {
            const auto b = static_cast<unsigned char>(byte);
            EXPECT_TRUE(b >= 0x20 && b < 0x7f) << "byte " << int{b} << " in " << said;
        }
    }
}

// A save that fails changes nothing and leaves no temporary file behind.
TEST_P(SavedFile, AFailedSaveLeavesEverythingAsItWas) {
    const struct {
        const char* name;
        std::string damaged;  // what the file holds, "" for a folder in its place
        fs::path folder;      // made where a file belongs
    } cases[] = {
        {"the damaged file cannot be kept", file.damaged, bad / "inside"},
        {"the file is a folder", "", path / "inside"},
        {"the kept copy's temporary name is a folder", file.damaged, folder / (file.name + ".bad.tmp") / "inside"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.damaged.empty()) write_text(path, c.damaged);
        fs::create_directories(c.folder);
        const std::vector<std::string> before = names_in(folder.path());
        ::testing::internal::CaptureStderr();
        const Status saved = file.save(path);
        const std::string said = ::testing::internal::GetCapturedStderr();
        if (file.failure_line.empty()) {
            EXPECT_FALSE(saved.ok());
            EXPECT_EQ(said, "");
        } else {
            EXPECT_EQ(said.rfind(file.failure_line, 0), 0u) << said;
        }
        if (!c.damaged.empty()) {
            EXPECT_EQ(read_text(path), c.damaged);
        }
        EXPECT_EQ(names_in(folder.path()), before);
        for (const fs::directory_entry& entry : fs::directory_iterator(folder.path())) fs::remove_all(entry.path());
    }
}

TEST_P(SavedFile, ALinkStaysALinkAndItsTargetIsReplaced) {
    // Chains of links, relative and absolute, and a link whose target does not exist yet.
    fs::create_directory(folder / "dotfiles");
    const fs::path target = folder / "dotfiles" / "noctavo.json";
    struct Case {
        std::vector<fs::path> chain;  // from the stored file's name to the target
        bool target_exists;
    };
    const fs::path hop = folder / "dotfiles" / "hop";
    const Case cases[] = {
        {{fs::path("dotfiles") / "noctavo.json"}, true},
        {{target}, true},
        {{hop, "noctavo.json"}, true},
        {{fs::path("dotfiles") / "noctavo.json"}, false},
    };
    for (const Case& c : cases) {
        fs::remove(path);
        fs::remove(hop);
        fs::remove(target);
        if (c.target_exists) write_text(target, file.readable);
        fs::create_symlink(c.chain.front(), path);
        if (c.chain.size() > 1) fs::create_symlink(c.chain.back(), hop);

        EXPECT_EQ(save(), "");
        EXPECT_TRUE(fs::is_symlink(path));
        EXPECT_EQ(fs::read_symlink(path), c.chain.front());
        EXPECT_EQ(read_text(target), file.saved) << c.chain.front();
        const std::vector<std::string> in_dotfiles = c.chain.size() > 1
                                                         ? std::vector<std::string>{"hop", "noctavo.json"}
                                                         : std::vector<std::string>{"noctavo.json"};
        EXPECT_EQ(names_in(folder / "dotfiles"), in_dotfiles);
        EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"dotfiles", file.name}));
    }
}

TEST_P(SavedFile, TheReplacedFileKeepsItsPermissions) {
    const fs::path reference = folder / "reference";
    write_text(reference, "");
    const fs::perms fresh = fs::status(reference).permissions();
    fs::remove(reference);

    EXPECT_EQ(save(), "");
    EXPECT_EQ(fs::status(path).permissions(), fresh);  // a new file: the system's default

    for (const fs::perms mode : {fs::perms::owner_read | fs::perms::owner_write,
                                 fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                     fs::perms::group_write | fs::perms::others_read}) {
        fs::permissions(path, mode);
        EXPECT_EQ(save(), "");
        EXPECT_EQ(fs::status(path).permissions(), mode);
    }

    // Through a link: the target's.
    fs::create_directory(folder / "dotfiles");
    fs::rename(path, folder / "dotfiles" / "noctavo.json");
    fs::create_symlink(folder / "dotfiles" / "noctavo.json", path);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(save(), "");
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    // The kept copy of a damaged file is no more open than the file was.
    write_text(folder / "dotfiles" / "noctavo.json", file.damaged);
    EXPECT_EQ(save(), kept_line(file.damaged));
    EXPECT_EQ(fs::status(bad).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_P(SavedFile, ALinkPlantedAtATemporaryNameIsNeverWrittenThrough) {
    // Both temporary names a save uses: the file's, and its damaged copy's.
    const std::string temporaries[] = {file.name + ".tmp", file.name + ".bad.tmp"};
    for (const std::string& temporary : temporaries) {
        testing::TempFolder outside;
        write_text(outside / "precious", "precious");
        for (const std::string& aim : {std::string("precious"), std::string("created")}) {
            write_text(path, file.damaged);
            fs::remove(folder / temporary);
            fs::create_symlink(outside / aim, folder / temporary);

            EXPECT_EQ(save(), kept_line(file.damaged)) << temporary;
            EXPECT_EQ(read_text(outside / "precious"), "precious") << temporary;
            EXPECT_FALSE(fs::exists(outside / "created")) << temporary;
            EXPECT_FALSE(fs::is_symlink(path)) << temporary;
            EXPECT_EQ(read_text(path), file.saved) << temporary;
            EXPECT_FALSE(fs::is_symlink(bad)) << temporary;
            EXPECT_EQ(read_text(bad), file.damaged) << temporary;
            EXPECT_FALSE(fs::exists(fs::symlink_status(folder / temporary))) << temporary;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, SavedFile, ::testing::ValuesIn(stored_files),
                         [](const ::testing::TestParamInfo<StoredFile>& file) {
                             return file.param.name == "settings.json" ? std::string("Settings") : std::string("Stats");
                         });

}  // namespace
}  // namespace noctavo
