#include <gio/gio.h>
#include <unistd.h>
#include <xcb/dpms.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "core/base/log.h"
#include "handles/glib.h"
#include "platform/linux/desktop_services.h"

namespace noctavo::platform {
namespace {

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
constexpr const char* kSession = "org.freedesktop.login1.Session";
constexpr int kCallTimeoutMs = 10'000;

// A failed call: the reason as a person reads it ("Interactive authentication required."),
// and for standard error the call with the D-Bus error name that the other side gave.
struct Failure {
    std::string message;
    std::string detail;
};

Failure failure_of(const GError* error, const std::string& what) {
    if (error == nullptr) return {"unknown error", what + ": unknown error"};
    GErrorPtr stripped(g_error_copy(error));
    g_dbus_error_strip_remote_error(stripped.get());
    Failure failure{stripped->message, what + ": "};
    if (GCharPtr name{g_dbus_error_get_remote_error(error)}) failure.detail += std::string(name.get()) + ": ";
    failure.detail += stripped->message;
    return failure;
}

// Calls `method` of logind on the system bus; `what` names the call in the failure's
// detail. Answers null and fills `failure` when the call fails.
GVariantPtr call_logind(const char* path, const char* interface, const char* method, GVariant* args,
                        const GVariantType* reply_type, const std::string& what, Failure& failure) {
    GErrorOut bus_error;
    auto bus = adopt_object(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, bus_error.out()));
    if (!bus) {
        adopt_variant(args);  // dropped unsent
        failure = failure_of(bus_error.get(), what);
        return nullptr;
    }
    GErrorOut call_error;
    GVariantPtr reply =
        adopt_variant(g_dbus_connection_call_sync(bus.get(), kLogind, path, interface, method, args, reply_type,
                                                  G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, call_error.out()));
    if (!reply) failure = failure_of(call_error.get(), what);
    return reply;
}

// The object path of the session this process belongs to: by our pid, else (a process
// started outside the session's scope, for example by a user service) the session the
// environment names. A failure is that of the lookup by pid.
std::optional<std::string> own_session_path(Failure& failure) {
    GVariantPtr found =
        call_logind(kManagerPath, kManager, "GetSessionByPID", g_variant_new("(u)", static_cast<guint32>(getpid())),
                    G_VARIANT_TYPE("(o)"), "org.freedesktop.login1.GetSessionByPID", failure);
    if (!found) {
        const char* id = std::getenv("XDG_SESSION_ID");
        if (id == nullptr || *id == '\0') return std::nullopt;
        Failure ignored;
        found = call_logind(kManagerPath, kManager, "GetSession", g_variant_new("(s)", id), G_VARIANT_TYPE("(o)"),
                            "org.freedesktop.login1.GetSession", ignored);
        if (!found) return std::nullopt;
    }
    const gchar* path = nullptr;
    g_variant_get(found.get(), "(&o)", &path);
    return std::string(path);
}

// The person gets the reason; the protocol names go to standard error only.
Error report(const Failure& failure) {
    log_line(failure.detail);
    return fail(failure.message);
}

class LogindPowerActions final : public PowerActions {
public:
    Status lock_workstation() override {
        Failure failure;
        const auto session = own_session_path(failure);
        if (!session) return report(failure);
        if (!call_logind(session->c_str(), kSession, "Lock", nullptr, nullptr, "org.freedesktop.login1.Lock", failure))
            return report(failure);
        return {};
    }

    void display_off() override {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c) == 0) force_display_off(c);
        xcb_disconnect(c);
    }

    Status sleep_computer() override {
        Failure failure;
        if (!call_logind(kManagerPath, kManager, "Suspend", g_variant_new("(b)", FALSE), nullptr,
                         "org.freedesktop.login1.Suspend", failure))
            return report(failure);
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
