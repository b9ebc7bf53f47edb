// A program the Windows platform tests start, with the facility to ask as its argument:
//   language  the preferred UI language the platform reads, and the language table's
//             column it picks: "de-AT column 3"
//   clock     the local time's offset from UTC, in whole minutes, and whether the local
//             weekday agrees with the local date: "offset 345 minutes" "weekday agrees"
//   wait      waits until its standard input ends (a process the suite can look for)
// Wine takes the language and the time zone from the environment a program starts in,
// and a program started by another Windows program gets its parent's: the first two are
// asked from the test run itself (CMakeLists.txt).
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/tray/language_table.h"
#include "platform/windows/desktop_services.h"

namespace {

// Days since 1970-01-01 of a civil date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace noctavo;
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "language") {
        auto language = platform::make_system_language();
        const auto name = language->preferred_locale();
        std::printf("%s column %d\n", name ? name->c_str() : "(none)", ui_language(*language));
        return 0;
    }
    if (what == "clock") {
        auto clock = platform::make_system_clock();
        const LocalDateTime local = clock->local_now();
        const auto utc_ms = static_cast<std::int64_t>(clock->now_ms());
        const std::int64_t days =
            days_from_civil(local.year, static_cast<unsigned>(local.month), static_cast<unsigned>(local.day));
        const std::int64_t local_ms = ((days * 24 + local.hour) * 60 + local.minute) * 60'000 + local.second * 1000;
        // The two readings lie a few milliseconds apart and the local one has whole seconds.
        const std::int64_t offset = (local_ms - utc_ms + (local_ms >= utc_ms ? 30'000 : -30'000)) / 60'000;
        const bool weekday_agrees = local.weekday == ((days % 7) + 7 + 3) % 7;  // 1970-01-01 was a Thursday
        std::printf("offset %lld minutes\nweekday %s\n", static_cast<long long>(offset),
                    weekday_agrees ? "agrees" : "disagrees");
        return 0;
    }
    if (what == "wait") {
        while (std::getchar() != EOF) {
        }
        return 0;
    }
    std::fprintf(stderr, "test_child: unknown request '%s'\n", what.c_str());
    return 2;
}
