#include "platform/linux/keep_awake_dbus.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "handles/fd.h"
#include "handles/glib.h"
#include "platform/linux/name_owner_watch.h"
#include "platform/linux/x11_screen_saver.h"

namespace noctavo::platform {
namespace {

constexpr const char* kLogindName = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";
constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kPortalInhibit = "org.freedesktop.portal.Inhibit";
constexpr const char* kPortalRequest = "org.freedesktop.portal.Request";
constexpr const char* kScreenSaverName = "org.freedesktop.ScreenSaver";
// The standard path first; some desktops only export the older one.
constexpr const char* kScreenSaverPaths[] = {"/org/freedesktop/ScreenSaver", "/ScreenSaver"};
constexpr const char* kGnomeName = "org.gnome.SessionManager";
constexpr const char* kGnomePath = "/org/gnome/SessionManager";
// Inhibit flags; the portal and GNOME's session manager use the same values.
constexpr guint32 kInhibitSuspend = 4;
constexpr guint32 kInhibitIdle = 8;

enum class BusKind { system, session };

// The names whose owners a request on each bus can depend on.
std::vector<const char*> watched_names(BusKind kind) {
    if (kind == BusKind::system) return {kLogindName};
    return {kPortalName, kGnomeName, kScreenSaverName};
}

BusKind bus_of(const char* name) { return std::string(name) == kLogindName ? BusKind::system : BusKind::session; }

bool is_error(const GError* error, const char* dbus_name) {
    if (!error || !g_dbus_error_is_remote_error(error)) return false;
    GCharPtr name(g_dbus_error_get_remote_error(error));
    return name && std::string(name.get()) == dbus_name;
}

// A handle token unique within the process: the portal makes the request's path from the
// caller's bus name and this token.
std::string next_portal_token() {
    static std::atomic<std::uint64_t> counter{0};
    return "noctavo" + std::to_string(++counter);
}

// /org/freedesktop/portal/desktop/request/SENDER/TOKEN, SENDER being the connection's unique
// name without its ':' and with '_' for every '.'.
std::string portal_request_path(GDBusConnection* conn, const std::string& token) {
    const gchar* unique = g_dbus_connection_get_unique_name(conn);
    std::string sender = unique != nullptr && unique[0] == ':' ? unique + 1 : "";
    for (char& c : sender) {
        if (c == '.') c = '_';
    }
    return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

// Listens for the Response of portal requests, sent by the portal alone. Deliveries go to
// a main context of its own, which only wait() iterates, so the wait works on any thread
// and whatever loop that thread runs.
class PortalAnswer {
public:
    PortalAnswer(GDBusConnection* conn, std::string path)
        : conn_(ref_object(conn)), context_(g_main_context_new()), path_(std::move(path)) {
        listen(path_);
    }
    ~PortalAnswer() {
        for (const guint id : subscriptions_) g_dbus_connection_signal_unsubscribe(conn_.get(), id);
    }
    PortalAnswer(const PortalAnswer&) = delete;
    PortalAnswer& operator=(const PortalAnswer&) = delete;

    const std::string& path() const { return path_; }

    void listen(const std::string& path) {
        ThreadDefaultContext scope(context_.get());
        subscriptions_.push_back(
            g_dbus_connection_signal_subscribe(conn_.get(), kPortalName, kPortalRequest, "Response", path.c_str(),
                                               nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &on_response, this, nullptr));
    }

    // The response code, or none when no answer came within `timeout_ms`.
    std::optional<guint32> wait(int timeout_ms) {
        const gint64 deadline = g_get_monotonic_time() + gint64{timeout_ms} * 1000;
        GSourcePtr timer(g_timeout_source_new(static_cast<guint>(std::max(timeout_ms, 0))));
        g_source_set_callback(timer.get(), &on_timer, this, nullptr);
        g_source_attach(timer.get(), context_.get());
        while (!response_ && !timed_out_ && g_get_monotonic_time() < deadline)
            g_main_context_iteration(context_.get(), TRUE);
        g_source_destroy(timer.get());
        return response_;
    }

private:
    static void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                            GVariant* parameters, gpointer self) {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
        guint32 code = 0;
        g_variant_get_child(parameters, 0, "u", &code);
        auto* answer = static_cast<PortalAnswer*>(self);
        if (!answer->response_) answer->response_ = code;
    }
    static gboolean on_timer(gpointer self) {
        static_cast<PortalAnswer*>(self)->timed_out_ = true;
        return G_SOURCE_REMOVE;
    }

    GObjectPtr<GDBusConnection> conn_;
    GMainContextPtr context_;
    std::string path_;
    std::vector<guint> subscriptions_;
    std::optional<guint32> response_;
    bool timed_out_ = false;
};

// One connection per bus, private to the facility: a request must not end because
// another part of the program closed a shared connection, and a bus going away must
// not end the process, which is what GIO's shared connections do.
GObjectPtr<GDBusConnection> connect_bus(BusKind kind, std::string& error) {
    GErrorOut address_error;
    GCharPtr address(g_dbus_address_get_for_bus_sync(kind == BusKind::system ? G_BUS_TYPE_SYSTEM : G_BUS_TYPE_SESSION,
                                                     nullptr, address_error.out()));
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

// A connection of the facility's, with the watch over the names requests on it use.
struct BusLink {
    GObjectPtr<GDBusConnection> connection;
    std::unique_ptr<NameOwnerWatch> watch;
};

// What the facility and its holds share: the two connections and their watches. One
// mutex guards all of it, and nothing else is locked while it is held.
class Buses {
public:
    explicit Buses(int call_timeout_ms) : timeout_ms(call_timeout_ms) {}

    std::mutex mutex;
    const int timeout_ms;

    BusLink& link(BusKind kind) { return kind == BusKind::system ? system_ : session_; }

    // The connection to the bus, made anew with a fresh watch when there is none or it
    // has closed. Needs `mutex`.
    GDBusConnection* connect(BusKind kind, std::string& error) {
        BusLink& bus = link(kind);
        if (bus.connection && !g_dbus_connection_is_closed(bus.connection.get())) return bus.connection.get();
        // The old watch's count goes on in the stamp, and a new connection may well find
        // services the old one lost: count it as one more appearance.
        if (bus.watch) retired_appearances_ += bus.watch->appearances() + 1;
        bus.watch.reset();
        bus.connection = connect_bus(kind, error);
        if (bus.connection) bus.watch = std::make_unique<NameOwnerWatch>(bus.connection.get(), watched_names(kind));
        return bus.connection.get();
    }

    // Needs `mutex`.
    std::uint64_t stamp() {
        std::uint64_t stamp = retired_appearances_;
        for (BusLink* bus : {&system_, &session_}) {
            if (!bus->watch) continue;
            bus->watch->pump();
            stamp += bus->watch->appearances();
        }
        return stamp;
    }

private:
    BusLink system_, session_;
    std::uint64_t retired_appearances_ = 0;
};

// A name a hold depends on, with the owner changes counted before the take asked it.
struct Mark {
    BusKind bus;
    GObjectPtr<GDBusConnection> connection;
    const char* name;
    std::uint64_t changes;
};

// What one take holds.
struct Taken {
    UniqueFd logind_fd;
    std::optional<std::string> portal_handle;
    std::optional<guint32> gnome_cookie;
    std::optional<guint32> screensaver_cookie;
    const char* screensaver_path = kScreenSaverPaths[0];
    std::unique_ptr<XScreenSaverSuspension> x_saver;
    // Where the session-bus parts were taken and are given back; kept open meanwhile,
    // since those services also drop what a connection took when it closes.
    GObjectPtr<GDBusConnection> session;
    std::vector<Mark> marks;
};

class DbusHold final : public KeepAwakeHold {
public:
    DbusHold(std::shared_ptr<Buses> buses, Taken taken) : buses_(std::move(buses)), taken_(std::move(taken)) {}

    ~DbusHold() override {
        // Any thread may get here; GDBus calls, xcb and close() are all safe from any
        // thread, and none of this needs the facility's lock.
        if (taken_.session && taken_.screensaver_cookie) {
            give_back(kScreenSaverName, taken_.screensaver_path, kScreenSaverName, "UnInhibit",
                      g_variant_new("(u)", *taken_.screensaver_cookie));
        }
        if (taken_.session && taken_.gnome_cookie) {
            give_back(kGnomeName, kGnomePath, kGnomeName, "Uninhibit", g_variant_new("(u)", *taken_.gnome_cookie));
        }
        if (taken_.session && taken_.portal_handle) {
            give_back(kPortalName, taken_.portal_handle->c_str(), kPortalRequest, "Close", nullptr);
        }
        taken_.x_saver.reset();
        taken_.logind_fd.reset();
    }

    bool needs_renewal() override {
        std::lock_guard lock(buses_->mutex);
        for (const Mark& mark : taken_.marks) {
            BusLink& bus = buses_->link(mark.bus);
            // The connection closed (its bus went away) or was replaced since: whatever was
            // taken over it is gone.
            if (bus.connection.get() != mark.connection.get() || g_dbus_connection_is_closed(mark.connection.get()))
                return true;
            bus.watch->pump();
            if (bus.watch->changes(mark.name) != mark.changes) return true;
        }
        return false;
    }

private:
    void give_back(const char* name, const char* path, const char* iface, const char* method, GVariant* args) {
        // Releasing never fails: a service that is gone has dropped what it granted anyway.
        adopt_variant(g_dbus_connection_call_sync(taken_.session.get(), name, path, iface, method, args, nullptr,
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, buses_->timeout_ms, nullptr,
                                                  nullptr));
    }

    std::shared_ptr<Buses> buses_;
    Taken taken_;
};

// One take's use of the buses: each is connected on first use, and the owner changes
// counted before the first call on it are what the hold's marks compare against later.
class Attempt {
public:
    explicit Attempt(Buses& buses) : buses_(buses) {}

    GDBusConnection* use(BusKind kind, std::string& error) {
        Used& used = kind == BusKind::system ? system_ : session_;
        if (!used.tried) {
            used.tried = true;
            used.connection = buses_.connect(kind, used.error);
            if (used.connection) {
                NameOwnerWatch& watch = *buses_.link(kind).watch;
                watch.pump();
                for (const char* name : watched_names(kind)) used.before.emplace_back(name, watch.changes(name));
            }
        }
        if (!used.connection) error = used.error;
        return used.connection;
    }

    // Marks for the names the take asked (or tried to), on the buses it reached.
    std::vector<Mark> marks(const std::vector<const char*>& names) const {
        std::vector<Mark> out;
        for (const char* name : names) {
            const BusKind kind = bus_of(name);
            const Used& used = kind == BusKind::system ? system_ : session_;
            if (!used.connection) continue;
            for (const auto& [watched, changes] : used.before) {
                if (watched == std::string(name)) out.push_back(Mark{kind, ref_object(used.connection), name, changes});
            }
        }
        return out;
    }

private:
    struct Used {
        bool tried = false;
        GDBusConnection* connection = nullptr;
        std::string error;
        std::vector<std::pair<const char*, std::uint64_t>> before;
    };
    Buses& buses_;
    Used system_, session_;
};

std::string join(const std::vector<std::string>& parts, const char* separator) {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) out += separator;
        out += part;
    }
    return out;
}

class DbusKeepAwake final : public KeepAwakeFacility {
public:
    explicit DbusKeepAwake(std::chrono::milliseconds timeout)
        : buses_(std::make_shared<Buses>(static_cast<int>(timeout.count()))) {}

