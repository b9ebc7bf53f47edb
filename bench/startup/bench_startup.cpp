// Start-up of the real program on a private desktop (Xvfb, openbox, private buses with
// logind, a notification daemon and a StatusNotifierWatcher): from exec to the tray item
// registered with the watcher, and to the page mounted (the page's last start-up
// subscription, right before its first full render). Median of repeated cold starts,
// each with a fresh home folder.
#include <gio/gio.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "handles/fd.h"
#include "handles/glib.h"
#include "support/child_process.h"
#include "support/private_buses.h"
#include "support/x_server.h"

using namespace noctavo::test;
using namespace std::chrono_literals;

namespace {

constexpr const char* kProgram = NOCTAVO_BINARY_DIR "/src/noctavo";
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    if (v.empty()) return 0;
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Run {
    double to_tray_ms = 0;
    double to_page_ms = 0;
};

// The bench plays the StatusNotifierWatcher itself, so that it sees the moment the
// program's item registers.
struct Watcher {
    std::optional<std::chrono::steady_clock::time_point> registered;
    guint owner = 0;
    guint object = 0;
};

constexpr const char* kWatcherXml = R"(<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
</interface></node>)";

void start_watcher(Watcher& watcher) {
    // The connection stays open for the bench's life: the watcher lives on it.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    const noctavo::GDBusNodeInfoPtr node(g_dbus_node_info_new_for_xml(kWatcherXml, nullptr));
    static const GDBusInterfaceVTable vtable{
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
           GDBusMethodInvocation* invocation, gpointer data) {
            if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
                static_cast<Watcher*>(data)->registered = std::chrono::steady_clock::now();
            }
            g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
           gpointer) -> GVariant* {
            if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
            if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
            return g_variant_new_strv(nullptr, 0);
        },
        nullptr,
        {}};
    watcher.object =
        g_dbus_connection_register_object(bus, kWatcherPath, node->interfaces[0], &vtable, &watcher, nullptr, nullptr);
    watcher.owner =
        g_bus_own_name_on_connection(bus, kWatcher, G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr, nullptr);
    for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
}

std::optional<Run> one_start(Watcher& watcher) {
    TempDir home;
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    noctavo::UniqueFd read_end(fds[0]);
    noctavo::UniqueFd write_end(fds[1]);
    watcher.registered.reset();
    const auto start = std::chrono::steady_clock::now();
    ChildProcess child = ChildProcess::spawn(
        {kProgram},
        {"HOME=" + home.path(), "XDG_DATA_HOME=" + home / "data", "XDG_CONFIG_HOME=" + home / "config",
         "XDG_CACHE_HOME=" + home / "cache", "G_MESSAGES_DEBUG=Noctavo", "LANG=C.UTF-8"},
        write_end.get());
    write_end.reset();
    std::optional<double> page_ms;
    std::string buffer;
    while (!page_ms && std::chrono::steady_clock::now() - start < 30s) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        pollfd p{read_end.get(), POLLIN, 0};
        if (poll(&p, 1, 1) <= 0) continue;
        char chunk[4096];
        const ssize_t n = read(read_end.get(), chunk, sizeof chunk);
        if (n <= 0) break;
        buffer.append(chunk, static_cast<std::size_t>(n));
        if (buffer.find("page mounted") != std::string::npos) {
            page_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
    }
    read_end.reset();
    for (int i = 0; i < 100 && !watcher.registered; ++i) {
        g_main_context_iteration(nullptr, FALSE);
        usleep(1000);
    }
    child.stop();
    if (!page_ms || !watcher.registered) return std::nullopt;
    return Run{std::chrono::duration<double, std::milli>(*watcher.registered - start).count(), *page_ms};
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 9;
    setenv("NO_AT_BRIDGE", "1", 1);
    PrivateBuses buses;
    XServer x(true);
    buses.start_template(Bus::system, "logind", "org.freedesktop.login1");
    buses.start_template(Bus::session, "notification_daemon", "org.freedesktop.Notifications");
    Watcher watcher;
    start_watcher(watcher);

    one_start(watcher);  // warms the page cache of the binaries and WebKit's own
    std::vector<double> tray, page;
    for (int i = 0; i < runs; ++i) {
        if (auto run = one_start(watcher)) {
            tray.push_back(run->to_tray_ms);
            page.push_back(run->to_page_ms);
        } else {
            std::fprintf(stderr, "run %d: no tray registration or no page mark\n", i);
        }
    }
    std::printf("start-up over %zu runs (median): exec to tray registered %.1f ms, exec to page mounted %.1f ms\n",
                tray.size(), median(tray), median(page));
    std::printf("  targets: tray <= 200 ms, page <= 400 ms\n");
    return tray.empty() ? 1 : 0;
}
