#include <gio/gio.h>
#include <unistd.h>
#include <xcb/dpms.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "handles/glib.h"
#include "platform/linux/desktop_services.h"

namespace noctavo::platform {
namespace {

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
constexpr const char* kSession = "org.freedesktop.login1.Session";
constexpr int kCallTimeoutMs = 10'000;

// Calls `method` of logind on the system bus; `what` names the call in the error text.
// The call takes `args` (a floating value, or none) whether or not it is made.
Result<GVariantPtr> call_logind(const char* path, const char* interface, const char* method, GVariant* args,
                                const GVariantType* reply_type, const std::string& what) {
    GErrorOut bus_error;
    auto bus = adopt_object(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, bus_error.out()));
    if (!bus) {
        adopt_variant(args);  // dropped unsent
        return fail(what + ": " + bus_error.text());
    }
    GErrorOut call_error;
    GVariantPtr reply =
        adopt_variant(g_dbus_connection_call_sync(bus.get(), kLogind, path, interface, method, args, reply_type,
                                                  G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, call_error.out()));
    if (!reply) return fail(what + ": " + call_error.text());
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
