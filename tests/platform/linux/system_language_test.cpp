// Where the display language and the clock come from on Linux.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/tray/language_table.h"
#include "platform/linux/desktop_services.h"

namespace noctavo::platform {
namespace {

// A null pointer stands for an unset variable and "" for one set to nothing; the rows expect both
// to be passed over.
struct EnvCase {
    const char* language;
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    std::optional<std::string> expected;
};

void set_or_unset(const char* name, const char* value) {
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

TEST(SystemLanguage, ReadsTheEnvironmentInGettextOrder) {
    // Only the first entry of LANGUAGE is used, so "de_AT:en" gives "de_AT". In ":de" that entry
    // is empty, and with LC_ALL empty too, LC_MESSAGES decides.
    const EnvCase cases[] = {
        {"de_AT:en", "fr_FR.UTF-8", "es_ES.UTF-8", "pt_PT.UTF-8", "de_AT"},
        {"", "fr_CA.UTF-8", "es_ES.UTF-8", "pt_PT.UTF-8", "fr_CA.UTF-8"},
        {":de", "", "es_ES.UTF-8", "pt_PT.UTF-8", "es_ES.UTF-8"},
        {nullptr, nullptr, nullptr, "pt_BR.UTF-8", "pt_BR.UTF-8"},
        {nullptr, nullptr, nullptr, nullptr, std::nullopt},
        {nullptr, nullptr, nullptr, "", std::nullopt},
    };
    // One object serves every row, so it has to read the environment at each call rather than once
    // when it is made.
    auto language = platform::make_system_language();
    for (const auto& c : cases) {
        set_or_unset("LANGUAGE", c.language);
        set_or_unset("LC_ALL", c.lc_all);
        set_or_unset("LC_MESSAGES", c.lc_messages);
        set_or_unset("LANG", c.lang);
        EXPECT_EQ(language->preferred_locale(), c.expected) << (c.lang ? c.lang : "-");
    }
    // The last row left the other three variables unset, so LANG alone decides here.
    setenv("LANG", "de_AT.UTF-8", 1);
    EXPECT_EQ(ui_language(*language), 3);
    setenv("LANG", "C.UTF-8", 1);  // the C locale names no language
    EXPECT_EQ(ui_language(*language), 1);
}

TEST(SystemClock, LocalTimeAndWallClockAgree) {
    setenv("TZ", "UTC", 1);
    // Makes the C library take up the new TZ; under UTC the local time can be compared with plain
    // arithmetic on the epoch milliseconds.
    tzset();
    auto clock = platform::make_system_clock();
    const std::uint64_t before = clock->now_ms();
    const LocalDateTime local = clock->local_now();
    const std::uint64_t day_ms = before % 86'400'000;
    const int minute_of_day = local.hour * 60 + local.minute;
    // Within a minute of each other (the two reads are not atomic).
    EXPECT_LE(std::abs(minute_of_day - static_cast<int>(day_ms / 60'000)), 1);
    const std::uint64_t days = before / 86'400'000;
    // Day 0 gives (0 + 3) % 7 = 3 for that Thursday, so weekdays count from Monday as 0.
    EXPECT_EQ(local.weekday, (days + 3) % 7);  // 1970-01-01 was a Thursday
    const std::uint64_t a = clock->monotonic_ns();
    EXPECT_GE(clock->monotonic_ns(), a);
}

}  // namespace
}  // namespace noctavo::platform
