// Saves reach the disk: the temporary file is flushed before it is renamed over the
// stored file, and the folder after the rename. This binary defines fsync itself, so
// every flush the file store asks for passes through here and is recorded with what it
// flushed and what the stored file held at that moment.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/records/settings_json.h"
#include "core/records/stats.h"
#include "support/child_process.h"

namespace {

namespace fs = std::filesystem;

struct Flush {
    fs::path what;         // the file or folder flushed
    std::string contents;  // what the watched file held then
    bool operator==(const Flush&) const = default;
};

void PrintTo(const Flush& flush, std::ostream* out) { *out << flush.what << " holding \"" << flush.contents << '"'; }

std::vector<Flush>* recorded = nullptr;
fs::path watched;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

extern "C" int fsync(int fd) {
    if (recorded != nullptr) {
        std::error_code ignored;
        recorded->push_back({fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ignored), read_text(watched)});
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace noctavo::platform {
namespace {

struct StoredFile {
    const char* name;
    void (*save)(const fs::path& path);
    std::string saved;
};

const StoredFile stored_files[] = {
    {"settings.json", [](const fs::path& path) { ASSERT_TRUE(save_settings_file(Settings{}, path).ok()); },
     settings_to_pretty_json(Settings{})},
    {"stats.json",
     [](const fs::path& path) {
         StatsStore store;
         store.file_path = path;
         save_stats(store, 1);
     },
     "[]"},
};

TEST(FileStore, TheTemporaryFileIsFlushedBeforeTheRenameAndTheFolderAfterIt) {
    for (const StoredFile& file : stored_files) {
        test::TempDir dir;
        const fs::path folder = fs::canonical(dir.path());
        watched = folder / file.name;
        const std::string old = file.saved == "[]" ? "[ ]" : "{}";
        std::ofstream(watched, std::ios::binary) << old;

        std::vector<Flush> flushes;
        recorded = &flushes;
        file.save(watched);
        recorded = nullptr;

        fs::path temporary = watched;
        temporary += ".tmp";
        const std::vector<Flush> want = {{temporary, old}, {folder, file.saved}};
        EXPECT_EQ(flushes, want) << file.name;
    }
}

}  // namespace
}  // namespace noctavo::platform
