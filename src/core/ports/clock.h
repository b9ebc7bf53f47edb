#pragma once
// Wall clock, local calendar time and a monotonic counter, behind one interface so that
// tests can move time by hand.
#include <cstdint>

namespace noctavo {

struct LocalDateTime {
    int year = 1970;
    int month = 1;             // 1..12
    int day = 1;               // 1..31
    int hour = 0;              // 0..23
    int minute = 0;            // 0..59
    int second = 0;            // 0..60
    std::uint8_t weekday = 3;  // 0 Monday .. 6 Sunday (1970-01-01 was a Thursday)
    bool operator==(const LocalDateTime&) const = default;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since the Unix epoch; a clock set before 1970 gives 0.
    virtual std::uint64_t now_ms() = 0;
    // The current date and time in the user's time zone.
    virtual LocalDateTime local_now() = 0;
    // Nanoseconds of a clock that never goes back; only differences mean anything.
    virtual std::uint64_t monotonic_ns() = 0;
};

}  // namespace noctavo
