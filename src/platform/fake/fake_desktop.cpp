#include "platform/fake/fake_desktop.h"

#include <chrono>

namespace noctavo::fake {

// --- events ---

Status FakeEventSink::emit(std::string_view event, std::string_view payload_json) {
    std::lock_guard lock(mutex_);
    if (error_) return fail(*error_);
    events_.push_back({std::string(event), std::string(payload_json)});
    return {};
}

std::vector<Event> FakeEventSink::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<Event> FakeEventSink::events_named(std::string_view name) const {
    std::lock_guard lock(mutex_);
    std::vector<Event> out;
    for (const auto& e : events_) {
        if (e.name == name) out.push_back(e);
    }
    return out;
}

void FakeEventSink::clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
}

void FakeEventSink::fail_with(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    error_ = std::move(error);
}

// --- tray ---

Status FakeTray::set_icon(std::span<const std::uint8_t> png) {
    std::lock_guard lock(mutex_);
    if (fail_icon_) return fail("icon refused");
    icon_.assign(png.begin(), png.end());
    ++icon_sets_;
    return {};
}

Status FakeTray::set_tooltip(std::string_view text) {
    std::lock_guard lock(mutex_);
    if (fail_tooltip_) return fail("tooltip refused");
    tooltip_ = text;
    ++tooltip_sets_;
    return {};
}

Status FakeTray::set_menu(const TrayMenu& menu) {
    std::lock_guard lock(mutex_);
    if (fail_menu_) return fail("menu refused");
    menu_ = menu;
    ++menu_sets_;
    return {};
}

std::vector<std::uint8_t> FakeTray::icon() const {
    std::lock_guard lock(mutex_);
    return icon_;
}
std::string FakeTray::tooltip() const {
    std::lock_guard lock(mutex_);
    return tooltip_;
}
TrayMenu FakeTray::menu() const {
    std::lock_guard lock(mutex_);
    return menu_;
}
int FakeTray::icon_sets() const {
    std::lock_guard lock(mutex_);
    return icon_sets_;
}
int FakeTray::tooltip_sets() const {
    std::lock_guard lock(mutex_);
    return tooltip_sets_;
}
int FakeTray::menu_sets() const {
    std::lock_guard lock(mutex_);
    return menu_sets_;
}
void FakeTray::fail_icon(bool f) {
    std::lock_guard lock(mutex_);
    fail_icon_ = f;
}
void FakeTray::fail_tooltip(bool f) {
    std::lock_guard lock(mutex_);
    fail_tooltip_ = f;
}
void FakeTray::fail_menu(bool f) {
    std::lock_guard lock(mutex_);
    fail_menu_ = f;
}

std::shared_ptr<Tray> FakeTrayHost::tray_by_id(std::string_view id) {
    std::lock_guard lock(mutex_);
    auto it = trays_.find(id);
    if (it == trays_.end()) return nullptr;
    return it->second;
}

std::shared_ptr<FakeTray> FakeTrayHost::add(std::string id) {
    std::lock_guard lock(mutex_);
    auto tray = std::make_shared<FakeTray>();
    trays_[std::move(id)] = tray;
    return tray;
}

void FakeTrayHost::remove(std::string_view id) {
    std::lock_guard lock(mutex_);
    auto it = trays_.find(id);
    if (it != trays_.end()) trays_.erase(it);
}

// --- notifications ---

Status FakeNotifier::show(std::string_view title, std::string_view body) {
    std::lock_guard lock(mutex_);
    if (error_) return fail(*error_);
    shown_.push_back({std::string(title), std::string(body)});
    return {};
}

std::vector<Notification> FakeNotifier::shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

void FakeNotifier::fail_with(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    error_ = std::move(error);
}

// --- clock ---

std::uint64_t FakeClock::now_ms() {
    std::lock_guard lock(mutex_);
    return now_ms_;
}

LocalDateTime FakeClock::local_now() {
    using namespace std::chrono;
    std::int64_t ms;
    {
        std::lock_guard lock(mutex_);
        ms = static_cast<std::int64_t>(now_ms_) + std::int64_t{offset_min_} * 60'000;
    }
    const sys_time<milliseconds> t{milliseconds(ms)};
    const auto days = floor<std::chrono::days>(t);
    const year_month_day ymd{days};
    const hh_mm_ss hms{floor<seconds>(t - days)};
    LocalDateTime out;
    out.year = static_cast<int>(ymd.year());
    out.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    out.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    out.hour = static_cast<int>(hms.hours().count());
    out.minute = static_cast<int>(hms.minutes().count());
    out.second = static_cast<int>(hms.seconds().count());
    out.weekday = static_cast<std::uint8_t>((weekday{days}.iso_encoding() + 6) % 7);
    return out;
}

std::uint64_t FakeClock::monotonic_ns() {
    std::lock_guard lock(mutex_);
    return monotonic_ms_ * 1'000'000;
}

void FakeClock::set(std::uint64_t now_ms) {
    std::lock_guard lock(mutex_);
    if (now_ms > now_ms_) monotonic_ms_ += now_ms - now_ms_;
    now_ms_ = now_ms;
}

void FakeClock::advance(std::uint64_t ms) {
    std::lock_guard lock(mutex_);
    now_ms_ += ms;
    monotonic_ms_ += ms;
}

void FakeClock::set_utc_offset_minutes(int minutes) {
    std::lock_guard lock(mutex_);
    offset_min_ = minutes;
}

// --- power actions ---

Status FakePowerActions::lock_workstation() {
    std::lock_guard lock(mutex_);
    ++locks_;
    changed_.notify_all();
    if (lock_error_) return fail(*lock_error_);
    return {};
}

void FakePowerActions::display_off() {
    std::lock_guard lock(mutex_);
    ++display_offs_;
    changed_.notify_all();
}

Status FakePowerActions::sleep_computer() {
    std::lock_guard lock(mutex_);
    ++sleeps_;
    changed_.notify_all();
    if (sleep_error_) return fail(*sleep_error_);
    return {};
}

void FakePowerActions::fail_lock(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    lock_error_ = std::move(error);
}
void FakePowerActions::fail_sleep(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    sleep_error_ = std::move(error);
}
int FakePowerActions::locks() const {
    std::lock_guard lock(mutex_);
    return locks_;
}
int FakePowerActions::display_offs() const {
    std::lock_guard lock(mutex_);
    return display_offs_;
}
int FakePowerActions::sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
}

bool FakePowerActions::wait_for(const std::function<int(const FakePowerActions&)>& count, int n,
                                std::chrono::milliseconds timeout) const {
    // `count` takes the mutex itself, so poll on a short wait rather than in the predicate.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (count(*this) < n) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(5));
    }
    return true;
}

// --- language ---

std::optional<std::string> FakeSystemLanguage::preferred_locale() {
    std::lock_guard lock(mutex_);
    return locale_;
}

void FakeSystemLanguage::set(std::optional<std::string> locale) {
    std::lock_guard lock(mutex_);
    locale_ = std::move(locale);
}

}  // namespace noctavo::fake
