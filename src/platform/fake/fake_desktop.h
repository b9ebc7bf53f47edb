#pragma once
// Scriptable stand-ins for the desktop services, for tests: they record what the core
// asked for and can be told to fail. All of them may be used from several threads.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/app/app_handle.h"
#include "core/ports/clock.h"
#include "core/ports/event_sink.h"
#include "core/ports/notifier.h"
#include "core/ports/power_actions.h"
#include "core/ports/system_language.h"
#include "core/ports/tray.h"

namespace noctavo::fake {

struct Event {
    std::string name;
    std::string payload;
    bool operator==(const Event&) const = default;
};

class FakeEventSink final : public EventSink {
public:
    Status emit(std::string_view event, std::string_view payload_json) override;
    std::vector<Event> events() const;
    std::vector<Event> events_named(std::string_view name) const;
    void clear();
    void fail_with(std::optional<std::string> error);

private:
    mutable std::mutex mutex_;
    std::vector<Event> events_;
    std::optional<std::string> error_;
};

class FakeTray final : public Tray {
public:
    Status set_icon(std::span<const std::uint8_t> png) override;
    Status set_tooltip(std::string_view text) override;
    Status set_menu(const TrayMenu& menu) override;

    std::vector<std::uint8_t> icon() const;
    std::string tooltip() const;
    TrayMenu menu() const;
    int icon_sets() const;
    int tooltip_sets() const;
    int menu_sets() const;
    // Each operation can be made to fail on its own.
    void fail_icon(bool fail);
    void fail_tooltip(bool fail);
    void fail_menu(bool fail);

private:
    mutable std::mutex mutex_;
    std::vector<std::uint8_t> icon_;
    std::string tooltip_;
    TrayMenu menu_;
    int icon_sets_ = 0, tooltip_sets_ = 0, menu_sets_ = 0;
    bool fail_icon_ = false, fail_tooltip_ = false, fail_menu_ = false;
};

class FakeTrayHost final : public TrayHost {
public:
    std::shared_ptr<Tray> tray_by_id(std::string_view id) override;
    // Creates (or replaces) the icon with this id and returns it.
    std::shared_ptr<FakeTray> add(std::string id);
    void remove(std::string_view id);

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<FakeTray>, std::less<>> trays_;
};

struct Notification {
    std::string title;
    std::string body;
    bool operator==(const Notification&) const = default;
};

class FakeNotifier final : public Notifier {
public:
    Status show(std::string_view title, std::string_view body) override;
    std::vector<Notification> shown() const;
    void fail_with(std::optional<std::string> error);

private:
    mutable std::mutex mutex_;
    std::vector<Notification> shown_;
    std::optional<std::string> error_;
};

// Time stands still until a test moves it. Local time is the UTC calendar time of
// now_ms plus a settable offset.
class FakeClock final : public Clock {
public:
    explicit FakeClock(std::uint64_t now_ms = 0) : now_ms_(now_ms) {}
    std::uint64_t now_ms() override;
    LocalDateTime local_now() override;
    std::uint64_t monotonic_ns() override;

    void set(std::uint64_t now_ms);
    void advance(std::uint64_t ms);
    void set_utc_offset_minutes(int minutes);

private:
    mutable std::mutex mutex_;
    std::uint64_t now_ms_;
    std::uint64_t monotonic_ms_ = 0;
    int offset_min_ = 0;
};

class FakePowerActions final : public PowerActions {
public:
    Status lock_workstation() override;
    void display_off() override;
    Status sleep_computer() override;

    void fail_lock(std::optional<std::string> error);
    void fail_sleep(std::optional<std::string> error);
    int locks() const;
    int display_offs() const;
    int sleeps() const;
    // Waits until `count()` reaches `n` or the time-out passes; true when it did. The
    // actions run on detached threads, so tests wait for them here.
    bool wait_for(const std::function<int(const FakePowerActions&)>& count, int n,
                  std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::optional<std::string> lock_error_, sleep_error_;
    int locks_ = 0, display_offs_ = 0, sleeps_ = 0;
};

class FakeSystemLanguage final : public SystemLanguage {
public:
    explicit FakeSystemLanguage(std::optional<std::string> locale = "en-US") : locale_(std::move(locale)) {}
    std::optional<std::string> preferred_locale() override;
    void set(std::optional<std::string> locale);

private:
    std::mutex mutex_;
    std::optional<std::string> locale_;
};

// One of each, already wired into a Desktop, with the "main-tray" icon present.
struct FakeDesktop {
    std::shared_ptr<FakeEventSink> events = std::make_shared<FakeEventSink>();
    std::shared_ptr<FakeTrayHost> trays = std::make_shared<FakeTrayHost>();
    std::shared_ptr<FakeNotifier> notifier = std::make_shared<FakeNotifier>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakePowerActions> power = std::make_shared<FakePowerActions>();
    std::shared_ptr<FakeSystemLanguage> language = std::make_shared<FakeSystemLanguage>();
    std::shared_ptr<FakeTray> tray = trays->add(std::string(kMainTrayId));

    Desktop desktop() const { return {events, trays, notifier, clock, power, language}; }
};

}  // namespace noctavo::fake
