// The real program on a private desktop: Xvfb with openbox, a session bus with a
// notification daemon and a StatusNotifierWatcher, a system bus with logind, all mocked
// by python-dbusmock. It is driven the way a user would: command lines, second
// launches, the tray item's Activate and menu, the keyboard shortcut.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "support/local_update_source.h"
#include "support/map_capture.h"
#include "support/private_buses.h"
#include "support/x_server.h"

namespace noctavo::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kProgram = NOCTAVO_BINARY_DIR "/src/noctavo";
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
// The double-click time the program gets from its GTK settings file.
constexpr auto kDoubleClickTime = 400ms;
// How long a show of the window may take: the window comes on screen only once the page's
// process has started the web engine and the page is drawn, which on a machine whose
// cores are all busy has taken longer than 10 s.
constexpr auto kPageShowTime = 60s;

// An X reply, freed with free() as xcb asks.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// One connection to the private X server, for the duration of a question.
class XConnection {
public:
    XConnection() : c_(xcb_connect(nullptr, nullptr)) {}
    ~XConnection() { xcb_disconnect(c_); }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    bool ok() const { return xcb_connection_has_error(c_) == 0; }
    xcb_connection_t* get() const { return c_; }
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root; }

    xcb_atom_t atom(const char* name) const {
        const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    // The property's bytes; empty when the window or the property is gone.
    std::string property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) const {
        const Reply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, name, type, 0, 1024), nullptr));
        if (!reply) return "";
        return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    }

    bool viewable(xcb_window_t window) const {
        const Reply<xcb_get_window_attributes_reply_t> reply(
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr));
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    }

private:
    xcb_connection_t* c_;
};

// The windows titled "Noctavo" that the window manager has taken on and that are on the
// screen. A window that goes away meanwhile only fails its own requests.
std::vector<xcb_window_t> visible_windows() {
    const XConnection x;
    if (!x.ok()) {
        ADD_FAILURE() << "cannot connect to the X server";
        return {};
    }
    const std::string list = x.property(x.root(), x.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    const xcb_atom_t name = x.atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = x.atom("UTF8_STRING");
    std::vector<xcb_window_t> found;
    for (std::size_t at = 0; at + sizeof(xcb_window_t) <= list.size(); at += sizeof(xcb_window_t)) {
        xcb_window_t window = 0;
        std::memcpy(&window, list.data() + at, sizeof window);
        if (x.property(window, name, utf8) == "Noctavo" && x.viewable(window)) found.push_back(window);
    }
    return found;
}

bool window_visible() { return !visible_windows().empty(); }

// The space between the window's frame (as the window manager tells its size in
// _NET_FRAME_EXTENTS) and each edge of the screen: left, right, top, bottom.
std::optional<std::array<int, 4>> frame_margins(xcb_window_t window) {
    const XConnection x;
    xcb_connection_t* c = x.get();
    const Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    const Reply<xcb_translate_coordinates_reply_t> at(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, x.root(), 0, 0), nullptr));
    const std::string extents = x.property(window, x.atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
    if (!geometry || !at || extents.size() != 4 * sizeof(std::uint32_t)) return std::nullopt;
    std::uint32_t e[4] = {};  // left, right, top, bottom
    std::memcpy(e, extents.data(), sizeof e);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const int left = at->dst_x - static_cast<int>(e[0]);
    const int top = at->dst_y - static_cast<int>(e[2]);
    const int right = screen->width_in_pixels - (at->dst_x + geometry->width + static_cast<int>(e[1]));
    const int bottom = screen->height_in_pixels - (at->dst_y + geometry->height + static_cast<int>(e[3]));
    return std::array<int, 4>{left, right, top, bottom};
}

// What the program's window shows: its pixels as the X server holds them (0x00RRGGBB).
struct WindowImage {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
};

std::optional<WindowImage> window_image() {
    const std::vector<xcb_window_t> windows = visible_windows();
    if (windows.size() != 1) return std::nullopt;
    const XConnection x;
    xcb_connection_t* c = x.get();
    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, windows.front()), nullptr));
    if (!geometry) return std::nullopt;
    const Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, windows.front(), 0, 0, geometry->width, geometry->height, ~0U),
        nullptr));
    if (!image || image->depth != 24) return std::nullopt;
    WindowImage shot;
    shot.width = geometry->width;
    shot.height = geometry->height;
    const std::size_t length = static_cast<std::size_t>(xcb_get_image_data_length(image.get()));
    shot.pixels.resize(length / 4);
    std::memcpy(shot.pixels.data(), xcb_get_image_data(image.get()), shot.pixels.size() * 4);
    for (std::uint32_t& pixel : shot.pixels) pixel &= 0xFFFFFFU;
    return shot;
}

// How far the middle of the window on screen is from the middle of the screen, in pixels
// (x, y); none without exactly one window.
std::optional<std::pair<int, int>> offset_from_centre() {
    const std::vector<xcb_window_t> windows = visible_windows();
    if (windows.size() != 1) return std::nullopt;
    const XConnection x;
    xcb_connection_t* c = x.get();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, windows.front()), nullptr));
    const Reply<xcb_translate_coordinates_reply_t> at(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, windows.front(), x.root(), 0, 0), nullptr));
    if (!geometry || !at) return std::nullopt;
    return std::pair<int, int>{at->dst_x + geometry->width / 2 - screen->width_in_pixels / 2,
                               at->dst_y + geometry->height / 2 - screen->height_in_pixels / 2};
}

// How many colours an image shows, counted up to `enough`.
std::size_t colours_in(const WindowImage& image, std::size_t enough) {
    std::set<std::uint32_t> colours;
    for (std::size_t at = 0; at < image.pixels.size() && colours.size() < enough; ++at)
        colours.insert(image.pixels[at]);
    return colours.size();
}

// A window the X server has mapped but its program has not painted yet: all black.
bool unpainted(const WindowImage& image) {
    return std::all_of(image.pixels.begin(), image.pixels.end(), [](std::uint32_t pixel) { return pixel == 0; });
}

// Whether the window shows more than a blank background: the page's text and icons bring
// many colours, an empty window one or two.
bool shows_the_page(const WindowImage& image) { return colours_in(image, 64) >= 64; }
bool shows_the_page() {
    const auto image = window_image();
    return image && shows_the_page(*image);
}

// Keeps an image as a PNG for a person to look at.
bool save_png(const WindowImage& image, const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, image.width);
    if (stride != image.width * 4) return false;
    std::vector<std::uint32_t> pixels = image.pixels;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(pixels.data()), CAIRO_FORMAT_RGB24, image.width, image.height, stride);
    const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}

