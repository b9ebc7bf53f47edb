#include "core/records/file_replace.h"

#include <functional>

#include "core/base/log.h"
#include "core/base/os_error.h"
#include "core/ports/file_store.h"

namespace noctavo {

namespace {

// As many links in a row as Linux follows before it gives up with ELOOP.
constexpr int max_link_hops = 40;

// The file that `path` finally names: `path` itself, or the end of the chain of links
// starting there (which need not exist yet: a dangling link is filled in, not replaced).
Result<std::filesystem::path> final_target(std::filesystem::path path) {
    for (int hop = 0; hop < max_link_hops; ++hop) {
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
        if (status.type() == std::filesystem::file_type::not_found) return path;
        if (error) return fail(os_error_text(error));
        if (status.type() != std::filesystem::file_type::symlink) return path;
        const std::filesystem::path next = std::filesystem::read_symlink(path, error);
        if (error) return fail(os_error_text(error));
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return fail(os_error_text(std::make_error_code(std::errc::too_many_symbolic_link_levels)));
}

// The temporary file is ours alone: whatever sits under its name (a stale copy from a
// failed save, or a link planted to redirect the write) is removed, and the new one is
// created where nothing is.
Status write_temporary(const std::filesystem::path& temporary, std::string_view contents,
                       const std::filesystem::path& permissions_of) {
    if (std::error_code error = remove_file_entry(temporary)) return fail(os_error_text(error));
    if (std::error_code error = write_new_file(temporary, contents, permissions_of)) {
        // A part written is ours to remove; what took the name meanwhile is not.
        if (error != std::errc::file_exists) (void)remove_file_entry(temporary);
        return fail(os_error_text(error));
    }
    return {};
}

// Moves the finished temporary file to `target`; a failed step removes it, so that no
// copy is left behind (with the permissions of a file that could not be read, perhaps).
Status move_temporary(const std::filesystem::path& temporary, const std::filesystem::path& target,
                      const std::function<Status()>& before_move) {
    Status ready = before_move ? before_move() : Status{};
    if (ready) {
        if (std::error_code error = move_durably(temporary, target)) ready = fail(os_error_text(error));
    }
    if (!ready) (void)remove_file_entry(temporary);
    return ready;
}

// What the file about to be replaced holds now ("" when there is none yet). Anything the
// program could not read back is refused here, before a temporary file is made beside
// it: a link may lead anywhere, into /dev say, and nothing is written there.
Result<std::string> current_contents(const std::filesystem::path& path, const std::filesystem::path& target) {
    std::string bytes;
    if (std::error_code error = read_whole_file(target, bytes)) {
        if (error == std::errc::no_such_file_or_directory) return std::string();
        // A pipe or a device is not read, so the system's text for that would not say why.
        if (error == std::errc::no_such_device_or_address)
            return fail(path.filename().string() + " is not a plain file");
        return fail(os_error_text(error));
    }
    return bytes;
}

// Keeps a file the program cannot read before a save replaces it, so that a typo in a
// hand-edited file costs a message, not the file. An empty file has nothing to keep
// (and must not replace an older copy that does).
Status keep_if_unreadable(const std::filesystem::path& path, const std::string& bytes,
                          const std::filesystem::path& target, ContentCheck readable) {
    if (bytes.empty()) return {};
    const Status check = readable(bytes);
    if (check.ok()) return {};

    const std::filesystem::path copy = damaged_copy_path_for(path);
    std::filesystem::path copy_temporary = copy;
    copy_temporary += ".tmp";
    // The copy is no more open to others than the file it comes from.
    if (Status written = write_temporary(copy_temporary, bytes, target); !written) return written;
    if (Status moved = move_temporary(copy_temporary, copy, nullptr); !moved) return moved;
    log_line(path.filename().string() + " could not be read and was kept as " + copy.filename().string() + ": " +
             check.error());
    return {};
}

}  // namespace

std::filesystem::path temporary_path_for(const std::filesystem::path& path) {
    std::filesystem::path temporary = path;
    temporary.replace_extension("json.tmp");
    return temporary;
}

std::filesystem::path damaged_copy_path_for(const std::filesystem::path& path) {
    std::filesystem::path copy = path;
    copy += ".bad";
    return copy;
}

Status create_parent_folders(const std::filesystem::path& path) {
    const std::filesystem::path parent = path.parent_path();
    if (parent.empty()) return {};
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    if (error) return fail(os_error_text(error));
    return {};
}

Status replace_file(const std::filesystem::path& path, std::string_view contents, ContentCheck readable) {
    Result<std::filesystem::path> target = final_target(path);
    if (!target) return fail(target.error());
    const Result<std::string> before = current_contents(path, *target);
    if (!before) return fail(before.error());
    // Beside the target, so that the rename stays within one file system.
    const std::filesystem::path temporary = temporary_path_for(*target);
    if (Status written = write_temporary(temporary, contents, *target); !written) return written;
    return move_temporary(temporary, *target, [&]() -> Status {
        return readable != nullptr ? keep_if_unreadable(path, *before, *target, readable) : Status{};
    });
}

Result<std::string> read_file(const std::filesystem::path& path) {
    std::string bytes;
    if (std::error_code error = read_whole_file(path, bytes)) return fail(os_error_text(error));
    return bytes;
}

}  // namespace noctavo
