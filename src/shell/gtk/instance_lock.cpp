#include "shell/gtk/instance_lock.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <thread>

#include "core/base/log.h"
#include "core/base/os_error.h"
#include "core/base/process.h"
#include "handles/glib.h"

namespace noctavo::shell {
namespace {

// Whether a folder or file may be written by someone other than the user: another owner,
// or write access for others. Write access for the group counts too, unless the group is
// the user's own (systems that give each user a group of their own use umask 002).
std::string not_the_users_alone(const struct stat& st) {
    if (st.st_uid != geteuid()) return "it belongs to another user";
    if ((st.st_mode & S_IWOTH) != 0 || ((st.st_mode & S_IWGRP) != 0 && st.st_gid != getegid())) {
        return "other users may write to it";
    }
    return "";
}

std::string folder_problem(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        return "could not make " + folder + ": " + (ec ? os_error_text(ec) : os_error_text(errno));
    }
    if (!S_ISDIR(st.st_mode)) return "cannot use " + folder + ": it is not a folder";
    if (std::string why = not_the_users_alone(st); !why.empty()) return "cannot use " + folder + ": " + why;
    return "";
}

void on_name_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer appeared) {
    *static_cast<bool*>(appeared) = true;
}

gboolean on_wait_over(gpointer over) {
    *static_cast<bool*>(over) = true;
    return G_SOURCE_REMOVE;
}

}  // namespace

Result<std::string> instance_lock_path(const Result<std::string>& data_dir) {
    if (!data_dir) return fail(data_dir.error());
    return *data_dir + "/instance.lock";
}

InstanceLock take_instance_lock(const std::string& path) {
    InstanceLock lock;
    if (std::string problem = folder_problem(std::filesystem::path(path).parent_path()); !problem.empty()) {
        lock.error = std::move(problem);
        return lock;
    }
    // Close-on-exec: a browser or an update's installer started from here must not keep
    // the lock once this instance has ended. Read access is all a lock needs.
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0600));
    if (!file) {
        lock.error = "could not open " + path + ": " + os_error_text(errno);
        return lock;
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) {
        lock.error = "could not read " + path + ": " + os_error_text(errno);
        return lock;
    }
    if (!S_ISREG(st.st_mode)) {
        lock.error = "cannot use " + path + ": it is not a plain file";
        return lock;
    }
    if (std::string why = not_the_users_alone(st); !why.empty()) {
        lock.error = "cannot use " + path + ": " + why;
        return lock;
    }
    int locked = 0;
    do {
        locked = ::flock(file.get(), LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked == 0) {
        lock.file = std::move(file);
    } else if (errno == EWOULDBLOCK) {
        lock.held_elsewhere = true;
    } else {
        lock.error = "could not lock " + path + ": " + os_error_text(errno);
    }
    return lock;
}

bool wait_until_reachable(const std::string& app_id, std::chrono::milliseconds within) {
    GErrorOut error;
    const auto bus = adopt_object(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus) return false;
    // A context of our own: nothing else runs while this launch waits, and the shell's
    // loop has not started.
    const GMainContextPtr context(g_main_context_new());
    g_main_context_push_thread_default(context.get());
    bool appeared = false;
    bool over = false;
    // Only watched, never taken: the instance that holds the lock is about to take it.
    const guint watch = g_bus_watch_name_on_connection(bus.get(), app_id.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                       &on_name_appeared, nullptr, &appeared, nullptr);
    const GSourcePtr timer(g_timeout_source_new(static_cast<guint>(within.count())));
    g_source_set_callback(timer.get(), &on_wait_over, &over, nullptr);
    g_source_attach(timer.get(), context.get());
    while (!appeared && !over) g_main_context_iteration(context.get(), TRUE);
    g_source_destroy(timer.get());
    g_bus_unwatch_name(watch);
    while (g_main_context_iteration(context.get(), FALSE)) {
    }
    g_main_context_pop_thread_default(context.get());
    return appeared;
}

bool take_over_instance_lock(InstanceRole& role, const Result<std::string>& data_dir) {
    const Result<std::string> path = instance_lock_path(data_dir);
    if (!path) return false;
    const auto deadline = std::chrono::steady_clock::now() + kEndedHolderLetsGoWithin;
    for (;;) {
        InstanceLock lock = take_instance_lock(*path);
        if (lock.file) {
            role.lock = std::move(lock.file);
            return true;
        }
        if (!lock.held_elsewhere || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

InstanceRole guard_single_instance(const std::string& app_id, const Result<std::string>& data_dir) {
    const Result<std::string> path = instance_lock_path(data_dir);
    if (!path) {
        log_line("cannot make sure only one instance runs (" + path.error() + "); this launch ends");
        end_process(1);
    }
    InstanceLock lock = take_instance_lock(*path);
    if (lock.held_elsewhere) {
        if (wait_until_reachable(app_id, kHolderReachableWithin)) return {};
        // The holder may have ended meanwhile: then this launch is the first after all.
        lock = take_instance_lock(*path);
        if (lock.held_elsewhere) {
            log_line("already running (the running instance holds " + *path +
                     " and cannot be reached over this launch's session bus); this launch ends");
            end_process(1);
        }
    }
    if (!lock.file) {
        log_line("cannot make sure only one instance runs (" + lock.error + "); this launch ends");
        end_process(1);
    }
    return InstanceRole{std::move(lock.file)};
}

}  // namespace noctavo::shell
