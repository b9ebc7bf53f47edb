#include <windows.h>

#include "platform/windows/desktop_services.h"

namespace noctavo::platform {
namespace {

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr std::uint64_t kUnixEpochAsFileTime = 116444736000000000ull;

class SystemClock final : public Clock {
public:
    std::uint64_t now_ms() override {
        FILETIME now{};
        GetSystemTimePreciseAsFileTime(&now);
        const std::uint64_t ticks = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
        if (ticks < kUnixEpochAsFileTime) return 0;
        return (ticks - kUnixEpochAsFileTime) / 10'000;
    }

    // GetLocalTime applies the system's time zone; the C runtime's localtime reads TZ
    // instead, which is not what the user set.
    LocalDateTime local_now() override {
        SYSTEMTIME now{};
        GetLocalTime(&now);
        LocalDateTime out;
        out.year = now.wYear;
        out.month = now.wMonth;
        out.day = now.wDay;
        out.hour = now.wHour;
        out.minute = now.wMinute;
        out.second = now.wSecond;
        out.weekday = static_cast<std::uint8_t>((now.wDayOfWeek + 6) % 7);  // the system counts from Sunday
        return out;
    }

    std::uint64_t monotonic_ns() override {
        LARGE_INTEGER counter{}, frequency{};
        QueryPerformanceCounter(&counter);
        QueryPerformanceFrequency(&frequency);
        const auto ticks = static_cast<std::uint64_t>(counter.QuadPart);
        const auto per_second = static_cast<std::uint64_t>(frequency.QuadPart);
        if (per_second == 0) return 0;
        // In two parts, so that a long uptime does not overflow the product.
        return ticks / per_second * 1'000'000'000 + ticks % per_second * 1'000'000'000 / per_second;
    }
};

}  // namespace

std::shared_ptr<Clock> make_system_clock() { return std::make_shared<SystemClock>(); }

}  // namespace noctavo::platform
