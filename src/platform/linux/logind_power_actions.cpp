#include <gio/gio.h>
#include <unistd.h>
#include <xcb/dpms.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/linux/desktop_services.h"

namespace noctavo::platform {
namespace {

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
constexpr const char* kSession = "org.freedesktop.login1.Session";
constexpr int kCallTimeoutMs = 10'000;

struct GErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
struct GObjectUnref {
    void operator()(gpointer p) const { g_object_unref(p); }
};
using ConnectionPtr = std::unique_ptr<GDBusConnection, GObjectUnref>;
struct GVariantUnref {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

// "org.freedesktop.DBus.Error.AccessDenied: Permission denied" for a refusal from the
// other side; GIO's own message otherwise.
std::string dbus_error_text(GError* error) {
    if (error == nullptr) return "unknown error";
    if (g_dbus_error_is_remote_error(error)) {
        char* name = g_dbus_error_get_remote_error(error);
        ErrorPtr copy(g_error_copy(error));
        g_dbus_error_strip_remote_error(copy.get());
        std::string text = std::string(name) + ": " + copy->message;
        g_free(name);
        return text;
    }
    return error->message;
}

// Calls `method` of logind on the system bus; `what` names the call in the error text.
Result<VariantPtr> call_logind(const char* path, const char* interface, const char* method, GVariant* args,
                               const GVariantType* reply_type, const std::string& what) {
    GError* raw = nullptr;
    ConnectionPtr bus(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &raw));
    if (!bus) {
        if (args != nullptr) g_variant_unref(g_variant_ref_sink(args));
        ErrorPtr error(raw);
        return fail(what + ": " + dbus_error_text(error.get()));
    }
    VariantPtr reply(g_dbus_connection_call_sync(bus.get(), kLogind, path, interface, method, args, reply_type,
                                                 G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &raw));
    if (!reply) {
        ErrorPtr error(raw);
        return fail(what + ": " + dbus_error_text(error.get()));
    }
    return reply;
}

// The object path of the session this process belongs to: by our pid, else (a process
// started outside the session's scope, for example by a user service) the session the
// environment names.
Result<std::string> own_session_path() {
    auto by_pid =
        call_logind(kManagerPath, kManager, "GetSessionByPID", g_variant_new("(u)", static_cast<guint32>(getpid())),
                    G_VARIANT_TYPE("(o)"), "org.freedesktop.login1.GetSessionByPID");
    if (!by_pid) {
        const char* id = std::getenv("XDG_SESSION_ID");
        if (id == nullptr || *id == '\0') return fail(by_pid.error());
        auto by_id = call_logind(kManagerPath, kManager, "GetSession", g_variant_new("(s)", id), G_VARIANT_TYPE("(o)"),
                                 "org.freedesktop.login1.GetSession");
        if (!by_id) return fail(by_pid.error());
        by_pid = std::move(by_id);
    }
    const gchar* path = nullptr;
    g_variant_get(by_pid->get(), "(&o)", &path);
    return std::string(path);
}

class LogindPowerActions final : public PowerActions {
public:
    Status lock_workstation() override {
        auto session = own_session_path();
        if (!session) return fail(session.error());
        auto locked = call_logind(session->c_str(), kSession, "Lock", nullptr, nullptr, "org.freedesktop.login1.Lock");
        if (!locked) return fail(locked.error());
        return {};
    }

    void display_off() override {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c) == 0) force_display_off(c);
        xcb_disconnect(c);
    }

    Status sleep_computer() override {
        auto slept = call_logind(kManagerPath, kManager, "Suspend", g_variant_new("(b)", FALSE), nullptr,
                                 "org.freedesktop.login1.Suspend");
        if (!slept) return fail(slept.error());
        return {};
    }

private:
    static void force_display_off(xcb_connection_t* c) {
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_dpms_id);
        if (ext == nullptr || ext->present == 0) return;
        // ForceLevel is refused while DPMS is disabled, so switch it on first.
        std::free(xcb_request_check(c, xcb_dpms_enable_checked(c)));
        std::free(xcb_request_check(c, xcb_dpms_force_level_checked(c, XCB_DPMS_DPMS_MODE_OFF)));
    }
};

}  // namespace

std::shared_ptr<PowerActions> make_logind_power_actions() { return std::make_shared<LogindPowerActions>(); }

}  // namespace noctavo::platform
