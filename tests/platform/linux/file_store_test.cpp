// Saves reach the disk: the temporary file is flushed before it is renamed over the
// stored file, and the folder after the rename. This binary defines fsync itself, so
// every flush the file store asks for passes through here and is recorded with what it
// flushed and what the stored file held at that moment.
//
// And a name that is not a plain file (a pipe, a socket, a link to a device) is neither
// waited on nor replaced, and a save into it writes nothing anywhere.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/records/settings_json.h"
#include "core/records/stats.h"
#include "handles/fd.h"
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
    bool (*loads_as_nothing)(const fs::path& path);  // start-up: as without the file
    std::string refused;                             // what a save refused says
};

const StoredFile stored_files[] = {
    {"settings.json", [](const fs::path& path) { ASSERT_TRUE(save_settings_file(Settings{}, path).ok()); },
     settings_to_pretty_json(Settings{}),
     [](const fs::path& path) {
         return settings_to_json(load_settings(path)) == settings_to_json(load_settings(path.parent_path() / "none"));
     },
     "settings.json is not a plain file"},
    {"stats.json",
     [](const fs::path& path) {
         StatsStore store;
         store.file_path = path;
         save_stats(store, 1);
     },
     "[]", [](const fs::path& path) { return load_stats(path).records.empty(); },
     "Noctavo: could not save statistics: stats.json is not a plain file\n"},
};

// What a save of the program's own says when it fails: the settings' error text (its
// callers print it), the statistics' line on standard error.
std::string refusal(const StoredFile& file, const fs::path& path) {
    if (std::string(file.name) == "settings.json") {
        const Status saved = save_settings_file(Settings{}, path);
        return saved.ok() ? "" : saved.error();
    }
    ::testing::internal::CaptureStderr();
    file.save(path);
    return ::testing::internal::GetCapturedStderr();
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs `work` on a thread of its own and gives its result, or none when it still waits
// after some seconds. Then it is let go: opening the pipe's other end and closing it
// again ends an open or a read that waits on the pipe.
template <typename T>
std::optional<T> unless_it_waits(const fs::path& pipe, std::function<T()> work) {
    std::future<T> done = std::async(std::launch::async, std::move(work));
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return done.get();
    ADD_FAILURE() << "it waited on " << pipe;
    while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
    }
    (void)done.get();
    return std::nullopt;
}

void make_socket(const fs::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    ::close(fd);
}

// The names that appear in a folder while it is watched, made there or moved in: a
// temporary file that was made and removed again is among them.
class NamesMade {
public:
    explicit NamesMade(const fs::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (!fd_ || ::inotify_add_watch(fd_.get(), folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0)
            ADD_FAILURE() << "cannot watch " << folder << ": " << std::strerror(errno);
    }
    // Those so far that begin with `prefix`.
    std::vector<std::string> so_far(const std::string& prefix) {
        std::vector<std::string> names;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(fd_.get(), buffer, sizeof buffer)) > 0;) {
            for (std::size_t at = 0; at < static_cast<std::size_t>(n);) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                const std::string name = event->len > 0 ? event->name : "";
                if (name.rfind(prefix, 0) == 0) names.push_back(name);
                at += sizeof(inotify_event) + event->len;
            }
        }
        return names;
    }

private:
    noctavo::UniqueFd fd_;
};

// Things that are not a plain file, made under the stored file's name.
struct NotAPlainFile {
    const char* what;
    void (*make)(const fs::path& path, const fs::path& pipe);  // `pipe`: where a pipe may go
    fs::file_type type;                                        // what stays at the name
    std::vector<std::string> others;                           // what else is in the folder
    // Where the name leads, when that is outside the test's folder.
    const char* outside = nullptr;
};

const NotAPlainFile not_plain_files[] = {
    {"a pipe",
     [](const fs::path& path, const fs::path&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
     fs::file_type::fifo,
     {}},
    {"a link to a pipe",
     [](const fs::path& path, const fs::path& pipe) {
         ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
         fs::create_symlink(pipe.filename(), path);
     },
     fs::file_type::symlink,
     {"pipe"}},
    {"a socket", [](const fs::path& path, const fs::path&) { make_socket(path); }, fs::file_type::socket, {}},
    {"a link to a device",
     [](const fs::path& path, const fs::path&) { fs::create_symlink("/dev/null", path); },
     fs::file_type::symlink,
     {},
     "/dev/null"},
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

// Start-up takes the defaults (or no records) and says nothing, as for any file it cannot
// read; a save does not replace it and says why. Neither waits for a writer that never
// comes.
TEST(FileStore, ANameThatIsNotAPlainFileIsNeitherWaitedOnNorReplaced) {
    for (const StoredFile& file : stored_files) {
        for (const NotAPlainFile& kind : not_plain_files) {
            SCOPED_TRACE(std::string(kind.what) + " as " + file.name);
            test::TempDir dir;
            const fs::path path = fs::path(dir.path()) / file.name;
            const fs::path pipe = fs::path(dir.path()) / "pipe";
            kind.make(path, pipe);
            const fs::path waited_on = kind.others.empty() ? path : pipe;
            std::vector<std::string> names = kind.others;
            names.push_back(file.name);
            std::sort(names.begin(), names.end());

            ::testing::internal::CaptureStderr();
            const std::optional<bool> loaded =
                unless_it_waits<bool>(waited_on, [&] { return file.loads_as_nothing(path); });
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
            EXPECT_EQ(loaded, std::optional<bool>(true));

            // Nothing is made beside what the name leads to, not even for a moment, and
            // nothing is flushed: the save writes nowhere.
            const fs::path leads_to = kind.outside != nullptr ? fs::path(kind.outside) : waited_on;
            NamesMade beside(leads_to.parent_path());
            std::vector<Flush> flushes;
            watched = fs::path(dir.path()) / "unread";  // what is at `path` may make a read wait
            recorded = &flushes;
            const std::optional<std::string> said =
                unless_it_waits<std::string>(waited_on, [&] { return refusal(file, path); });
            recorded = nullptr;
            EXPECT_EQ(said, std::optional<std::string>(file.refused));
            EXPECT_EQ(beside.so_far(kind.outside != nullptr ? leads_to.filename().string() : ""),
                      std::vector<std::string>{});
            EXPECT_EQ(flushes, std::vector<Flush>{});
            EXPECT_EQ(fs::symlink_status(path).type(), kind.type);
            if (!kind.others.empty()) {
                EXPECT_TRUE(fs::is_fifo(pipe));
            }
            EXPECT_EQ(names_in(dir.path()), names);
        }
    }
}

}  // namespace
}  // namespace noctavo::platform