// What the title bar's close button does: a WM_DELETE_WINDOW message to the window.
void ask_to_close(xcb_window_t window) {
    const XConnection x;
    ASSERT_TRUE(x.ok());
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = x.atom("WM_PROTOCOLS");
    event.data.data32[0] = x.atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    const xcb_void_cookie_t sent =
        xcb_send_event_checked(x.get(), 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    // The server may drop a client that hangs up together with requests it has not read
    // yet: the connection stays until the server has answered for this one.
    const Reply<xcb_generic_error_t> error(xcb_request_check(x.get(), sent));
    EXPECT_FALSE(error) << "the close request was refused: X error " << int{error ? error->error_code : 0};
}

std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class EndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("NO_AT_BRIDGE", "1", 1);
        buses_ = new PrivateBuses();
        x_ = new XServer(true);
        start_desktop_services(*buses_);
        updates_ = new LocalUpdateSource();
    }
    static void TearDownTestSuite() {
        delete updates_;
        delete x_;
        delete buses_;
    }

    // The user's folders live in the test's own temporary home, with a GTK settings file
    // that fixes the double-click time.
    void SetUp() override {
        std::filesystem::create_directories(home_ / "config/gtk-3.0");
        // A runtime folder of the test's own, private as the system makes it, so that
        // nothing the program or GLib keeps there meets another suite's or the user's.
        std::filesystem::create_directories(home_ / "runtime");
        std::filesystem::permissions(home_ / "runtime", std::filesystem::perms::owner_all);
        std::ofstream(home_ / "config/gtk-3.0/settings.ini")
            << "[Settings]\ngtk-double-click-time=" << kDoubleClickTime.count() << "\n";
        // The window lives in the page's process, which ends after the program of the test
        // before has: its window may still be on screen for a moment, under the same name.
        ASSERT_TRUE(wait_until([] { return !window_visible(); }, 20s)) << "an earlier test's window stayed";
    }
    // The update check that follows every start goes to the suite's local server.
    std::vector<std::string> environment() const {
        std::vector<std::string> env{"HOME=" + home_.path(),
                                     "XDG_DATA_HOME=" + home_ / "data",
                                     "XDG_CONFIG_HOME=" + home_ / "config",
                                     "XDG_CACHE_HOME=" + home_ / "cache",
                                     "XDG_RUNTIME_DIR=" + home_ / "runtime",
                                     "LANG=C.UTF-8",
                                     "LANGUAGE=en",
                                     "LC_ALL=",
                                     "G_MESSAGES_DEBUG=Noctavo"};
        env.insert(env.end(), updates_->environment().begin(), updates_->environment().end());
        return env;
    }
    std::string data_file(const std::string& name) const { return home_ / "data/com.quoxalabs.noctavo/" + name; }
    // The first instance's debug lines ("page mounted", "close request: ...").
    std::string log_file() const { return home_ / "noctavo.log"; }
    std::string program_log() const { return read(log_file()); }

    // The first instance writes its output and its errors to log_file(); a second launch
    // keeps the test's. `changes` replace entries of environment().
    ChildProcess launch(std::vector<std::string> args, bool first = false,
                        const std::vector<std::string>& changes = {}) const {
        args.insert(args.begin(), kProgram);
        std::vector<std::string> env = environment();
        env.insert(env.end(), changes.begin(), changes.end());
        if (!first) return ChildProcess::spawn(args, env);
        const int out = open(log_file().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (out < 0) throw std::runtime_error("cannot open " + log_file());
        ChildProcess child = ChildProcess::spawn(args, env, out, out);
        close(out);
        return child;
    }

    // A launch that has to end by itself: its wait status (none when it went on running,
    // and was stopped) and what it wrote to standard error.
    struct Ended {
        std::optional<int> status;
        std::string errors;
    };
    Ended launch_to_end(std::vector<std::string> args, const std::vector<std::string>& changes) const {
        args.insert(args.begin(), kProgram);
        std::vector<std::string> env = environment();
        env.insert(env.end(), changes.begin(), changes.end());
        const std::string errors = home_ / "launch.err";
        const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (err < 0) throw std::runtime_error("cannot open " + errors);
        ChildProcess child = ChildProcess::spawn(args, env, -1, err);
        close(err);
        Ended ended;
        ended.status = child.wait_exit(15s);
        child.stop();
        ended.errors = read(errors);
        return ended;
    }

    // One close request, as from the title bar's button, to the one window on screen, which
    // hides; on a loaded machine the program may take its time to get to it.
    // `nth`: how many close requests the program has had by then.
    void close_the_window(int nth = 1) const {
        const std::vector<xcb_window_t> windows = visible_windows();
        ASSERT_EQ(windows.size(), 1U);
        ask_to_close(windows.front());
        EXPECT_TRUE(wait_until(
            [this, nth] { return occurrences(program_log(), "close request: the window hides") == nth; }, 30s))
            << "the close request did not reach the window: " << program_log();
        EXPECT_TRUE(wait_until([] { return !window_visible(); }, 10s));
    }

    // How many times the first instances of this test have been set up so far.
    int set_ups() const { return occurrences(program_log(), "set up"); }

    // The time stats.json holds as kept awake, all days together; 0 without the file.
    std::uint64_t awake_ms_saved() const {
        const std::string text = read(data_file("stats.json"));
        std::uint64_t total = 0;
        const std::regex awake("\"awake\":([0-9]+)");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), awake); it != std::sregex_iterator(); ++it) {
            total += std::stoull((*it)[1]);
        }
        return total;
    }

    // The engine counts awake time every 2 s, and the statistics go to disk with the first
    // counted tick and then once a minute. A test that needs time counted after a save lets
    // a few ticks pass: that time is only seen in the file the program is being tested on.
    static void let_the_session_count() {
        const auto from = std::chrono::steady_clock::now();
        wait_until([&] { return std::chrono::steady_clock::now() - from >= 5s; }, 6s);
    }

    // The program's own files in the data folder (the web view keeps a folder of its own
    // there), each with its size and modification time.
    std::map<std::string, std::string> data_files_state() const {
        std::map<std::string, std::string> files;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(home_ / "data/com.quoxalabs.noctavo", ec)) {
            struct stat st {};
            if (lstat(entry.path().c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
            files[entry.path().filename().string()] = std::to_string(st.st_size) + " bytes at " +
                                                      std::to_string(st.st_mtim.tv_sec) + "." +
                                                      std::to_string(st.st_mtim.tv_nsec);
        }
        return files;
    }

    // A second launch: it must hand over and end by itself with exit code 0.
    void second_launch(std::vector<std::string> args) const {
        ChildProcess second = launch(std::move(args));
        const auto status = second.wait_exit(15s);
        ASSERT_TRUE(status.has_value()) << "the second launch did not end";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
    }

    static int inhibitors() {
        const std::string out = buses_->call(Bus::system, "org.freedesktop.login1", "/org/freedesktop/login1",
                                             "org.freedesktop.login1.Manager.ListInhibitors");
        int count = 0;
        for (std::size_t at = out.find("'Noctavo'"); at != std::string::npos; at = out.find("'Noctavo'", at + 1))
            ++count;
        return count;
    }

    // Whether the process has a connection of its own on the test's session bus.
    static bool connected_to_session_bus(pid_t pid) {
        const std::string names = buses_->call(Bus::session, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                               "org.freedesktop.DBus.ListNames");
        const std::regex unique("'(:[0-9]+\\.[0-9]+)'");
        for (auto it = std::sregex_iterator(names.begin(), names.end(), unique); it != std::sregex_iterator(); ++it) {
            std::string owner;
            try {
                owner = buses_->call(Bus::session, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus.GetConnectionUnixProcessID", {"'" + (*it)[1].str() + "'"});
            } catch (const std::runtime_error&) {
                continue;  // that connection closed meanwhile
            }
            if (owner.find("uint32 " + std::to_string(pid) + ",") != std::string::npos) return true;
        }
        return false;
    }

    // The tray item's well-known name on the session bus, once it has one.
    static std::string tray_item_name() {
        const std::string names = buses_->call(Bus::session, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                               "org.freedesktop.DBus.ListNames");
        std::smatch match;
        if (std::regex_search(names, match, std::regex("'(org\\.kde\\.StatusNotifierItem-[0-9]+-[0-9]+)'"))) {
            return match[1];
        }
        return "";
    }

    static std::string tray_call(const std::string& item, const std::string& path, const std::string& method,
                                 const std::vector<std::string>& args) {
        return buses_->call(Bus::session, item, path, method, args);
    }

    // The dbusmenu id of the top-level item labelled `label`.
    static int menu_item_id(const std::string& item, const std::string& label) {
        const std::string layout =
            tray_call(item, "/MenuBar", "com.canonical.dbusmenu.GetLayout", {"--", "0", "-1", "[]"});
        std::smatch match;
        const std::regex item_re("\\(([0-9]+), \\{[^}]*'label': <'" + label + "'>");
        if (std::regex_search(layout, match, item_re)) return std::stoi(match[1]);
        ADD_FAILURE() << "no menu item " << label << " in " << layout;
        return -1;
    }

    TempDir home_;
    static PrivateBuses* buses_;
    static XServer* x_;
    static LocalUpdateSource* updates_;
};

PrivateBuses* EndToEnd::buses_ = nullptr;
XServer* EndToEnd::x_ = nullptr;
LocalUpdateSource* EndToEnd::updates_ = nullptr;

std::string read_proc(pid_t pid, const std::string& file) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every running process below `root`, with its name.
std::vector<std::pair<pid_t, std::string>> descendants(pid_t root) {
    std::vector<std::tuple<pid_t, pid_t, std::string>> all;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = read_proc(std::stoi(name), "stat");
        const auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 2 >= stat.size()) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (state != 'Z') all.emplace_back(std::stoi(name), parent, stat.substr(open + 1, close - open - 1));
    }
    std::vector<std::pair<pid_t, std::string>> found;
    std::vector<pid_t> parents{root};
    for (std::size_t i = 0; i < parents.size(); ++i) {
        for (const auto& [pid, parent, name] : all) {
            if (parent != parents[i]) continue;
            parents.push_back(pid);
            found.emplace_back(pid, name);
        }
    }
    return found;
}

