/*
 * Runs a private display and private buses, answers there as the tray watcher, and starts programs
 * whose output lines it time-stamps. Registrations come in through on_method, which GLib calls
 * only while the default main context is iterated, so pump and wait_registration are what move
 * them into registrations_; the Registration found there then tells click_menu which connection to
 * talk to. Launched works apart from that loop: its thread fills lines_ under a mutex and
 * wait_line polls them. Windows are watched by polling over a separate xcb connection. All times
 * come from the same steady clock, so a log line can be measured against a registration or a
 * click.
 */
#include "support/bench_desktop.h"

#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace noctavo::bench {

namespace {

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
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

// Claims a host although nothing draws a tray here, because an item may fall back to another kind
// of icon when it finds none. The item list is the fall-through case and stays empty even after
// registrations.
GVariant* watcher_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
                           gpointer) {
    if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
    if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
    return g_variant_new_strv(nullptr, 0);
}

// The dbusmenu id of the entry labelled `label` anywhere in `layout` ((ia{sv}av)).
std::optional<int> find_entry(GVariant* layout, const std::string& label) {
    gint32 id = 0;
    GVariantIter* properties = nullptr;
    GVariantIter* children = nullptr;
    // The two iterators are allocated here and belong to this function, so there is no early
    // return before they are freed at the end.
    g_variant_get(layout, "(ia{sv}av)", &id, &properties, &children);
    std::optional<int> found;
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    // The key is borrowed but the value is a new reference each time, so the loop runs on after a
    // match and releases every one.
    while (g_variant_iter_next(properties, "{&sv}", &key, &value)) {
        if (g_strcmp0(key, "label") == 0 && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) &&
            label == g_variant_get_string(value, nullptr)) {
            found = id;
        }
        g_variant_unref(value);
    }
    GVariant* child = nullptr;
    // Each child comes out of its variant box with the same (ia{sv}av) type, so the search
    // recurses depth first. Testing `found` first matters: no further child is fetched, and none
    // leaks, once there is a match.
    while (!found && g_variant_iter_next(children, "v", &child)) {
        found = find_entry(child, label);
        g_variant_unref(child);
    }
    g_variant_iter_free(properties);
    g_variant_iter_free(children);
    return found;
}

}  // namespace

// Keeps the fraction: 1500 microseconds give 1.5. The result is negative if `to` is the earlier
// one.
double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

Launched::Launched(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    read_end_.reset(fds[0]);
    UniqueFd write_end(fds[1]);
    // Taken before the spawn, so that creating the process and its exec count as part of the
    // start.
    started_ = Clock::now();
    child_ = test::ChildProcess::spawn(argv, env, write_end.get());
    // While this process held a write end, the reader would never see end of file after the child
    // is gone.
    write_end.reset();
    reader_ = std::thread([this] { read_lines(); });
}

// The reader must be joined before the members go, as it uses the pipe, the mutex and lines_. It
// notices the flag within one poll timeout, about 50 ms, even if something still holds the pipe
// open.
Launched::~Launched() {
    child_.stop();
    stop_ = true;
    reader_.join();
}

void Launched::read_lines() {
    std::string pending;
    while (!stop_) {
        pollfd p{read_end_.get(), POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char chunk[4096];
        const ssize_t n = read(read_end_.get(), chunk, sizeof chunk);
        if (n <= 0) break;
        // One time serves every line completed by this read. A line split over two reads gets the
        // time of the read that brought its newline.
        const auto now = Clock::now();
        pending.append(chunk, static_cast<std::size_t>(n));
        // With "ab\ncd" pending, "ab" is stored and "cd" waits for the next read. A last line
        // without a newline is never stored.
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            std::lock_guard lock(mutex_);
            lines_.push_back({now, pending.substr(0, end)});
            pending.erase(0, end + 1);
        }
    }
}

std::optional<Clock::time_point> Launched::wait_line(const std::string& text, std::chrono::milliseconds timeout,
                                                     Clock::time_point after) {
    // Lines are kept and searched from the first one on each pass, so a line that came before the
    // call is found too, with its own arrival time. The default `after` is the clock's epoch,
    // which lets every line count.
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        {
            // Held for the search only, so that the reader can add lines during the sleep.
            std::lock_guard lock(mutex_);
            for (const Line& line : lines_) {
                if (line.at >= after && line.text.find(text) != std::string::npos) return line.at;
            }
        }
        usleep(1000);
    }
    return std::nullopt;
}