    Result<std::unique_ptr<KeepAwakeHold>> take(const AwakeTexts& texts, bool display) override {
        std::lock_guard lock(buses_->mutex);
        Attempt attempt(*buses_);
        Taken taken;
        std::vector<std::string> reasons;
        std::vector<const char*> depends;  // the names the hold depends on or would use
        auto refused = [&](const char* name, const std::string& error) {
            reasons.push_back(std::string(name) + ": " + error);
        };

        // No sleep through idleness: the first of the three that grants it.
        std::string error;
        depends.push_back(kLogindName);
        taken.logind_fd = inhibit_logind(attempt, texts, error);
        bool gnome_asked = false;
        if (!taken.logind_fd) {
            refused(kLogindName, error);
            depends.push_back(kPortalName);
            taken.portal_handle = inhibit_portal(attempt, texts, error);
            if (!taken.portal_handle) {
                refused(kPortalName, error);
                depends.push_back(kGnomeName);
                gnome_asked = true;
                taken.gnome_cookie = inhibit_gnome(attempt, texts, kInhibitSuspend | kInhibitIdle, error);
                if (!taken.gnome_cookie) refused(kGnomeName, error);
            }
        }
        if (!taken.logind_fd && !taken.portal_handle && !taken.gnome_cookie) {
            // Nothing stops idle sleep: keeping the display on alone would claim more than
            // is true, so nothing else is taken either.
            return fail(std::string(kKeepAwakeFailurePrefix) + join(reasons, "; "));
        }

        if (display) {
            depends.push_back(kScreenSaverName);
            taken.screensaver_cookie = inhibit_screensaver(attempt, texts, taken.screensaver_path);
            if (!gnome_asked) {
                depends.push_back(kGnomeName);
                taken.gnome_cookie = inhibit_gnome(attempt, texts, kInhibitIdle, error);
            }
            // Without a screen-saver service the X server blanks by itself.
            if (!taken.screensaver_cookie) taken.x_saver = suspend_x_screen_saver();
        }

        if (taken.portal_handle || taken.gnome_cookie || taken.screensaver_cookie) {
            std::string unused;
            taken.session = ref_object(attempt.use(BusKind::session, unused));
        }
        taken.marks = attempt.marks(depends);
        return std::unique_ptr<KeepAwakeHold>(std::make_unique<DbusHold>(buses_, std::move(taken)));
    }

