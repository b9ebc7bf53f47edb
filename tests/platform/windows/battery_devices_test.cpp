#include "platform/windows/battery_devices.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <cstring>

namespace noctavo::platform {
namespace {

// BATTERY_INFORMATION and BATTERY_STATUS as the driver writes them, little-endian.
struct Fixture {
    std::array<std::uint8_t, 36> information{};
    std::array<std::uint8_t, 16> status{};

    static void put(std::uint8_t* at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    Fixture(std::uint32_t capabilities, std::uint32_t full_mwh, std::uint32_t power_state, std::uint32_t now_mwh) {
        put(&information[0], capabilities);
        information[4] = 1;  // rechargeable
        std::memcpy(&information[8], "LION", 4);
        put(&information[12], full_mwh + 5000);  // designed capacity, which is not what counts
        put(&information[16], full_mwh);
        put(&status[0], power_state);
        put(&status[4], now_mwh);
        put(&status[8], 12'600);                              // mV
        put(&status[12], static_cast<std::uint32_t>(-9000));  // mW, discharging
    }
};

constexpr std::uint32_t kSystemBattery = 0x80000000;
constexpr std::uint32_t kRelative = 0x40000000;

TEST(BatteryDecoding, CapacitiesInMilliwattHoursAndTheStateByFlagPrecedence) {
    struct Case {
        const char* what;
        std::uint32_t power_state;
        BatteryState state;
    };
    const Case cases[] = {
        {"charging on line", 0x1 | 0x4, BatteryState::charging},
        {"charging and critical", 0x4 | 0x8, BatteryState::charging},
        {"critical and discharging", 0x8 | 0x2, BatteryState::empty},
        {"discharging", 0x2, BatteryState::discharging},
        {"on line, not charging", 0x1, BatteryState::full},
        {"no flag", 0x0, BatteryState::unknown},
    };
    for (const Case& c : cases) {
        const Fixture f(kSystemBattery, 50'000, c.power_state, 12'500);
        const BatteryInfo info = decode_battery(f.information, f.status);
        EXPECT_TRUE(info.readable) << c.what;
        EXPECT_DOUBLE_EQ(info.energy_wh, 12.5) << c.what;
        EXPECT_DOUBLE_EQ(info.energy_full_wh, 50.0) << c.what;
        EXPECT_EQ(info.state, c.state) << c.what;
    }
}

TEST(BatteryDecoding, RelativeCapacitiesKeepTheirRatio) {
    const Fixture f(kSystemBattery | kRelative, 100, 0x2, 37);
    const BatteryInfo info = decode_battery(f.information, f.status);
    ASSERT_TRUE(info.readable);
    EXPECT_DOUBLE_EQ(info.energy_wh / info.energy_full_wh, 0.37);
}

TEST(BatteryDecoding, UnknownCapacitiesAndShortAnswersAreUnreadable) {
    const Fixture unknown_now(kSystemBattery, 50'000, 0x2, 0xFFFFFFFF);
    EXPECT_FALSE(decode_battery(unknown_now.information, unknown_now.status).readable);
    const Fixture unknown_full(kSystemBattery, 0xFFFFFFFF, 0x2, 100);
    EXPECT_FALSE(decode_battery(unknown_full.information, unknown_full.status).readable);
    const Fixture whole(kSystemBattery, 50'000, 0x2, 100);
    EXPECT_FALSE(decode_battery(std::span(whole.information).first(35), whole.status).readable);
    EXPECT_FALSE(decode_battery(whole.information, std::span(whole.status).first(15)).readable);
}

TEST(BatteryDecoding, ThePowerStatusSummaryAsOneBattery) {
    struct Case {
        const char* what;
        std::uint8_t ac, flag, percent;
        std::optional<BatteryState> state;  // nullopt: no battery
    };
    const Case cases[] = {
        {"no system battery", 1, 128, 255, std::nullopt},      {"unknown status", 1, 255, 255, std::nullopt},
        {"unknown percent", 0, 1, 255, std::nullopt},          {"charging", 1, 8 | 1, 80, BatteryState::charging},
        {"critical on battery", 0, 4, 3, BatteryState::empty}, {"on battery", 0, 2, 40, BatteryState::discharging},
        {"on line, full", 1, 1, 100, BatteryState::full},      {"line unknown", 255, 2, 40, BatteryState::unknown},
    };
    for (const Case& c : cases) {
        const auto battery = battery_from_power_status(c.ac, c.flag, c.percent);
        ASSERT_EQ(battery.has_value(), c.state.has_value()) << c.what;
        if (!battery) continue;
        EXPECT_TRUE(battery->readable) << c.what;
        EXPECT_DOUBLE_EQ(battery->energy_wh / battery->energy_full_wh, c.percent / 100.0) << c.what;
        EXPECT_EQ(battery->state, *c.state) << c.what;
    }
}

// Wine has no battery devices; what it reports comes from the machine it runs on. With no
// battery there, the source says so without a failure. The decoding above is what a
// real battery goes through.
TEST(BatteryDevices, AMachineWithoutABatteryHasNone) {
    SYSTEM_POWER_STATUS summary{};
    ASSERT_TRUE(GetSystemPowerStatus(&summary));
    const auto batteries = BatteryDevices().batteries();
    if (summary.BatteryFlag != 255 && (summary.BatteryFlag & 128)) {
        ASSERT_TRUE(batteries);
        EXPECT_TRUE(batteries->empty());
    } else {
        GTEST_SKIP() << "this machine reports a battery";
    }
}

}  // namespace
}  // namespace noctavo::platform