BenchDesktop::BenchDesktop() : x_server_(true) {
    buses_.start_template(test::Bus::system, "logind", "org.freedesktop.login1");
    buses_.start_template(test::Bus::session, "notification_daemon", "org.freedesktop.Notifications");
    GErrorOut error;
    // A connection of its own to this desktop's bus, not GLib's shared one, since a benchmark
    // makes many desktops one after another, each with its own address.
    bus_ = adopt_object(g_dbus_connection_new_for_address_sync(
        buses_.address(test::Bus::session).c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, error.out()));
    if (!bus_) std::abort();
    const GDBusNodeInfoPtr node(g_dbus_node_info_new_for_xml(kWatcherXml, nullptr));
    static const GDBusInterfaceVTable vtable{&BenchDesktop::on_method, &watcher_property, nullptr, {}};
    // The object is in place before the name is requested, so a program that sees the name appear
    // can call it at once. `this` comes back to on_method as `self`.
    object_ = g_dbus_connection_register_object(bus_.get(), kWatcherPath, node->interfaces[0], &vtable, this, nullptr,
                                                nullptr);
    owner_ = g_bus_own_name_on_connection(bus_.get(), kWatcher, G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr,
                                          nullptr);
    // Owning the name is asynchronous; this gives the request time to complete before a program
    // looks for the watcher.
    pump(std::chrono::milliseconds(200));
    x_ = xcb_connect(x_server_.display().c_str(), nullptr);
}

// Runs before the members are destroyed, so both connections are closed while the bus and X server
// objects still exist.
BenchDesktop::~BenchDesktop() {
    if (x_ != nullptr) xcb_disconnect(x_);
    g_bus_unown_name(owner_);
    g_dbus_connection_unregister_object(bus_.get(), object_);
    g_dbus_connection_close_sync(bus_.get(), nullptr, nullptr);
}

std::vector<std::string> BenchDesktop::environment(const test::TempDir& home) const {
    // The runtime folder holds the single-instance lock: one per home, so that a program the
    // user runs holds none of the benchmark's.
    std::filesystem::create_directories(home / "runtime");
    // The XDG base directory specification asks for a runtime folder that only its owner can
    // enter.
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
    // The update check that follows a start meets a closed port on this machine instead of
    // looking up the real update host.
    return {"HOME=" + home.path(),
            "XDG_DATA_HOME=" + home / "data",
            "XDG_CONFIG_HOME=" + home / "config",
            "XDG_CACHE_HOME=" + home / "cache",
            "XDG_RUNTIME_DIR=" + home / "runtime",
            "G_MESSAGES_DEBUG=Noctavo",
            "LANG=C.UTF-8",
            "LANGUAGE=en",
            "NO_AT_BRIDGE=1",
            "NOCTAVO_TEST_UPDATE_ENDPOINT=https://127.0.0.1:9/noctavo/latest.json"};
}

void BenchDesktop::on_method(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
        const gchar* service = nullptr;
        // `service` is borrowed from `parameters`; the registration stores its own copy.
        g_variant_get(parameters, "(&s)", &service);
        static_cast<BenchDesktop*>(self)->registrations_.push_back({Clock::now(), service, sender});
    }
    // Every method gets an empty reply, which fits the XML, where none has an out argument.
    // Without it the caller would wait for its timeout.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

void BenchDesktop::pump(std::chrono::milliseconds duration) {
    const auto deadline = Clock::now() + duration;
    // Dispatches at least once, even for a zero duration.
    do {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        usleep(500);
    } while (Clock::now() < deadline);
}