std::optional<pid_t> descendant_named(pid_t root, const std::string& prefix) {
    for (const auto& [pid, name] : descendants(root)) {
        if (name.rfind(prefix, 0) == 0) return pid;
    }
    return std::nullopt;
}

// The shared objects mapped in a process that come from the web engine or a GL driver.
std::vector<std::string> engine_and_gl_objects(pid_t pid) {
    std::vector<std::string> found;
    std::istringstream maps(read_proc(pid, "maps"));
    for (std::string line; std::getline(maps, line);) {
        for (const char* library : {"libwebkit2gtk", "libjavascriptcoregtk", "libLLVM", "libGLX_mesa", "libEGL_mesa",
                                    "_dri.so", "libgallium"}) {
            if (line.find(library) != std::string::npos) found.push_back(line.substr(line.rfind(' ') + 1));
        }
    }
    return found;
}

// Width and height of the first image in the window's _NET_WM_ICON, or 0x0 without one.
std::pair<std::uint32_t, std::uint32_t> window_icon_size(xcb_window_t window) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    std::pair<std::uint32_t, std::uint32_t> size{0, 0};
    if (xcb_connection_has_error(c) == 0) {
        const char* name = "_NET_WM_ICON";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        if (atom != nullptr && atom->atom != XCB_ATOM_NONE) {
            xcb_get_property_reply_t* reply =
                xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 2), nullptr);
            if (reply != nullptr && reply->format == 32 && xcb_get_property_value_length(reply) >= 8) {
                const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
                size = {values[0], values[1]};
            }
            std::free(reply);
        }
        std::free(atom);
    }
    xcb_disconnect(c);
    return size;
}