    std::uint64_t service_stamp() override {
        std::lock_guard lock(buses_->mutex);
        return buses_->stamp();
    }

private:
    UniqueFd inhibit_logind(Attempt& attempt, const AwakeTexts& texts, std::string& error) {
        GDBusConnection* conn = attempt.use(BusKind::system, error);
        if (!conn) return {};
        GUnixFDList* fds_raw = nullptr;
        GErrorOut err;
        GVariantPtr reply = adopt_variant(g_dbus_connection_call_with_unix_fd_list_sync(
            conn, kLogindName, kLogindPath, kLogindManager, "Inhibit",
            g_variant_new("(ssss)", "sleep:idle", texts.app_name.c_str(), texts.reason_text.c_str(), "block"),
            G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, buses_->timeout_ms, nullptr, &fds_raw, nullptr, err.out()));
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
        if (!kept) error = "logind returned no inhibitor descriptor";
        return kept;
    }

    // The portal is started on demand where it is not running yet: inside a sandbox it is
    // the only way to the system. Its Inhibit only hands back a request handle; whether the
    // inhibition holds comes later, in the request's Response signal, and only 0 means it
    // does (a backend that cannot inhibit suspend answers 2). The answer is listened for
    // before the call, on the path the handle token makes, so that it cannot be missed.
    std::optional<std::string> inhibit_portal(Attempt& attempt, const AwakeTexts& texts, std::string& error) {
        GDBusConnection* conn = attempt.use(BusKind::session, error);
        if (!conn) return std::nullopt;
        const std::string token = next_portal_token();
        PortalAnswer answer(conn, portal_request_path(conn, token));
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
        g_variant_builder_add(&options, "{sv}", "reason", g_variant_new_string(texts.reason_text.c_str()));
        GErrorOut err;
        GVariantPtr reply = adopt_variant(g_dbus_connection_call_sync(
            conn, kPortalName, kPortalPath, kPortalInhibit, "Inhibit",
            g_variant_new("(sua{sv})", "", kInhibitSuspend | kInhibitIdle, &options), G_VARIANT_TYPE("(o)"),
            G_DBUS_CALL_FLAGS_NONE, buses_->timeout_ms, nullptr, err.out()));
        if (!reply) {
            error = err.text();
            // A portal too slow to answer in time may still grant the request later: end it.
            if (g_error_matches(err.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) close_portal_request(conn, answer.path());
            return std::nullopt;
        }
        const gchar* handle = nullptr;
        g_variant_get(reply.get(), "(&o)", &handle);
        // A portal older than handle tokens picks a path of its own; its answer may have
        // come already, and then the wait below runs out.
        if (answer.path() != handle) answer.listen(handle);
        const std::optional<guint32> response = answer.wait(buses_->timeout_ms);
        if (response == 0u) return std::string(handle);
        if (!response) {
            error = "no answer to the inhibit request within " + std::to_string(buses_->timeout_ms) + " ms";
            close_portal_request(conn, handle);
        } else if (*response == 1u) {
            error = "the inhibit request was cancelled (response 1)";
        } else {
            error = "the inhibit request was refused (response " + std::to_string(*response) + ")";
        }
        return std::nullopt;
    }

    void close_portal_request(GDBusConnection* conn, const std::string& handle) {
        adopt_variant(g_dbus_connection_call_sync(conn, kPortalName, handle.c_str(), kPortalRequest, "Close", nullptr,
                                                  nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, buses_->timeout_ms, nullptr,
                                                  nullptr));
    }

    std::optional<guint32> inhibit_gnome(Attempt& attempt, const AwakeTexts& texts, guint32 flags, std::string& error) {
        GDBusConnection* conn = attempt.use(BusKind::session, error);
        if (!conn) return std::nullopt;
        GErrorOut err;
        GVariantPtr reply = adopt_variant(g_dbus_connection_call_sync(
            conn, kGnomeName, kGnomePath, kGnomeName, "Inhibit",
            g_variant_new("(susu)", texts.app_id.c_str(), 0u, texts.reason_text.c_str(), flags), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NO_AUTO_START, buses_->timeout_ms, nullptr, err.out()));
        if (!reply) {
            error = err.text();
            return std::nullopt;
        }
        guint32 cookie = 0;
        g_variant_get(reply.get(), "(u)", &cookie);
        return cookie;
    }

    std::optional<guint32> inhibit_screensaver(Attempt& attempt, const AwakeTexts& texts, const char*& used_path) {
        std::string error;
        GDBusConnection* conn = attempt.use(BusKind::session, error);
        if (!conn) return std::nullopt;
        for (const char* path : kScreenSaverPaths) {
            GErrorOut err;
            GVariantPtr reply = adopt_variant(g_dbus_connection_call_sync(
                conn, kScreenSaverName, path, kScreenSaverName, "Inhibit",
                g_variant_new("(ss)", texts.app_name.c_str(), texts.reason_text.c_str()), G_VARIANT_TYPE("(u)"),
                G_DBUS_CALL_FLAGS_NO_AUTO_START, buses_->timeout_ms, nullptr, err.out()));
            if (reply) {
                guint32 cookie = 0;
                g_variant_get(reply.get(), "(u)", &cookie);
                used_path = path;
                return cookie;
            }
            // Only a missing object is worth another path; anything else will not improve.
            if (!is_error(err.get(), "org.freedesktop.DBus.Error.UnknownObject") &&
                !is_error(err.get(), "org.freedesktop.DBus.Error.UnknownMethod")) {
                break;
            }
        }
        return std::nullopt;
    }

    std::shared_ptr<Buses> buses_;
};

}  // namespace

std::shared_ptr<KeepAwakeFacility> make_dbus_keep_awake(std::chrono::milliseconds call_timeout) {
    return std::make_shared<DbusKeepAwake>(call_timeout);
}

}  // namespace noctavo::platform