std::optional<BenchDesktop::Registration> BenchDesktop::wait_registration(pid_t pid,
                                                                          std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::size_t checked = 0;
    while (Clock::now() < deadline) {
        // The time is taken in the method handler: pumping often keeps it close to the call.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        // `checked` outlives the pass, so the bus is asked once per registration. It starts at
        // zero in each call, so an earlier registration is found as well.
        for (; checked < registrations_.size(); ++checked) {
            // The reference stays valid over the blocking call, which does not iterate the default
            // context: on_method cannot grow the vector meanwhile.
            const Registration& r = registrations_[checked];
            const GVariantPtr reply = adopt_variant(g_dbus_connection_call_sync(
                bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "GetConnectionUnixProcessID", g_variant_new("(s)", r.sender.c_str()), G_VARIANT_TYPE("(u)"),
                G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr));
            // Stays 0 if the sender has already left the bus, which matches no started program.
            guint32 owner = 0;
            if (reply) g_variant_get(reply.get(), "(u)", &owner);
            if (static_cast<pid_t>(owner) == pid) return r;
        }
        usleep(200);
    }
    return std::nullopt;
}

bool BenchDesktop::click_menu(const Registration& item, const std::string& label) {
    // Some items register an object path instead of a bus name. "/org/example/item" from ":1.7" is
    // reached at ":1.7"; "org.example.Item" is used as it stands.
    const std::string name = item.service.rfind('/', 0) == 0 ? item.sender : item.service;
    // Asks for the root (0), all levels (-1) and, by the empty list, all properties. A caller that
    // took its time before click_menu counts this round trip too.
    const GVariantPtr reply = adopt_variant(
        g_dbus_connection_call_sync(bus_.get(), name.c_str(), "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                                    g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)),
                                    G_VARIANT_TYPE("(u(ia{sv}av))"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr));
    if (!reply) return false;
    const GVariantPtr layout = adopt_variant(g_variant_get_child_value(reply.get(), 1));
    const auto id = find_entry(layout.get(), label);
    if (!id) return false;
    // No reply is awaited, so true means that the click was sent, not that the program has acted
    // on it. The flush makes it leave now.
    g_dbus_connection_call(bus_.get(), name.c_str(), "/MenuBar", "com.canonical.dbusmenu", "Event",
                           g_variant_new("(isvu)", *id, "clicked", g_variant_new_int32(0), 0U), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr, nullptr);
    g_dbus_connection_flush_sync(bus_.get(), nullptr, nullptr);
    return true;
}

xcb_atom_t BenchDesktop::atom(const char* name) {
    // The 0 has the server create a missing atom, so NONE comes back only when the request fails.
    auto* reply =
        xcb_intern_atom_reply(x_, xcb_intern_atom(x_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return value;
}

std::optional<xcb_window_t> BenchDesktop::shown_window(const std::string& title) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x_)).data->root;
    // The window manager keeps this list on the root window. The limit is in 32-bit units, so up
    // to 1024 windows are read.
    auto* list = xcb_get_property_reply(
        x_, xcb_get_property(x_, 0, root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 1024), nullptr);
    std::optional<xcb_window_t> found;
    if (list != nullptr) {
        const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(list));
        // The length is in bytes: 12 bytes are 3 windows.
        const int count = xcb_get_property_value_length(list) / 4;
        for (int i = 0; i < count && !found; ++i) {
            // Any type is accepted, as titles come as STRING or UTF8_STRING. At most 1024 bytes
            // are read, so a longer title cannot match.
            auto* name = xcb_get_property_reply(
                x_, xcb_get_property(x_, 0, windows[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
            // A window may vanish after the list was read; its null reply skips it. The map state
            // is asked last, only for a matching title.
            if (name != nullptr &&
                std::string(static_cast<const char*>(xcb_get_property_value(name)),
                            static_cast<std::size_t>(xcb_get_property_value_length(name))) == title &&
                window_viewable(windows[i])) {
                found = windows[i];
            }
            std::free(name);
        }
        std::free(list);
    }
    return found;
}

// Viewable means that the window and all its ancestors are mapped. A destroyed window gives no
// reply and so counts as not viewable, just like a hidden one.
bool BenchDesktop::window_viewable(xcb_window_t window) {
    auto* attributes = xcb_get_window_attributes_reply(x_, xcb_get_window_attributes(x_, window), nullptr);
    const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return viewable;
}

// A request the program may answer as it likes, so it can hide the window and keep running. With
// an empty event mask the server delivers it to the client that created the window.
void BenchDesktop::ask_to_close(xcb_window_t window) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(x_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(x_);
}

}  // namespace noctavo::bench