TEST_F(EndToEnd, VerbsSecondLaunchesTrayShortcutAndQuit) {
    // First launch with a verb: a 30-minute session, started hidden.
    ChildProcess first = launch({"on", "30"}, true);
    ASSERT_TRUE(wait_until([] { return inhibitors() == 1; }, 20s)) << "no inhibitor after noctavo on 30";
    // The session may start before the settings file is written.
    EXPECT_TRUE(wait_until(
        [this] { return read(data_file("settings.json")).find("\"lastMinutes\": 30") != std::string::npos; }, 10s));
    // The window comes up with the program and goes once the command line has been acted
    // on, which may be after the session and the settings file: hidden is how it ends up.
    EXPECT_TRUE(wait_until([] { return !window_visible(); }, 10s)) << "the window stayed on the screen";

    // A second launch with "off" ends the session in the running instance.
    second_launch({"off"});
    EXPECT_TRUE(wait_until([] { return inhibitors() == 0; }, 10s));
    EXPECT_FALSE(window_visible()) << "a verb leaves the window as it was";

    // A second launch without a verb brings the window up, even with --hidden.
    second_launch({"--hidden"});
    ASSERT_TRUE(wait_until([] { return window_visible(); }, kPageShowTime));
    // The page renders within the window: once it shows more than a blank background,
    // keep a screenshot.
    EXPECT_TRUE(wait_until([this] { return occurrences(program_log(), "page mounted") >= 1; }, 30s)) << program_log();
    EXPECT_TRUE(wait_until([] { return shows_the_page(); }, 30s)) << "the window stayed blank";
    const std::string shot = std::string(NOCTAVO_BINARY_DIR) + "/tests/end_to_end_window.png";
    x_->screenshot(shot);
    EXPECT_TRUE(std::filesystem::exists(shot));

    // The tray item registered with the watcher; its Activate toggles.
    std::string item;
    ASSERT_TRUE(wait_until([&] { return !(item = tray_item_name()).empty(); }, 10s));
    const std::string calls = buses_->call(Bus::session, kWatcher, kWatcherPath,
                                           "org.freedesktop.DBus.Mock.GetMethodCalls", {"RegisterStatusNotifierItem"});
    EXPECT_NE(calls.find(item), std::string::npos) << calls;
    tray_call(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", {"0", "0"});
    EXPECT_TRUE(wait_until([] { return inhibitors() == 1; }, 10s)) << "Activate did not start a session";
    // Two within the double-click time would also make a double click: the second one
    // comes once the first one's double-click time is over (it began before the first
    // one's effect was seen), as a person's second click would.
    const auto first_seen = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait_until([&] { return std::chrono::steady_clock::now() - first_seen > kDoubleClickTime; }));
    tray_call(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", {"0", "0"});
    EXPECT_TRUE(wait_until([] { return inhibitors() == 0; }, 10s)) << "a second Activate did not end it";

    // The default shortcut toggles on its press.
    run_and_capture({"xdotool", "key", "ctrl+alt+d"});
    EXPECT_TRUE(wait_until([] { return inhibitors() == 1; }, 10s))
        << "the shortcut did not start a session: " << program_log();

    // "Quit" in the tray menu ends the program with 0, writes the statistics and leaves
    // no inhibitor behind.
    const int quit = menu_item_id(item, "Quit");
    tray_call(item, "/MenuBar", "com.canonical.dbusmenu.Event", {std::to_string(quit), "clicked", "<int32 0>", "0"});
    const auto status = first.wait_exit(15s);
    ASSERT_TRUE(status.has_value()) << "the program did not end on Quit";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
    EXPECT_TRUE(std::filesystem::exists(data_file("stats.json")));
    EXPECT_EQ(inhibitors(), 0);
}

TEST_F(EndToEnd, PlainStartShowsTheWindowAndWritesNothing) {
    ChildProcess first = launch({}, true);
    ASSERT_TRUE(wait_until([] { return window_visible(); }, kPageShowTime));
    // The window stands in the middle of the screen with its frame, title bar included.
    std::optional<std::array<int, 4>> margins;
    EXPECT_TRUE(wait_until(
        [&] {
            const std::vector<xcb_window_t> shown = visible_windows();
            margins = shown.size() == 1 ? frame_margins(shown.front()) : std::nullopt;
            return margins && std::abs((*margins)[0] - (*margins)[1]) <= 1 &&
                   std::abs((*margins)[2] - (*margins)[3]) <= 1;
        },
        10s))
        << (margins ? "margins left, right, top, bottom: " + std::to_string((*margins)[0]) + ", " +
                          std::to_string((*margins)[1]) + ", " + std::to_string((*margins)[2]) + ", " +
                          std::to_string((*margins)[3])
                    : std::string("no frame"));
    // The window carries the program's own icon, although none is installed in the theme.
    for (const xcb_window_t id : visible_windows()) {
        EXPECT_EQ(window_icon_size(id), (std::pair<std::uint32_t, std::uint32_t>{128, 128})) << "window " << id;
    }
    ASSERT_TRUE(wait_until([] { return !tray_item_name().empty(); }, 10s));
    EXPECT_EQ(inhibitors(), 0);
    EXPECT_FALSE(std::filesystem::exists(data_file("settings.json")));
    EXPECT_FALSE(std::filesystem::exists(data_file("stats.json")));
    // Closing the window hides it; the program goes on.
    close_the_window();
    EXPECT_TRUE(first.running());
    const int status = first.stop(SIGKILL);
    EXPECT_TRUE(WIFSIGNALED(status)) << "ended by the test's signal, not by the close";
}

// A run of the whole program, with its window, its page and the update check that comes
// after the page, asks nothing of anything outside the machine: a recorder preloaded into
// the program and every process it starts writes down (and refuses) each name asked of the
// resolver and each connection tried beyond the loopback.
TEST_F(EndToEnd, AWholeRunLooksUpNothingOutsideTheMachine) {
    const std::string record = home_ / "outside.log";
    const int checks_before = updates_->checks();
    ChildProcess first =
        launch({}, true, {"LD_PRELOAD=" NOCTAVO_OUTSIDE_ACCESS_RECORDER, "NOCTAVO_TEST_OUTSIDE_LOG=" + record});
    ASSERT_TRUE(wait_until([] { return window_visible(); }, kPageShowTime));
    // The page asks for its update check 5 s after it is built; the update's process
    // ending is the mark that the check has been made.
    EXPECT_TRUE(wait_until([this] { return program_log().find("update process ended") != std::string::npos; }, 30s))
        << program_log();
    EXPECT_EQ(read(record), "") << "the run looked up or reached something outside the machine";
    EXPECT_GT(updates_->checks(), checks_before) << "the update check did not ask the local server";
    first.stop();
}

// A launcher script that works for a while and then execs its program, as many do: the
// application rule sees the program within a few ticks of the exec, although the process
// was known under the shell's name for several ticks before.
TEST_F(EndToEnd, AppRuleSeesAProgramStartedLateByExec) {
    std::filesystem::create_directories(data_file(""));
    std::ofstream(data_file("settings.json"))
        << R"({"apps": {"enabled": true, "entries": [{"name": "Late Sleeper", "process": "latesleeper"}]}})";
    ChildProcess app = launch({"--hidden"});
    ASSERT_TRUE(wait_until([] { return !tray_item_name().empty(); }, 20s));
    EXPECT_EQ(inhibitors(), 0);

    const std::string program = home_ / "latesleeper";
    std::filesystem::copy_file("/bin/sleep", program);
    // Six seconds of work are three ticks under the shell's name.
    ChildProcess launcher = ChildProcess::spawn({"sh", "-c", "sleep 6; exec \"$0\" 300", program});
    EXPECT_TRUE(wait_until([] { return inhibitors() == 1; }, 20s)) << "the late program was not noticed";
    launcher.stop();
    EXPECT_TRUE(wait_until([] { return inhibitors() == 0; }, 10s)) << "the ended program still holds";
    app.stop();
}

// Xt and Tk programs set no _NET_WM_PID on their windows; their windows still make them
// running applications, matched by the words of their names.
TEST_F(EndToEnd, AppRuleSeesAWindowWithoutAPidProperty) {
    std::filesystem::create_directories(data_file(""));
    std::ofstream(data_file("settings.json"))
        << R"({"apps": {"enabled": true, "entries": [{"name": "XMessage", "process": ""}]}})";
    ChildProcess app = launch({"--hidden"});
    ASSERT_TRUE(wait_until([] { return !tray_item_name().empty(); }, 20s));
    EXPECT_EQ(inhibitors(), 0);

    ChildProcess xmessage = ChildProcess::spawn({"xmessage", "Still working"});
    EXPECT_TRUE(wait_until([] { return inhibitors() == 1; }, 20s)) << "the window was not counted";
    xmessage.stop();
    EXPECT_TRUE(wait_until([] { return inhibitors() == 0; }, 10s)) << "the closed window still holds";
    app.stop();
}

// A shutdown as logind runs it: first the announcement, then SIGTERM to every program.
TEST_F(EndToEnd, AnnouncedShutdownSavesTheStatisticsAndSigtermRunsTheQuitSteps) {
    ChildProcess first = launch({"on"}, true);
    ASSERT_TRUE(wait_until([] { return inhibitors() == 1; }, 20s)) << "no inhibitor after noctavo on";
    std::uint64_t saved = 0;
    ASSERT_TRUE(wait_until([&] { return (saved = awake_ms_saved()) > 0; }, 20s)) << "no counted time saved";
    let_the_session_count();

    buses_->call(Bus::system, "org.freedesktop.login1", "/org/freedesktop/login1",
                 "org.freedesktop.DBus.Mock.EmitSignal",
                 {"org.freedesktop.login1.Manager", "PrepareForShutdown", "b", "[<true>]"});
    std::uint64_t announced = 0;
    EXPECT_TRUE(wait_until([&] { return (announced = awake_ms_saved()) >= saved + 2'000; }, 10s))
        << "the time counted since the last save was not saved at the announcement: " << announced << " ms, " << saved
        << " ms before";
    EXPECT_TRUE(first.running()) << "the announcement alone ends nothing";
    EXPECT_EQ(inhibitors(), 1);

    let_the_session_count();
    const int status = first.stop(SIGTERM, 15s);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_GE(awake_ms_saved(), announced + 2'000) << "the time since the announcement was lost";
    EXPECT_EQ(inhibitors(), 0);
}

// A closed terminal and Ctrl+C end the program as its "Quit" does, which writes the
// statistics even when nothing was counted.
TEST_F(EndToEnd, HangupAndInterruptRunTheQuitSteps) {
    for (const int signal : {SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        std::filesystem::remove(data_file("stats.json"));
        const int before = set_ups();
        ChildProcess first = launch({"--hidden"}, true);
        ASSERT_TRUE(wait_until([&] { return set_ups() > before; }, 20s)) << program_log();
        const int status = first.stop(signal, 15s);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        EXPECT_EQ(read(data_file("stats.json")), "[]");
    }
}

// GDBus ends a program whose session bus goes away with SIGTERM's code, before it can
// save anything; the program ends through its quit steps instead.
TEST_F(EndToEnd, SessionBusGoingAwayRunsTheQuitSteps) {
    LoneBus bus;
    ChildProcess first = launch({"on"}, true, {"DBUS_SESSION_BUS_ADDRESS=" + bus.address()});
    ASSERT_TRUE(wait_until([] { return inhibitors() == 1; }, 20s)) << "no inhibitor after noctavo on";
    std::uint64_t saved = 0;
    ASSERT_TRUE(wait_until([&] { return (saved = awake_ms_saved()) > 0; }, 20s)) << "no counted time saved";
    let_the_session_count();

    bus.stop();
    const auto status = first.wait_exit(15s);
    ASSERT_TRUE(status.has_value()) << "the program went on without its session bus";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
    EXPECT_GE(awake_ms_saved(), saved + 2'000) << "the time since the last save was lost";
    EXPECT_EQ(inhibitors(), 0);
}

// A pipe in place of a data file is not read: the program starts as without the file and
// answers its verbs, and every save of that file says in one line why it cannot be made,
// leaving the pipe where it is.
TEST_F(EndToEnd, APipeInPlaceOfADataFileNeitherHangsTheProgramNorIsReplaced) {
    const struct {
        const char* name;
        const char* line;
    } cases[] = {
        {"settings.json", "Noctavo: could not save settings: settings.json is not a plain file\n"},
        {"stats.json", "Noctavo: could not save statistics: stats.json is not a plain file\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(data_file(""));
        std::filesystem::create_directories(data_file(""));
        ASSERT_EQ(mkfifo(data_file(c.name).c_str(), 0600), 0);
        const int lines_before = occurrences(program_log(), c.line);

        // "on 30" saves the settings at once; the first tick that counts, the statistics.
        ChildProcess first = launch({"on", "30"}, true);
        EXPECT_TRUE(wait_until([] { return inhibitors() == 1; }, 20s)) << "the verb was not carried out";
        EXPECT_TRUE(wait_until([&] { return occurrences(program_log(), c.line) > lines_before; }, 20s))
            << program_log();
        second_launch({"off"});
        EXPECT_TRUE(wait_until([] { return inhibitors() == 0; }, 10s)) << "the second launch was not answered";

        const int status = first.stop(SIGTERM, 15s);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        struct stat st {};
        EXPECT_TRUE(lstat(data_file(c.name).c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << "the pipe was replaced";
        for (const auto& [name, state] : data_files_state()) {
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name << " was left behind";
        }
    }
}

// A lock on a file of the test's own, held until the object goes, as another process's
// would be: the kernel knows no difference between two opens of one file.
class HeldLock {
public:
    explicit HeldLock(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600)) {
        if (fd_ < 0 || flock(fd_, LOCK_EX | LOCK_NB) != 0) throw std::runtime_error("cannot lock " + path);
    }
    ~HeldLock() { release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    void release() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// The first instance holds a lock in the data folder whatever its bus and runtime folder:
// a second launch that cannot reach it over its own session bus (it has none, or another
// one, or starts one of its own through X11 with the address unset) cannot hand its
// command line over, and ends with a line and exit code 1, touching nothing; so does one
// whose runtime folder differs from the first's, or is unset.
TEST_F(EndToEnd, ASecondLaunchThatCannotReachTheFirstEndsAndTouchesNothing) {
    LoneBus other_bus;
    const std::string no_bus = "DBUS_SESSION_BUS_ADDRESS=unix:path=" + home_ / "no-bus";
    const std::string test_bus = "DBUS_SESSION_BUS_ADDRESS=" + buses_->address(Bus::session);
    const std::string unset = "DBUS_SESSION_BUS_ADDRESS";  // GLib starts a bus through X11
    const std::string another_bus = "DBUS_SESSION_BUS_ADDRESS=" + other_bus.address();
    const std::string no_runtime = "XDG_RUNTIME_DIR=";
    const std::string unset_runtime = "XDG_RUNTIME_DIR";
    std::filesystem::create_directories(home_ / "other-runtime");
    std::filesystem::permissions(home_ / "other-runtime", std::filesystem::perms::owner_all);
    const std::string other_runtime = "XDG_RUNTIME_DIR=" + home_ / "other-runtime";
    const struct {
        std::vector<std::string> first, second;
    } cases[] = {
        {{no_bus}, {no_bus}},
        {{no_bus, no_runtime}, {no_bus, no_runtime}},
        {{test_bus}, {no_bus}},
        {{no_bus}, {test_bus}},
        {{test_bus}, {another_bus}},
        {{test_bus, no_runtime}, {unset, no_runtime}},
        {{test_bus}, {no_bus, unset_runtime}},
        {{no_bus, unset_runtime}, {no_bus}},
        {{no_bus}, {no_bus, other_runtime}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first.front() + (c.first.size() > 1 ? " " + c.first.back() : "") + " then " + c.second.front() +
                     (c.second.size() > 1 ? " " + c.second.back() : ""));
        const int before = set_ups();
        ChildProcess first = launch({"off"}, true, c.first);
        ASSERT_TRUE(wait_until([&] { return set_ups() > before; }, 20s)) << program_log();
        EXPECT_TRUE(std::filesystem::exists(data_file("instance.lock")));

        // "on 30" would start a session and store 30 as the last duration.
        const auto files = data_files_state();
        const Ended second = launch_to_end({"on", "30"}, c.second);
        ASSERT_TRUE(second.status.has_value()) << "the second launch became a second instance";
        EXPECT_TRUE(WIFEXITED(*second.status) && WEXITSTATUS(*second.status) == 1) << "status " << *second.status;
        EXPECT_EQ(occurrences(second.errors, "\n"), 1) << second.errors;
        EXPECT_EQ(second.errors.rfind("Noctavo: already running", 0), 0u) << second.errors;
        EXPECT_EQ(data_files_state(), files);
        EXPECT_EQ(inhibitors(), 0);
        EXPECT_TRUE(first.running());
        const int status = first.stop(SIGTERM, 15s);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
}

// A runtime folder shared with other users plays no part: a lock file someone else holds
// there does not keep the user's launch out. A lock that cannot be taken in the data
// folder (its place is taken by a folder, or other users may write to the folder) keeps
// the launch from running at all: one line, exit code 1, nothing written.
TEST_F(EndToEnd, OneLockInTheDataFolderOrNoInstanceAtAll) {
    {
        std::filesystem::create_directories(home_ / "shared-runtime");
        std::filesystem::permissions(home_ / "shared-runtime",
                                     std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
        const HeldLock someone_elses(home_ / "shared-runtime/com.quoxalabs.noctavo.lock");
        ChildProcess first = launch({"--hidden"}, true, {"XDG_RUNTIME_DIR=" + home_ / "shared-runtime"});
        EXPECT_TRUE(wait_until([&] { return set_ups() == 1 || !first.running(); }, 20s));
        EXPECT_EQ(set_ups(), 1) << "the launch did not run: " << program_log();
        first.stop(SIGTERM, 15s);
    }
    const struct {
        const char* name;
        std::function<void()> spoil;
        std::function<void()> mend;
    } cases[] = {
        {"the lock's place is a folder",
         [this] {
             std::filesystem::remove(data_file("instance.lock"));
             std::filesystem::create_directories(data_file("instance.lock"));
         },
         [this] { std::filesystem::remove(data_file("instance.lock")); }},
        {"other users may write to the data folder",
         [this] { std::filesystem::permissions(data_file(""), std::filesystem::perms::all); },
         [this] { std::filesystem::permissions(data_file(""), std::filesystem::perms::owner_all); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(data_file(""));
        c.spoil();
        const auto files = data_files_state();
        const Ended launched = launch_to_end({"on", "30"}, {});
        ASSERT_TRUE(launched.status.has_value()) << "the launch ran without the lock";
        EXPECT_TRUE(WIFEXITED(*launched.status) && WEXITSTATUS(*launched.status) == 1) << "status " << *launched.status;
        EXPECT_EQ(occurrences(launched.errors, "\n"), 1) << launched.errors;
        EXPECT_EQ(launched.errors.rfind("Noctavo: cannot make sure only one instance runs", 0), 0u) << launched.errors;
        EXPECT_EQ(data_files_state(), files);
        EXPECT_FALSE(std::filesystem::exists(data_file("settings.json")));
        EXPECT_EQ(inhibitors(), 0);
        c.mend();
    }
}

// A second launch that comes while the first instance holds the lock but has not yet
// taken its name on the bus waits for it and hands its verb over. The test holds the lock
// itself for as long as it likes (the first instance's first moments, drawn out), and
// lets the real first instance have it once the second launch is waiting.
TEST_F(EndToEnd, ASecondLaunchInTheFirstInstancesFirstMomentsWaitsAndHandsOver) {
    std::filesystem::create_directories(data_file(""));
    HeldLock starting(data_file("instance.lock"));
    ChildProcess second = launch({"on", "30"});
    ASSERT_TRUE(wait_until([&] { return connected_to_session_bus(second.pid()) || !second.running(); }, 20s));

    starting.release();
    ChildProcess first = launch({"--hidden"}, true);
    const auto status = second.wait_exit(20s);
    ASSERT_TRUE(status.has_value()) << "the second launch did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
    EXPECT_TRUE(wait_until([] { return inhibitors() == 1; }, 20s)) << "the verb was lost: " << program_log();
    EXPECT_TRUE(wait_until(
        [this] { return read(data_file("settings.json")).find("\"lastMinutes\": 30") != std::string::npos; }, 10s));
    first.stop();
}

// A running instance that stops answering after it took its name, and is then ended (as a
// user ends a program that hangs), while a second launch waits to hand its verb over: the
// second launch takes the lock the first one left, carries the verb out itself and is the
// running instance from then on.
TEST_F(EndToEnd, ASecondLaunchWhoseRunningInstanceIsEndedMeanwhileRunsInItsPlace) {
    const int before = set_ups();
    ChildProcess first = launch({"--hidden"}, true);
    ASSERT_TRUE(wait_until([&] { return set_ups() > before; }, 20s)) << program_log();
    ASSERT_TRUE(buses_->name_has_owner(Bus::session, "com.quoxalabs.noctavo"));

    // A hand-over begins by asking the running instance for its actions; a monitor on the
    // bus shows when the second launch has asked.
    const std::string monitored = home_ / "monitor.log";
    const int out = open(monitored.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(out, 0);
    ChildProcess monitor = ChildProcess::spawn(
        {"dbus-monitor", "--address", buses_->address(Bus::session), "type='method_call',interface='org.gtk.Actions'"},
        {}, out);
    close(out);
    // A monitor first loses its own name on the bus.
    ASSERT_TRUE(wait_until([&] { return read(monitored).find("member=NameLost") != std::string::npos; }, 10s))
        << read(monitored);

    ASSERT_EQ(kill(first.pid(), SIGSTOP), 0);
    ChildProcess second = launch({"on", "30"}, true);
    EXPECT_TRUE(wait_until([&] { return read(monitored).find("member=DescribeAll") != std::string::npos; }, 20s))
        << "the second launch did not try to hand over: " << read(monitored) << program_log();
    const int status = first.stop(SIGKILL);
    EXPECT_TRUE(WIFSIGNALED(status)) << "status " << status;

    EXPECT_TRUE(wait_until([&] { return set_ups() > before + 1 || !second.running(); }, 20s));
    EXPECT_EQ(set_ups(), before + 2) << "the second launch did not take the first one's place: " << program_log();
    EXPECT_TRUE(wait_until([] { return inhibitors() == 1; }, 10s)) << "the verb was lost: " << program_log();
    EXPECT_TRUE(wait_until(
        [this] { return read(data_file("settings.json")).find("\"lastMinutes\": 30") != std::string::npos; }, 10s));
    EXPECT_EQ(occurrences(program_log(), "Noctavo: already running"), 0) << program_log();

    // It is the running instance: a later launch hands over to it.
    second_launch({"off"});
    EXPECT_TRUE(wait_until([] { return inhibitors() == 0; }, 10s));
    EXPECT_TRUE(second.running());
    const int ended = second.stop(SIGTERM, 15s);
    EXPECT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == 0) << "status " << ended;
}

// Words that GApplication or GTK would take as their own options are the program's: the
// first launch sets up on its own display, and a second launch hands every word over.
TEST_F(EndToEnd, TheCommandLineIsTheProgramsOwn) {
    ChildProcess first = launch({"--gapplication-service", "--display=:77"}, true);
    ASSERT_TRUE(wait_until([] { return window_visible(); }, kPageShowTime)) << "no window: " << program_log();
    EXPECT_TRUE(wait_until([] { return !tray_item_name().empty(); }, 10s)) << "no tray item";

    second_launch({"--display=:77", "on", "--gapplication-service", "45"});
    EXPECT_TRUE(wait_until([] { return inhibitors() == 1; }, 10s)) << "the handed-over verb did not start a session";
    EXPECT_TRUE(wait_until(
        [this] { return read(data_file("settings.json")).find("\"lastMinutes\": 45") != std::string::npos; }, 10s))
        << "the duration behind an option was not read";
    second_launch({"--gapplication-service", "off"});
    EXPECT_TRUE(wait_until([] { return inhibitors() == 0; }, 10s));
    EXPECT_TRUE(first.running());
}

// The tray's process never loads the web engine nor a GL driver. The page gets a process
// of its own on the first show, which ends once the window has stayed hidden for the
// release delay (shortened here), taking WebKit's processes with it.
TEST_F(EndToEnd, TheWebEngineRunsOnlyWhileTheWindowIsNeeded) {
    ChildProcess first = launch({"--hidden"}, true, {"NOCTAVO_PAGE_RELEASE_MS=1500"});
    ASSERT_TRUE(wait_until([] { return !tray_item_name().empty(); }, 20s));
    EXPECT_EQ(engine_and_gl_objects(first.pid()), std::vector<std::string>{});
    EXPECT_EQ(descendants(first.pid()), (std::vector<std::pair<pid_t, std::string>>{}))
        << "a hidden start runs no page";
    EXPECT_FALSE(window_visible());

    second_launch({});
    ASSERT_TRUE(wait_until([] { return window_visible(); }, kPageShowTime));
    const auto page = descendant_named(first.pid(), "noctavo-page");
    ASSERT_TRUE(page) << "the window lives in the page's process";
    EXPECT_TRUE(wait_until([&] { return descendant_named(*page, "WebKitWebProces").has_value(); }, 20s));
    // GL was off for the toolkit's start in the tray's process; the choice is not handed on.
    EXPECT_EQ(read_proc(*page, "environ").find("GDK_GL="), std::string::npos);
    EXPECT_EQ(engine_and_gl_objects(first.pid()), std::vector<std::string>{}) << "showing the window loads nothing";

    // Closed, the window hides at once; after the delay the page's processes are gone.
    close_the_window();
    EXPECT_TRUE(wait_until([&] { return descendants(first.pid()).empty(); }, 20s)) << "the page was not released";
    EXPECT_TRUE(first.running());

    // The next show builds the page again.
    second_launch({});
    EXPECT_TRUE(wait_until([] { return window_visible(); }, kPageShowTime));
    EXPECT_TRUE(descendant_named(first.pid(), "noctavo-page").has_value());
    first.stop();
}

// The window comes on screen only with its page drawn: at the first show, and after each
// release, the window shows the page at the very moment the X server maps it (never the
// black of a window nobody has drawn yet), and its first image already shows the page.
// The images stay under the build folder for a person to look at.
TEST_F(EndToEnd, TheWindowNeverComesOnScreenWithoutItsPage) {
    ChildProcess first = launch({"--hidden"}, true, {"NOCTAVO_PAGE_RELEASE_MS=2000"});
    ASSERT_TRUE(wait_until([] { return !tray_item_name().empty(); }, 20s));
    constexpr int kOpenings = 5;
    for (int opening = 1; opening <= kOpenings; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening));
        MapCapture capture("Noctavo");
        ChildProcess second = launch({});
        const MapCapture::Seen at_map = capture.wait_map(kPageShowTime);
        EXPECT_EQ(at_map, MapCapture::Seen::page) << "at the map the window showed " << seen_name(at_map);
        // The window's first image once it is on screen, as a person would see it.
        std::optional<WindowImage> image;
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while ((!image || unpainted(*image)) && std::chrono::steady_clock::now() < deadline) image = window_image();
        ASSERT_TRUE(image && !unpainted(*image)) << "no window: " << program_log();
        const std::string png =
            NOCTAVO_BINARY_DIR "/tests/screenshots/window-at-opening-" + std::to_string(opening) + ".png";
        EXPECT_TRUE(save_png(*image, png)) << png;
        EXPECT_TRUE(shows_the_page(*image)) << "an empty window came on screen; see " << png;
        // Where the configuration puts it: in the middle (give or take the title bar).
        const auto offset = offset_from_centre();
        ASSERT_TRUE(offset);
        EXPECT_LE(std::abs(offset->first), 8) << "x " << offset->first;
        EXPECT_LE(std::abs(offset->second), 40) << "y " << offset->second;
        EXPECT_TRUE(second.wait_exit(15s).has_value());
        close_the_window(opening);
        EXPECT_TRUE(wait_until([&] { return descendants(first.pid()).empty(); }, 20s)) << "the page was not released";
    }
    EXPECT_EQ(occurrences(program_log(), "page drawn"), kOpenings);
    first.stop();
}

// Every core of the machine kept busy while it lives, by threads of the test's own.
class BusyCores {
public:
    BusyCores() {
        const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores; ++i) {
            threads_.emplace_back([this] {
                std::uint64_t spins = 0;
                while (!stop_.load(std::memory_order_relaxed)) ++spins;
                sink_.fetch_add(spins, std::memory_order_relaxed);
            });
        }
    }
    ~BusyCores() {
        stop_ = true;
        for (std::thread& thread : threads_) thread.join();
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> sink_{0};
    std::vector<std::thread> threads_;
};

// The window that _NET_ACTIVE_WINDOW names.
xcb_window_t active_window() {
    const XConnection x;
    const std::string active = x.property(x.root(), x.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    xcb_window_t window = XCB_NONE;
    if (active.size() == sizeof window) std::memcpy(&window, active.data(), sizeof window);
    return window;
}

// The CPU time a process has used so far, its threads' included, in clock ticks; none
// once it is gone.
std::optional<std::uint64_t> cpu_ticks(pid_t pid) {
    const std::string stat = read_proc(pid, "stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return std::nullopt;
    std::istringstream fields(stat.substr(close + 2));
    std::string skipped;
    // state ppid pgrp session tty_nr tpgid flags minflt cminflt majflt cmajflt, then utime stime
    for (int i = 0; i < 11; ++i) fields >> skipped;
    std::uint64_t user = 0, system = 0;
    if (!(fields >> user >> system)) return std::nullopt;
    return user + system;
}

// Waits until the process has used no CPU time over `quiet` polls in a row.
bool at_rest(pid_t pid, int quiet = 25) {
    std::optional<std::uint64_t> last;
    int unchanged = 0;
    return wait_until(
        [&] {
            const auto now = cpu_ticks(pid);
            unchanged = now && now == last ? unchanged + 1 : 0;
            last = now;
            return unchanged >= quiet;
        },
        30s);
}

// On a machine busy on every core, a close asked for at any moment after the window came
// on screen hides it, each time: as soon as it is there, once the window manager has
// given it the focus, once the launch that showed it has ended, once the page's process
// has come to rest; after a release (a new page process) and with the page kept.
TEST_F(EndToEnd, ACloseRightAfterAShowHidesTheWindowOnABusyMachine) {
    ChildProcess first = launch({"--hidden"}, true, {"NOCTAVO_PAGE_RELEASE_MS=1500"});
    ASSERT_TRUE(wait_until([] { return !tray_item_name().empty(); }, 20s));
    const BusyCores busy;
    const struct {
        const char* name;
        std::function<void(xcb_window_t window, ChildProcess& launch)> wait;
    } moments[] = {
        {"as soon as it is on screen", [](xcb_window_t, ChildProcess&) {}},
        {"once it has the focus",
         [](xcb_window_t window, ChildProcess&) { wait_until([&] { return active_window() == window; }, 20s); }},
        {"once the launch that showed it has ended", [](xcb_window_t, ChildProcess& launch) { launch.wait_exit(30s); }},
        {"once the page's process is at rest",
         [&](xcb_window_t, ChildProcess&) {
             if (const auto page = descendant_named(first.pid(), "noctavo-page")) at_rest(*page);
         }},
    };
    constexpr int kCycles = 8;
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
        const auto& moment = moments[cycle % std::size(moments)];
        const bool release = cycle % 2 == 0;
        SCOPED_TRACE("cycle " + std::to_string(cycle) + ", " + moment.name + (release ? ", then a release" : ""));
        ChildProcess second = launch({});
        std::vector<xcb_window_t> windows;
        ASSERT_TRUE(wait_until([&] { return (windows = visible_windows()).size() == 1; }, 60s))
            << "no window: " << program_log();
        moment.wait(windows.front(), second);
        close_the_window(cycle);
        if (HasFailure()) break;
        EXPECT_TRUE(second.wait_exit(30s).has_value());
        if (release) {
            EXPECT_TRUE(wait_until([&] { return descendants(first.pid()).empty(); }, 30s))
                << "the page was not released";
        }
    }
    first.stop();
}

// A close that reaches the window while its page still draws unseen (a new page process
// maps it off the screen first) wins over the show that started it: once drawn, the page
// keeps the window hidden, and the program lets the page go as after any close. The
// machine is kept busy so that the page takes its time; an attempt where the page drew
// before the close came proves nothing and is made again.
TEST_F(EndToEnd, ACloseWhileThePageStillDrawsUnseenKeepsTheWindowOff) {
    ChildProcess first = launch({"--hidden"}, true, {"NOCTAVO_PAGE_RELEASE_MS=500"});
    ASSERT_TRUE(wait_until([] { return !tray_item_name().empty(); }, 20s));
    const BusyCores busy;
    bool exercised = false;
    for (int attempt = 1; attempt <= 6 && !exercised; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        MapCapture capture("Noctavo");
        bool closed = false;
        capture.on_unmanaged_map([&](xcb_window_t unseen) {
            if (closed) return;
            closed = true;
            ask_to_close(unseen);
        });
        const std::size_t log_before = program_log().size();
        const auto since = [&] { return program_log().substr(log_before); };
        ChildProcess second = launch({});
        // The end of the show: the window on screen, or the page keeping it hidden once
        // drawn, or the page let go (after the close) before it had drawn.
        MapCapture::Seen on_screen = MapCapture::Seen::none;
        ASSERT_TRUE(wait_until(
            [&] {
                on_screen = capture.wait_map(0ms);
                const std::string log = since();
                return on_screen != MapCapture::Seen::none ||
                       log.find("the window stays hidden") != std::string::npos ||
                       log.find("page released") != std::string::npos;
            },
            60s))
            << program_log();
        const std::string log = since();
        const auto close = log.find("close request: the window hides");
        const auto drawn = log.find("page process: drawn");
        exercised = closed && close != std::string::npos && (drawn == std::string::npos || close < drawn);
        if (exercised) {
            EXPECT_EQ(on_screen, MapCapture::Seen::none) << "the closed window came on screen once its page had drawn";
            EXPECT_EQ(capture.wait_map(0ms), MapCapture::Seen::none);
        }
        EXPECT_TRUE(second.wait_exit(30s).has_value());
        if (window_visible()) close_the_window(occurrences(program_log(), "close request: the window hides") + 1);
        EXPECT_TRUE(wait_until([&] { return descendants(first.pid()).empty(); }, 30s)) << "the page was not released";
    }
    EXPECT_TRUE(exercised) << "no close came while the page was drawing unseen";
    first.stop();
}

// The program's own window counts like any other for the application rule and its
// picker, as the program's: its _NET_WM_PID names the program's own process (not the
// page's), so it is listed under the program's name. While it is shown the program lists
// itself; hidden, it does not.
TEST_F(EndToEnd, TheProgramsOwnWindowCountsAsTheProgramsOwn) {
    std::filesystem::create_directories(data_file(""));
    std::ofstream(data_file("settings.json"))
        << R"({"apps": {"enabled": true, "entries": [{"name": "Noctavo", "process": ""}]}})";
    ChildProcess first = launch({}, true);
    ASSERT_TRUE(wait_until([] { return window_visible(); }, kPageShowTime)) << program_log();
    const std::vector<xcb_window_t> windows = visible_windows();
    ASSERT_EQ(windows.size(), 1U);
    {
        const XConnection x;
        const std::string pid = x.property(windows.front(), x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
        ASSERT_EQ(pid.size(), 4U);
        std::uint32_t owner = 0;
        std::memcpy(&owner, pid.data(), sizeof owner);
        EXPECT_EQ(static_cast<pid_t>(owner), first.pid()) << "the window is listed under another process";
    }
    EXPECT_TRUE(wait_until([] { return inhibitors() == 1; }, 20s)) << "the shown window did not count";
    close_the_window();
    EXPECT_TRUE(wait_until([] { return inhibitors() == 0; }, 20s)) << "the hidden window still counts";
    first.stop();
}

// Without EGL the web engine cannot draw: the page's process ends, the program runs on.
TEST_F(EndToEnd, AMachineWithoutEglKeepsTheTray) {
    ChildProcess first = launch({}, true, {"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json"});
    std::string item;
    ASSERT_TRUE(wait_until([&] { return !(item = tray_item_name()).empty(); }, 20s));
    // However the page fares, the tray answers.
    EXPECT_TRUE(wait_until(
        [&] { return window_visible() || !descendant_named(first.pid(), "noctavo-page").has_value(); }, kPageShowTime));
    EXPECT_TRUE(first.running());
    tray_call(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", {"0", "0"});
    EXPECT_TRUE(wait_until([] { return inhibitors() == 1; }, 10s)) << "the tray stopped answering";
    EXPECT_TRUE(first.running());
    first.stop();
    EXPECT_TRUE(wait_until([] { return inhibitors() == 0; }, 10s));
}

}  // namespace
}  // namespace noctavo::test
