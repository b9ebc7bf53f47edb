#include <ctime>

#include "platform/linux/desktop_services.h"

namespace noctavo::platform {
namespace {

class SystemClock final : public Clock {
public:
    std::uint64_t now_ms() override {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        if (ts.tv_sec < 0) return 0;
        return static_cast<std::uint64_t>(ts.tv_sec) * 1000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1'000'000;
    }

    LocalDateTime local_now() override {
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        LocalDateTime out;
        out.year = tm.tm_year + 1900;
        out.month = tm.tm_mon + 1;
        out.day = tm.tm_mday;
        out.hour = tm.tm_hour;
        out.minute = tm.tm_min;
        out.second = tm.tm_sec;
        out.weekday = static_cast<std::uint8_t>((tm.tm_wday + 6) % 7);  // tm counts from Sunday
        return out;
    }

    std::uint64_t monotonic_ns() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000 + static_cast<std::uint64_t>(ts.tv_nsec);
    }
};

}  // namespace

std::shared_ptr<Clock> make_system_clock() { return std::make_shared<SystemClock>(); }

}  // namespace noctavo::platform
