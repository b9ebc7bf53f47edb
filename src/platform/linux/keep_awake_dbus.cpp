#include "platform/linux/keep_awake_dbus.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "handles/fd.h"
#include "handles/glib.h"

namespace noctavo::platform {
namespace {

constexpr const char* kLogindName = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";
constexpr const char* kScreenSaverName = "org.freedesktop.ScreenSaver";
// The standard path first; some desktops only export the older one.
constexpr const char* kScreenSaverPaths[] = {"/org/freedesktop/ScreenSaver", "/ScreenSaver"};
constexpr const char* kGnomeName = "org.gnome.SessionManager";
constexpr const char* kGnomePath = "/org/gnome/SessionManager";
constexpr guint32 kGnomeInhibitIdle = 8;

bool is_error(const GError* error, const char* dbus_name) {
    if (!error || !g_dbus_error_is_remote_error(error)) return false;
    GCharPtr name(g_dbus_error_get_remote_error(error));
    return name && std::string(name.get()) == dbus_name;
}

// One connection per bus, private to the facility: a request must not end because
// another part of the program closed a shared connection, and a bus going away must
// not end the process, which is what GIO's shared connections do.
GObjectPtr<GDBusConnection> connect_bus(GBusType type, std::string& error) {
    GErrorOut address_error;
    GCharPtr address(g_dbus_address_get_for_bus_sync(type, nullptr, address_error.out()));
    if (!address) {
        error = address_error.text();
        return nullptr;
    }
    GErrorOut connect_error;
    auto conn = adopt_object(g_dbus_connection_new_for_address_sync(
        address.get(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, connect_error.out()));
    if (!conn) {
        error = connect_error.text();
        return nullptr;
    }
    g_dbus_connection_set_exit_on_close(conn.get(), FALSE);
    return conn;
}

// What one take holds. The logind inhibitor lives as long as its descriptor; the
// session-bus cookies are handed back over the connection that took them, which is
// kept open meanwhile (those services also drop a cookie when its owner disconnects).
class DbusHold final : public KeepAwakeHold {
public:
    DbusHold(UniqueFd logind_fd, GObjectPtr<GDBusConnection> session, std::optional<guint32> screensaver,
             const char* screensaver_path, std::optional<guint32> gnome, int timeout_ms)
        : logind_fd_(std::move(logind_fd)),
          session_(std::move(session)),
          screensaver_(screensaver),
          screensaver_path_(screensaver_path),
          gnome_(gnome),
          timeout_ms_(timeout_ms) {}

    ~DbusHold() override {
        // Any thread may get here; GDBus calls and close() are both safe from any thread.
        if (session_ && screensaver_) {
            uninhibit(kScreenSaverName, screensaver_path_, kScreenSaverName, "UnInhibit", *screensaver_);
        }
        if (session_ && gnome_) uninhibit(kGnomeName, kGnomePath, kGnomeName, "Uninhibit", *gnome_);
        logind_fd_.reset();
    }

private:
    void uninhibit(const char* name, const char* path, const char* iface, const char* method, guint32 cookie) {
        // Releasing never fails: a service that is gone has dropped the cookie anyway.
        adopt_variant(g_dbus_connection_call_sync(session_.get(), name, path, iface, method,
                                                  g_variant_new("(u)", cookie), nullptr,
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout_ms_, nullptr, nullptr));
    }

    UniqueFd logind_fd_;
    GObjectPtr<GDBusConnection> session_;
    std::optional<guint32> screensaver_;
    const char* screensaver_path_;
    std::optional<guint32> gnome_;
    int timeout_ms_;
};

class DbusKeepAwake final : public KeepAwakeFacility {
public:
    explicit DbusKeepAwake(std::chrono::milliseconds timeout) : timeout_ms_(static_cast<int>(timeout.count())) {}

    Result<std::unique_ptr<KeepAwakeHold>> take(const AwakeTexts& texts, bool display) override {
        std::lock_guard lock(mutex_);
        std::string logind_error;
        UniqueFd fd = inhibit_logind(texts, logind_error);

        GObjectPtr<GDBusConnection> session;
        std::optional<guint32> screensaver, gnome;
        const char* screensaver_path = kScreenSaverPaths[0];
        std::string display_error;
        if (display) {
            GDBusConnection* conn = bus(G_BUS_TYPE_SESSION, session_, display_error);
            if (conn) {
                screensaver = inhibit_screensaver(conn, texts, screensaver_path, display_error);
                gnome = inhibit_gnome(conn, texts);
                if (screensaver || gnome) session = ref_object(conn);
            }
        }
        if (!fd && !screensaver && !gnome) {
            return fail("system: " + (logind_error.empty() ? display_error : logind_error));
        }
        return std::unique_ptr<KeepAwakeHold>(std::make_unique<DbusHold>(std::move(fd), std::move(session), screensaver,
                                                                         screensaver_path, gnome, timeout_ms_));
    }

private:
    // The cached connection to `type`, made anew when there is none or it has closed.
    GDBusConnection* bus(GBusType type, GObjectPtr<GDBusConnection>& slot, std::string& error) {
        if (slot && g_dbus_connection_is_closed(slot.get())) slot.reset();
        if (!slot) slot = connect_bus(type, error);
        return slot.get();
    }

    UniqueFd inhibit_logind(const AwakeTexts& texts, std::string& error) {
        GDBusConnection* conn = bus(G_BUS_TYPE_SYSTEM, system_, error);
        if (!conn) return {};
        GUnixFDList* fds_raw = nullptr;
        GErrorOut err;
        GVariantPtr reply = adopt_variant(g_dbus_connection_call_with_unix_fd_list_sync(
            conn, kLogindName, kLogindPath, kLogindManager, "Inhibit",
            g_variant_new("(ssss)", "sleep:idle", texts.app_name.c_str(), texts.reason_text.c_str(), "block"),
            G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, timeout_ms_, nullptr, &fds_raw, nullptr, err.out()));
        auto fds = adopt_object(fds_raw);
        if (!reply) {
            error = err.text();
            return {};
        }
        gint32 index = -1;
        g_variant_get(reply.get(), "(h)", &index);
        // Take every descriptor out of the list so that none stays open in it: an
        // open copy would keep the inhibitor alive after the release.
        gint count = 0;
        GFreePtr<gint> all(fds ? g_unix_fd_list_steal_fds(fds.get(), &count) : nullptr);
        UniqueFd kept;
        for (gint i = 0; i < count; ++i) {
            UniqueFd stolen(all.get()[i]);
            if (i == index) {
                // A child the program starts (the sleep action, an installer) must not
                // inherit the inhibitor and keep it past the release.
                fcntl(stolen.get(), F_SETFD, FD_CLOEXEC);
                kept = std::move(stolen);
            }
        }
        if (!kept) {
            error = "logind returned no inhibitor descriptor";
            return {};
        }
        return kept;
    }

    std::optional<guint32> inhibit_screensaver(GDBusConnection* conn, const AwakeTexts& texts, const char*& used_path,
                                               std::string& error) {
        for (const char* path : kScreenSaverPaths) {
            GErrorOut err;
            GVariantPtr reply = adopt_variant(g_dbus_connection_call_sync(
                conn, kScreenSaverName, path, kScreenSaverName, "Inhibit",
                g_variant_new("(ss)", texts.app_name.c_str(), texts.reason_text.c_str()), G_VARIANT_TYPE("(u)"),
                G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout_ms_, nullptr, err.out()));
            if (reply) {
                guint32 cookie = 0;
                g_variant_get(reply.get(), "(u)", &cookie);
                used_path = path;
                return cookie;
            }
            error = err.text();
            // Only a missing object is worth another path; anything else will not improve.
            if (!is_error(err.get(), "org.freedesktop.DBus.Error.UnknownObject") &&
                !is_error(err.get(), "org.freedesktop.DBus.Error.UnknownMethod")) {
                break;
            }
        }
        return std::nullopt;
    }

    std::optional<guint32> inhibit_gnome(GDBusConnection* conn, const AwakeTexts& texts) {
        GVariantPtr reply = adopt_variant(g_dbus_connection_call_sync(
            conn, kGnomeName, kGnomePath, kGnomeName, "Inhibit",
            g_variant_new("(susu)", texts.app_id.c_str(), 0u, texts.reason_text.c_str(), kGnomeInhibitIdle),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout_ms_, nullptr, nullptr));
        if (!reply) return std::nullopt;  // not a GNOME session: nothing to do
        guint32 cookie = 0;
        g_variant_get(reply.get(), "(u)", &cookie);
        return cookie;
    }

    std::mutex mutex_;  // guards the cached connections
    GObjectPtr<GDBusConnection> system_;
    GObjectPtr<GDBusConnection> session_;
    int timeout_ms_;
};

}  // namespace

std::shared_ptr<KeepAwakeFacility> make_dbus_keep_awake(std::chrono::milliseconds call_timeout) {
    return std::make_shared<DbusKeepAwake>(call_timeout);
}

}  // namespace noctavo::platform
