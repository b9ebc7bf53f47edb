#pragma once
// A fresh private desktop for one benchmark run (Xvfb with openbox, session and system
// buses with logind and a notification daemon), where the benchmark itself plays the
// StatusNotifierWatcher so that it sees the moment a tray item registers; and the
// programs it starts there, with their log lines time-stamped as they come.
#include <gio/gio.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "handles/fd.h"
#include "handles/glib.h"
#include "support/child_process.h"
#include "support/private_buses.h"
#include "support/x_server.h"

namespace noctavo::bench {

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point from, Clock::time_point to);

// A started program whose standard output (where GLib's debug lines go) is read line by
// line on a thread of its own.
class Launched {
public:
    Launched(const std::vector<std::string>& argv, const std::vector<std::string>& env);
    ~Launched();
    Launched(const Launched&) = delete;
    Launched& operator=(const Launched&) = delete;

    pid_t pid() const { return child_.pid(); }
    Clock::time_point started() const { return started_; }
    test::ChildProcess& child() { return child_; }
    // When the first line holding `text` after `after` came, waiting up to `timeout`.
    std::optional<Clock::time_point> wait_line(const std::string& text, std::chrono::milliseconds timeout,
                                               Clock::time_point after = {});

private:
    struct Line {
        Clock::time_point at;
        std::string text;
    };
    void read_lines();

    UniqueFd read_end_;
    test::ChildProcess child_;
    Clock::time_point started_;
    std::mutex mutex_;
    std::vector<Line> lines_;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

class BenchDesktop {
public:
    BenchDesktop();
    ~BenchDesktop();
    BenchDesktop(const BenchDesktop&) = delete;
    BenchDesktop& operator=(const BenchDesktop&) = delete;

    // A fresh home for every program started here.
    std::vector<std::string> environment(const test::TempDir& home) const;

    // Runs the benchmark's side of the bus for a while.
    void pump(std::chrono::milliseconds duration);
    // The first item registration after `after` whose sender is `pid`'s connection.
    struct Registration {
        Clock::time_point at;
        std::string service;
        std::string sender;
    };
    std::optional<Registration> wait_registration(pid_t pid, std::chrono::milliseconds timeout);

    // Clicks the item's menu entry labelled `label` (the host's dbusmenu Event).
    bool click_menu(const Registration& item, const std::string& label);

    // The client window titled `title` that the window manager shows, if any.
    std::optional<xcb_window_t> shown_window(const std::string& title);
    bool window_viewable(xcb_window_t window);
    // What the title bar's close button sends.
    void ask_to_close(xcb_window_t window);
    xcb_connection_t* x() const { return x_; }

private:
    static void on_method(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                          GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
    xcb_atom_t atom(const char* name);

    test::PrivateBuses buses_;
    test::XServer x_server_;
    GObjectPtr<GDBusConnection> bus_;
    guint object_ = 0;
    guint owner_ = 0;
    std::vector<Registration> registrations_;
    xcb_connection_t* x_ = nullptr;
};

}  // namespace noctavo::bench
